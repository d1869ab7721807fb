/*
 * Stands in front of another System and makes chosen calls fail: by armed refusals, by a limit on
 * opens or by a limit on disk room. An operation that can be refused is first counted and compared
 * with the refusals, and a match keeps it from the inner system, except for close, which still
 * releases the handle. Successful opens store the name under the handle, because read, write,
 * flush and close get only a handle and refusals go by name. The remaining calls are handed on
 * unchanged.
 */
#include "sys/host/faulty_system.h"

#include <algorithm>

#include "sys/text.h"

namespace jorlu {

namespace {

// Reads, writes, flushes and closes on these handles skip the counts, the refusals and the disk
// limit, so a refusal meant for files does not silence the console.
bool is_standard(Handle h) {
  return h == kStdIn || h == kStdOut || h == kStdErr;
}

}  // namespace

// No value means no limit. The room is shared by all files and spent by writes; deleting or
// cutting a file gives none back.
void FaultySystem::set_disk_space(std::optional<std::uint64_t> bytes) {
  disk_space_ = bytes;
}

// A budget of successful opens and creations together: after 2, two succeed and the third gets
// kTooManyOpenFiles. Closing a file does not raise it.
void FaultySystem::set_handles_left(std::optional<int> count) {
  handles_left_ = count;
}

// Stored in upper case because armed() compares with upper-cased names. An empty `name_part` is
// found in every name and so refuses the operation for all files. A refusal is not used up by a
// match; it holds until clear_faults().
void FaultySystem::refuse(Operation operation, DosError error, std::string_view name_part) {
  refusals_.push_back({operation, error, upper_case(name_part)});
}

// The call counts stay, and so do the names of open handles, which later refusals still need for
// files opened before.
void FaultySystem::clear_faults() {
  disk_space_.reset();
  handles_left_.reset();
  refusals_.clear();
}

// Refused attempts are included, since refusal() counts before it decides.
int FaultySystem::calls(Operation operation) const {
  return calls_[static_cast<int>(operation)];
}

// Any part of the name will do: "jor", kept as "JOR", matches "D:\BBS\JORLU.CFG". When several
// refusals match, the one armed first gives the error.
DosError FaultySystem::armed(Operation operation, std::string_view name) const {
  std::string upper = upper_case(name);
  for (const Refusal& r : refusals_)
    if (r.operation == operation && upper.find(r.name_part) != std::string::npos) return r.error;
  return dos::kOk;
}

// Call this once for each operation, as every call adds to the count; armed() makes the same check
// without counting.
DosError FaultySystem::refusal(Operation operation, std::string_view name) {
  ++calls_[static_cast<int>(operation)];
  return armed(operation, name);
}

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

// An armed refusal comes before the handle limit, and the attempt is counted even when no handle
// is left.
DosError FaultySystem::before_open(Operation operation, std::string_view path) {
  // The bare test here and in the other methods relies on dos::kOk being zero.
  if (DosError error = refusal(operation, path)) return error;
  // As on DOS, a handle is needed before the file is even looked for.
  if (handles_left_ && *handles_left_ <= 0) return dos::kTooManyOpenFiles;
  return dos::kOk;
}

// A failed open costs no handle and leaves no name behind.
DosError FaultySystem::opened(DosError error, Handle h, std::string_view path) {
  if (error != dos::kOk) return error;
  if (handles_left_) --*handles_left_;
  remember(h, path);
  return dos::kOk;
}

// --- Drives and directories ----------------------------------------------

char FaultySystem::current_drive() {
  return inner_.current_drive();
}

DosError FaultySystem::current_directory(char drive, std::string& out) {
  return inner_.current_directory(drive, out);
}

DosError FaultySystem::set_current_directory(std::string_view path) {
  if (DosError error = refusal(Operation::kSetDirectory, path)) return error;
  return inner_.set_current_directory(path);
}

DosError FaultySystem::host_path(std::string_view path, std::string& out) {
  return inner_.host_path(path, out);
}

std::string FaultySystem::dos_path_of(std::string_view host_path) {
  return inner_.dos_path_of(host_path);
}

// --- Files -----------------------------------------------------------------

DosError FaultySystem::open_file(std::string_view path, Access access, Handle& out) {
  if (DosError error = before_open(Operation::kOpen, path)) return error;
  DosError error = inner_.open_file(path, access, out);
  return opened(error, out, path);
}

DosError FaultySystem::create_file(std::string_view path, Handle& out) {
  if (DosError error = before_open(Operation::kCreate, path)) return error;
  DosError error = inner_.create_file(path, out);
  return opened(error, out, path);
}

// Shares Operation::kCreate with create_file, so one refusal hits both and calls() gives their
// sum.
DosError FaultySystem::create_new_file(std::string_view path, unsigned mode, Handle& out) {
  if (DosError error = before_open(Operation::kCreate, path)) return error;
  DosError error = inner_.create_new_file(path, mode, out);
  return opened(error, out, path);
}

DosError FaultySystem::read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) {
  if (!is_standard(h)) {
    if (DosError error = refusal(Operation::kRead, name_of(h))) {
      // The inner system is not reached, so the count must be set here or the caller would see its
      // old value.
      count_read = 0;
      return error;
    }
  }
  return inner_.read(h, buffer, count, count_read);
}

