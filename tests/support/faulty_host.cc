/*
 * Puts arranged failures in front of the host it wraps. A call is counted and matched against the
 * refusals by kind and path; if none applies, it goes on to HostWrapper, with opens and writes
 * also held to a handle and a space budget. Calls on a handle are matched by the path it was
 * opened under, which opening records and close forgets. Reads, writes, closes, syncs and
 * truncates of handles 0 to 2 bypass all this.
 */
#include "tests/support/faulty_host.h"

#include <algorithm>
#include <cerrno>

#include "sys/text.h"

namespace jorlu::test {
namespace {

bool is_standard(int handle) {
  return handle >= 0 && handle <= 2;
}

HostError on_handle(int error_number, HostCall call, int handle) {
  return HostError{error_number, call, "handle " + std::to_string(handle)};
}

// An error of the path itself comes from opening it; the rest from the call
// made on what was opened.
HostCall opening_or(int error_number, HostCall call) {
  // A refused directory sync with ENOENT is thus reported as a failed open, one with EIO as a
  // failed sync.
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case ELOOP:
    case ENAMETOOLONG:
      return HostCall::kOpen;
    default:
      return call;
  }
}

}  // namespace

// nullopt lifts the limit; 0 makes the next non-empty write fail. Only writes draw on it, and
// nothing gives space back, not even unlink or truncate.
void FaultyHost::set_disk_space(std::optional<std::uint64_t> bytes) {
  disk_space_ = bytes;
}

// Counts the opens that may still succeed, not the handles open at once: close does not give one
// back.
void FaultyHost::set_handles_left(std::optional<int> count) {
  handles_left_ = count;
}

// A refusal stays in force until clear_faults. An empty name part matches every path.
void FaultyHost::refuse(Call call, int error_number, std::string_view name_part) {
  refusals_.push_back({call, error_number, lower_case(name_part)});
}

// Call counts and the paths of open handles stay, so handles opened earlier can still be matched
// by later refusals.
void FaultyHost::clear_faults() {
  disk_space_.reset();
  handles_left_.reset();
  refusals_.clear();
}

// Counts the call whether or not it is refused, so it should run once per call. The earliest
// matching refusal wins, and one matching path is enough. Case is ignored: "Data" matches
// "/tmp/data.txt".
std::optional<int> FaultyHost::refusal(Call call, std::initializer_list<std::string_view> paths) {
  ++calls_[static_cast<int>(call)];
  for (const Refusal& r : refusals_) {
    if (r.call != call) continue;
    for (std::string_view path : paths)
      if (lower_case(path).find(r.name_part) != std::string::npos) return r.error_number;
  }
  return std::nullopt;
}

// Empty for a handle not opened through this host. The view points into the map, so it must be
// used before the entry is erased or replaced.
std::string_view FaultyHost::opened_under(int handle) const {
  auto it = opened_under_.find(handle);
  return it == opened_under_.end() ? std::string_view() : std::string_view(it->second);
}

// The caller has already looked up the refusal, so the call is counted even when no handle is
// left. A failed open uses up no handle.
HostResult<int> FaultyHost::opening(std::optional<int> refused, const std::string& path,
                                    const std::function<HostResult<int>()>& open) {
  // A handle is needed before the file is even looked for.
  if (handles_left_ && *handles_left_ <= 0) return HostError{EMFILE, HostCall::kOpen, path};
  if (refused) return HostError{*refused, HostCall::kOpen, path};
  HostResult<int> handle = open();
  if (handle) {
    if (handles_left_) --*handles_left_;
    opened_under_[*handle] = path;  // a number handed out again means the new file
  }
  return handle;
}

HostResult<int> FaultyHost::open(const std::string& path, OpenOptions options) {
  std::optional<int> refused = refusal(Call::kOpen, {path});
  // Creating a new file is also an open: both kinds are counted, and the refusal of the open takes
  // precedence.
  if (options.create_new)
    if (std::optional<int> made = refusal(Call::kCreate, {path}); made && !refused) refused = made;
  return opening(refused, path, [&] { return HostWrapper::open(path, options); });
}

// The handle is remembered under its directory, the only path it has, so later refusals for it
// must name a part of that.
HostResult<int> FaultyHost::open_unnamed(const std::string& directory) {
  return opening(refusal(Call::kOpenUnnamed, {directory}), directory,
                 [&] { return HostWrapper::open_unnamed(directory); });
}

HostResult<std::size_t> FaultyHost::read(int handle, void* buffer, std::size_t count) {
  if (!is_standard(handle))
    if (auto refused = refusal(Call::kRead, {opened_under(handle)}))
      return on_handle(*refused, HostCall::kRead, handle);
  return HostWrapper::read(handle, buffer, count);
}

