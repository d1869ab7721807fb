/*
 * Opens, creations and replacements pass through `before_open`, the inner system and then
 * `opened`, which uses up a handle and remembers the name. Later calls on that handle look the
 * name up with `name_of` and give it to `refusal`, which counts the call and asks `armed` for an
 * error; `close` and `commit_replacement` forget it. The checks of the form `if (DosError error =
 * ...)` rely on `dos::kOk` being zero.
 */
#include "tests/support/faulty_system.h"

#include <algorithm>

#include "sys/text.h"

namespace jorlu::test {

namespace {

bool is_standard(Handle h) {
  return h == kStdIn || h == kStdOut || h == kStdErr;
}

}  // namespace

void FaultySystem::set_disk_space(std::optional<std::uint64_t> bytes) {
  disk_space_ = bytes;
}

void FaultySystem::set_handles_left(std::optional<int> count) {
  handles_left_ = count;
}

// The part is upper-cased here to match `armed`, which upper-cases the name it searches.
void FaultySystem::refuse(Operation operation, DosError error, std::string_view name_part) {
  refusals_.push_back({operation, error, upper_case(name_part)});
}

void FaultySystem::clear_faults() {
  disk_space_.reset();
  handles_left_.reset();
  refusals_.clear();
}

int FaultySystem::calls(Operation operation) const {
  return calls_[static_cast<int>(operation)];
}

// The entry armed first wins when several match. An empty `name_part` matches every name,
// including the empty one that `name_of` gives for an unknown handle.
DosError FaultySystem::armed(Operation operation, std::string_view name) const {
  std::string upper = upper_case(name);
  for (const Refusal& r : refusals_)
    if (r.operation == operation && upper.find(r.name_part) != std::string::npos) return r.error;
  return dos::kOk;
}

DosError FaultySystem::refusal(Operation operation, std::string_view name) {
  ++calls_[static_cast<int>(operation)];
  return armed(operation, name);
}

// The result is a copy, so `close` and `commit_replacement` can forget the handle and still use
// its name afterwards.
std::string FaultySystem::name_of(Handle h) const {
  for (const OpenName& open : open_names_)
    if (open.handle == h) return open.name;
  return "";
}

void FaultySystem::remember(Handle h, std::string_view name) {
  // A handle number the host hands out again replaces what it meant before.
  forget(h);
  open_names_.push_back({h, std::string(name)});
}

void FaultySystem::forget(Handle h) {
  std::erase_if(open_names_, [h](const OpenName& open) { return open.handle == h; });
}

// An armed refusal comes before the handle allowance: with no handles left and a refusal matching
// the path, the caller gets the refusal's error. The call is counted in either case.
DosError FaultySystem::before_open(Operation operation, std::string_view path) {
  if (DosError error = refusal(operation, path)) return error;
  // As on DOS, a handle is needed before the file is even looked for.
  if (handles_left_ && *handles_left_ <= 0) return dos::kTooManyOpenFiles;
  return dos::kOk;
}

// The handle is looked at only after a success, so `h` may hold anything when the open failed. A
// failed open leaves the allowance as it was.
DosError FaultySystem::opened(DosError error, Handle h, std::string_view path) {
  if (error != dos::kOk) return error;
  if (handles_left_) --*handles_left_;
  remember(h, path);
  return dos::kOk;
}

// --- Drives and directories ----------------------------------------------

DosError FaultySystem::set_current_directory(std::string_view path) {
  if (DosError error = refusal(Operation::kSetDirectory, path)) return error;
  return inner().set_current_directory(path);
}

// --- Files -----------------------------------------------------------------

DosError FaultySystem::open_file(std::string_view path, Access access, Handle& out) {
  if (DosError error = before_open(Operation::kOpen, path)) return error;
  DosError error = inner().open_file(path, access, out);
  return opened(error, out, path);
}

DosError FaultySystem::create_file(std::string_view path, Handle& out) {
  if (DosError error = before_open(Operation::kCreate, path)) return error;
  DosError error = inner().create_file(path, out);
  return opened(error, out, path);
}

DosError FaultySystem::read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) {
  if (!is_standard(h)) {
    if (DosError error = refusal(Operation::kRead, name_of(h))) {
      // The count is cleared so that a caller does not take an old value for bytes read.
      count_read = 0;
      return error;
    }
  }
  return inner().read(h, buffer, count, count_read);
}

