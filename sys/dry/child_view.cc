/*
 * Lets a child use the dry host's one handle table without reaching its parent's entries. Calls
 * that take a handle ask owns() first, and a number above 2 that the child did not open is refused
 * with EBADF. Opening adds to handles_, closing takes from it, and the destructor closes what
 * remains, so the dry host must outlive the view.
 */
#include "sys/dry/child_view.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace jorlu {

namespace {

using namespace dry_call;

}  // namespace

ChildView::ChildView(DryHost& dry, std::vector<std::string> environment,
                     std::string working_directory)
    : dry_(dry),
      environment_(std::move(environment)),
      working_directory_(std::move(working_directory)) {
  // The standard handles are the parent's, as it had them.
  std::copy(std::begin(dry.self_.standard_closed), std::end(dry.self_.standard_closed),
            std::begin(process_.standard_closed));
  // The dry host keeps this address, so the view cannot be copied and the destructor must take the
  // pointer out again.
  dry_.processes_.push_back(&process_);
}

ChildView::~ChildView() {
  for (int handle : handles_) (void)dry_.close_in(process_, handle);
  auto& processes = dry_.processes_;
  processes.erase(std::remove(processes.begin(), processes.end(), &process_), processes.end());
}

// Numbers come from the shared table, lowest free first: with the parent holding 3 and 4, the
// child's first open gives 5, and its read of 3 is refused. A failed open records nothing.
HostResult<int> ChildView::opened(HostResult<int> handle) {
  if (handle) handles_.insert(*handle);
  return handle;
}

HostResult<int> ChildView::open(const std::string& path, OpenOptions options) {
  return opened(dry_.open(path, options));
}

HostResult<int> ChildView::open_unnamed(const std::string& directory) {
  return opened(dry_.open_unnamed(directory));
}

HostResult<std::size_t> ChildView::read(int handle, void* buffer, std::size_t count) {
  if (!owns(handle)) return handle_error(EBADF, kRead, handle);
  return dry_.read_in(process_, handle, buffer, count);
}

HostResult<std::size_t> ChildView::write(int handle, const void* data, std::size_t count) {
  if (!owns(handle)) return handle_error(EBADF, kWrite, handle);
  return dry_.write_in(process_, handle, data, count);
}

// The number leaves handles_ because the dry host may give it out again: left there, it would let
// the child use, and at its end close, a later handle of the parent's.
HostStatus ChildView::close(int handle) {
  if (!owns(handle)) return handle_error(EBADF, kClose, handle);
  handles_.erase(handle);
  return dry_.close_in(process_, handle);
}

HostResult<std::uint64_t> ChildView::seek(int handle, std::uint64_t position) {
  if (!owns(handle)) return handle_error(EBADF, kLseek, handle);
  return dry_.seek(handle, position);
}

HostResult<std::uint64_t> ChildView::position(int handle) {
  if (!owns(handle)) return handle_error(EBADF, kLseek, handle);
  return dry_.position(handle);
}

HostStatus ChildView::truncate(int handle, std::uint64_t size) {
  if (!owns(handle)) return handle_error(EBADF, kFtruncate, handle);
  return dry_.truncate(handle, size);
}

HostStatus ChildView::sync(int handle) {
  if (!owns(handle)) return handle_error(EBADF, kFsync, handle);
  return dry_.sync(handle);
}

HostStatus ChildView::set_modification_time(int handle, std::int64_t mtime_ns) {
  if (!owns(handle)) return handle_error(EBADF, kFutimens, handle);
  return dry_.set_modification_time(handle, mtime_ns);
}

HostResult<HostStat> ChildView::fstat(int handle) {
  if (!owns(handle)) return handle_error(EBADF, kFstat, handle);
  return dry_.fstat_in(process_, handle);
}

HostResult<DataStretch> ChildView::next_data(int handle, std::uint64_t from) {
  if (!owns(handle)) return handle_error(EBADF, kFstat, handle);
  return dry_.next_data(handle, from);
}

// Locks are held by handle, so parent and child can conflict: on a file the parent has locked, a
// try gives EWOULDBLOCK and a wait EDEADLK.
HostStatus ChildView::lock(int handle, bool wait) {
  if (!owns(handle)) return handle_error(EBADF, kFlock, handle);
  return dry_.lock(handle, wait);
}

HostStatus ChildView::link(int handle, const std::string& path) {
  if (!owns(handle)) return handle_error(EBADF, kLinkat, handle);
  return dry_.link(handle, path);
}

// Passes process_, as the two calls below do, to act on the child's watch and not the parent's.
HostStatus ChildView::watch(const std::string& directory) {
  return dry_.watch_in(process_, directory);
}

std::vector<Notice> ChildView::take_notices() {
  return dry_.take_notices_in(process_);
}

void ChildView::unwatch() {
  dry_.unwatch_in(process_);
}

}  // namespace jorlu