HostResult<std::size_t> FaultyHost::write(int handle, const void* data, std::size_t count) {
  if (is_standard(handle)) return HostWrapper::write(handle, data, count);
  if (auto refused = refusal(Call::kWrite, {opened_under(handle)}))
    return on_handle(*refused, HostCall::kWrite, handle);
  // An empty write needs no space and passes even on a full disk.
  if (!disk_space_ || count == 0) return HostWrapper::write(handle, data, count);
  if (*disk_space_ == 0) return on_handle(ENOSPC, HostCall::kWrite, handle);
  // A write larger than the space left is cut short, as on a real disk: with 10 bytes left, a
  // write of 16 passes on 10, and the next one gets ENOSPC.
  auto written = HostWrapper::write(handle, data, std::min<std::uint64_t>(count, *disk_space_));
  // Only what was really written is taken off, so a failed or short write costs no more than it
  // stored.
  if (written) *disk_space_ -= *written;
  return written;
}

HostStatus FaultyHost::close(int handle) {
  if (is_standard(handle)) return HostWrapper::close(handle);
  // Looked up before the erase, which would take away the path to match. The erase also keeps a
  // reused number from carrying the old path.
  std::optional<int> refused = refusal(Call::kClose, {opened_under(handle)});
  opened_under_.erase(handle);
  HostStatus closed = HostWrapper::close(handle);  // closed even when refused
  if (refused) return on_handle(*refused, HostCall::kClose, handle);
  return closed;
}

HostStatus FaultyHost::sync(int handle) {
  if (!is_standard(handle))
    if (auto refused = refusal(Call::kSync, {opened_under(handle)}))
      return on_handle(*refused, HostCall::kSync, handle);
  return HostWrapper::sync(handle);
}

HostStatus FaultyHost::truncate(int handle, std::uint64_t size) {
  if (!is_standard(handle))
    if (auto refused = refusal(Call::kTruncate, {opened_under(handle)}))
      return on_handle(*refused, HostCall::kTruncate, handle);
  return HostWrapper::truncate(handle, size);
}

HostStatus FaultyHost::link(int handle, const std::string& path) {
  // Either the path the handle was opened under or the new name can trigger the refusal; the error
  // names the new one.
  if (auto refused = refusal(Call::kLink, {opened_under(handle), path}))
    return HostError{*refused, HostCall::kLink, path};
  return HostWrapper::link(handle, path);
}

HostResult<HostStat> FaultyHost::stat(const std::string& path) {
  if (auto refused = refusal(Call::kStat, {path}))
    return HostError{*refused, HostCall::kStat, path};
  return HostWrapper::stat(path);
}

HostResult<HostStat> FaultyHost::lstat(const std::string& path) {
  // Shares its refusals and its count with stat; only the call named in the error differs.
  if (auto refused = refusal(Call::kStat, {path}))
    return HostError{*refused, HostCall::kLinkFacts, path};
  return HostWrapper::lstat(path);
}

HostStatus FaultyHost::unlink(const std::string& path) {
  if (auto refused = refusal(Call::kUnlink, {path}))
    return HostError{*refused, HostCall::kUnlink, path};
  return HostWrapper::unlink(path);
}

HostStatus FaultyHost::rename(const std::string& from, const std::string& to) {
  // A match on either name refuses the rename, but the error carries the old one.
  if (auto refused = refusal(Call::kRename, {from, to}))
    return HostError{*refused, HostCall::kRename, from};
  return HostWrapper::rename(from, to);
}

HostStatus FaultyHost::sync_directory(const std::string& path) {
  if (auto refused = refusal(Call::kSyncDirectory, {path}))
    return HostError{*refused, opening_or(*refused, HostCall::kSync), path};
  return HostWrapper::sync_directory(path);
}

HostStatus FaultyHost::list(
    const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
    const std::function<void(std::string_view name, const HostStat&)>& found) {
  // Refused before the listing starts, so neither callback has run.
  if (auto refused = refusal(Call::kList, {directory}))
    return HostError{*refused, HostCall::kList, directory};
  return HostWrapper::list(directory, wanted, found);
}

HostStatus FaultyHost::run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment,
                           const std::string& working_directory) {
  // Matches the program only, not its arguments or working directory.
  if (auto refused = refusal(Call::kRun, {program}))
    return HostError{*refused, HostCall::kRun, program};
  return HostWrapper::run(program, arguments, environment, working_directory);
}

HostStatus FaultyHost::lock_directory(const std::string& path, std::int64_t wait_ms,
                                      const std::function<void()>& waiting) {
  // A refusal comes at once: wait_ms is not spent and waiting is not called.
  if (auto refused = refusal(Call::kLockDirectory, {path}))
    return HostError{*refused, opening_or(*refused, HostCall::kLock), path};
  return HostWrapper::lock_directory(path, wait_ms, waiting);
}

}  // namespace jorlu::test