DosError FaultySystem::write(Handle h, const void* data, std::size_t count,
                             std::size_t& count_written) {
  if (is_standard(h)) return inner_.write(h, data, count, count_written);
  // Checked before the disk room, so a refused write uses none of it.
  if (DosError error = refusal(Operation::kWrite, name_of(h))) {
    count_written = 0;
    return error;
  }
  // A write of 0 bytes cuts the file and needs no room.
  if (!disk_space_ || count == 0) return inner_.write(h, data, count, count_written);
  // The disk takes what room is left and answers with the short count alone.
  std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(count, *disk_space_));
  // With 100 bytes of room, a write of 512 passes 100 on and, if the inner system takes them,
  // answers kOk with a count of 100. The next one finds no room and answers kOk with 0, so callers
  // must compare counts to notice a full disk.
  count_written = 0;
  if (room == 0) return dos::kOk;
  // The room shrinks by what the inner system took, not by what was offered.
  DosError error = inner_.write(h, data, room, count_written);
  *disk_space_ -= count_written;
  return error;
}

DosError FaultySystem::close(Handle h) {
  if (is_standard(h)) return inner_.close(h);
  // Fetched before forget(), which would leave nothing to match the refusal against.
  std::string name = name_of(h);
  forget(h);
  DosError refused = refusal(Operation::kClose, name);
  // The handle is released even when the close is refused, as the host's
  // close releases its descriptor whatever it answers.
  DosError error = inner_.close(h);
  // When both fail, the armed error wins over the inner one.
  return refused != dos::kOk ? refused : error;
}

DosError FaultySystem::flush_file(Handle h) {
  if (!is_standard(h)) {
    if (DosError error = refusal(Operation::kFlushFile, name_of(h))) return error;
  }
  return inner_.flush_file(h);
}

DosError FaultySystem::set_file_time(Handle h, std::int64_t mtime_ns) {
  return inner_.set_file_time(h, mtime_ns);
}

DosError FaultySystem::file_info(std::string_view path, FileInfo& out) {
  return inner_.file_info(path, out);
}

DosError FaultySystem::delete_file(std::string_view path) {
  if (DosError error = refusal(Operation::kDelete, path)) return error;
  return inner_.delete_file(path);
}

DosError FaultySystem::rename_file(std::string_view from, std::string_view to) {
  // Either name can carry the refusal.
  if (DosError error = refusal(Operation::kRename, from)) return error;
  // armed() and not refusal(), so that one rename counts as one call.
  if (DosError error = armed(Operation::kRename, to)) return error;
  return inner_.rename_file(from, to);
}

DosError FaultySystem::flush_directory(std::string_view path) {
  if (DosError error = refusal(Operation::kFlushDirectory, path)) return error;
  return inner_.flush_directory(path);
}

// --- Searches ----------------------------------------------------------------

DosError FaultySystem::find_first(std::string_view spec, std::uint8_t attributes,
                                  FindRecord& record) {
  // The refusal is matched against the search pattern, not the files found: one armed for "JORLU"
  // does not stop a search for "*.CFG".
  if (DosError error = refusal(Operation::kFindFirst, spec)) return error;
  return inner_.find_first(spec, attributes, record);
}

// Has no refusal of its own, so a search that has begun runs on undisturbed.
DosError FaultySystem::find_next(FindRecord& record) {
  return inner_.find_next(record);
}

// --- Processes and the rest: passed through ----------------------------------

DosError FaultySystem::execute(std::string_view path, std::string_view tail) {
  // Only the program's path is matched; the command tail plays no part.
  if (DosError error = refusal(Operation::kExecute, path)) return error;
  return inner_.execute(path, tail);
}

const std::vector<std::string>& FaultySystem::environment() {
  return inner_.environment();
}

void FaultySystem::set_environment_variable(std::string_view name, std::string_view value) {
  inner_.set_environment_variable(name, value);
}

std::string FaultySystem::executable_directory() {
  return inner_.executable_directory();
}

bool FaultySystem::break_checking() {
  return inner_.break_checking();
}

void FaultySystem::set_break_checking(bool on) {
  inner_.set_break_checking(on);
}

void FaultySystem::hold_stop_signals() {
  inner_.hold_stop_signals();
}

bool FaultySystem::stop_requested() {
  return inner_.stop_requested();
}

// A refused lock never reaches the inner system, so no lock is taken there.
DosError FaultySystem::lock_directory(std::string_view path) {
  if (DosError error = refusal(Operation::kLockDirectory, path)) return error;
  return inner_.lock_directory(path);
}

void FaultySystem::unlock_directory() {
  inner_.unlock_directory();
}

bool FaultySystem::is_console(Handle h) {
  return inner_.is_console(h);
}

void FaultySystem::flush_keyboard() {
  inner_.flush_keyboard();
}

void FaultySystem::wait_key() {
  inner_.wait_key();
}

Clock FaultySystem::now() {
  return inner_.now();
}

DisplaySize FaultySystem::display_size() {
  return inner_.display_size();
}

// Does not go through write(): nothing is counted, refused or charged to the disk room, whichever
// handle is given.
void FaultySystem::write_out(Handle h, std::string_view bytes) {
  inner_.write_out(h, bytes);
}

bool FaultySystem::cursor_position(int& row, int& column) {
  return inner_.cursor_position(row, column);
}

}  // namespace jorlu