DosError FaultySystem::write(Handle h, const void* data, std::size_t count,
                             std::size_t& count_written) {
  if (is_standard(h)) return inner().write(h, data, count, count_written);
  if (DosError error = refusal(Operation::kWrite, name_of(h))) {
    count_written = 0;
    return error;
  }
  // A write of 0 bytes cuts the file and needs no room.
  if (!disk_space_ || count == 0) return inner().write(h, data, count, count_written);
  // The disk takes what room is left and answers with the short count alone.
  std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(count, *disk_space_));
  count_written = 0;
  // A full disk is not an error here: the caller gets `dos::kOk` with a count of 0 and has to
  // compare counts to notice. With 10 bytes left, a write of 16 answers 10, and the next one 0,
  // both with `dos::kOk`.
  if (room == 0) return dos::kOk;
  // The room is reduced by the count reported even when an error comes with it, since those bytes
  // were taken.
  DosError error = inner().write(h, data, room, count_written);
  *disk_space_ -= count_written;
  return error;
}

DosError FaultySystem::close(Handle h) {
  if (is_standard(h)) return inner().close(h);
  std::string name = name_of(h);
  forget(h);
  DosError refused = refusal(Operation::kClose, name);
  // The handle is released even when the close is refused, as the host's
  // close releases its descriptor whatever it answers.
  DosError error = inner().close(h);
  return refused != dos::kOk ? refused : error;
}

DosError FaultySystem::flush_file(Handle h) {
  if (!is_standard(h)) {
    if (DosError error = refusal(Operation::kFlushFile, name_of(h))) return error;
  }
  return inner().flush_file(h);
}

DosError FaultySystem::delete_file(std::string_view path) {
  if (DosError error = refusal(Operation::kDelete, path)) return error;
  return inner().delete_file(path);
}

DosError FaultySystem::flush_directory(std::string_view path) {
  if (DosError error = refusal(Operation::kFlushDirectory, path)) return error;
  return inner().flush_directory(path);
}

// Counts as kCreate, just as `create_file` does. The name remembered is the path to be replaced,
// so refusals on later writes and on the commit match that path.
DosError FaultySystem::begin_replacement(std::string_view path, Handle& out,
                                         std::optional<FileInfo>& existing) {
  if (DosError error = before_open(Operation::kCreate, path)) return error;
  DosError error = inner().begin_replacement(path, out, existing);
  return opened(error, out, path);
}

DosError FaultySystem::commit_replacement(Handle h) {
  std::string name = name_of(h);
  if (DosError error = refusal(Operation::kRename, name)) {
    // The name must still be remembered here, because this `close` looks it up. It also counts as
    // a kClose, and an error armed for that is dropped in favour of the rename's.
    close(h);  // discarded, as the host does with a commit that fails
    return error;
  }
  // The name is forgotten before the inner commit, so it is gone whatever that answers.
  forget(h);
  // The directory flush is counted only after a commit that succeeded, and it is matched against
  // the file's path, not the directory's alone.
  DosError error = inner().commit_replacement(h);
  // A refused flush of the directory: the file is in place, not known to be on the disk.
  if (error == dos::kOk) error = refusal(Operation::kFlushDirectory, name);
  return error;
}

// --- Searches ----------------------------------------------------------------

DosError FaultySystem::find_first(std::string_view spec, std::uint8_t attributes,
                                  FindRecord& record) {
  // The search text itself is matched, wildcards and all: a refusal armed on "A.TXT" does not stop
  // a search for "*.TXT".
  if (DosError error = refusal(Operation::kFindFirst, spec)) return error;
  return inner().find_first(spec, attributes, record);
}

// --- Processes -------------------------------------------------------------------

DosError FaultySystem::execute(std::string_view path, std::string_view tail) {
  // Only the program's path is matched; the tail plays no part.
  if (DosError error = refusal(Operation::kExecute, path)) return error;
  return inner().execute(path, tail);
}

DosError FaultySystem::lock_directory(std::string_view path) {
  if (DosError error = refusal(Operation::kLockDirectory, path)) return error;
  return inner().lock_directory(path);
}

}  // namespace jorlu::test
