// A Host that hands every call to another: a test double derives from it and
// changes only the calls it is about, over either host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/seam/host.h"

namespace jorlu::test {

// Passes each Host call on to one other Host with the same arguments and gives back its answer as
// it came, so a derived class overrides just the calls it wants to change. A caller reaches the
// outermost override first, and that one decides whether the call goes further down. Wrappers can
// be stacked, since each is itself a Host. The only state is the reference to the host underneath,
// so handles, locks and the working directory are that host's own. Calls the inner host makes on
// itself do not come back up through the wrapper.
class HostWrapper : public Host {
 public:
  // Only a reference is kept: the inner host must outlive the wrapper, and what is done to it
  // directly shows through the wrapper at once.
  explicit HostWrapper(Host& inner) : inner_(inner) {}

  // A way round the overrides of a derived class: a call made on this reference goes straight to
  // the host underneath.
  Host& inner() { return inner_; }

  HostResult<int> open(const std::string& path, OpenOptions options) override {
    return inner_.open(path, options);
  }
  // Separate from open(): a double that follows every new handle has to override both, as
  // FaultyHost does.
  HostResult<int> open_unnamed(const std::string& directory) override {
    return inner_.open_unnamed(directory);
  }
  HostResult<std::size_t> read(int handle, void* buffer, std::size_t count) override {
    return inner_.read(handle, buffer, count);
  }
  HostResult<std::size_t> write(int handle, const void* data, std::size_t count) override {
    return inner_.write(handle, data, count);
  }
  HostStatus close(int handle) override { return inner_.close(handle); }
  HostResult<std::uint64_t> seek(int handle, std::uint64_t position) override {
    return inner_.seek(handle, position);
  }
  HostResult<std::uint64_t> position(int handle) override { return inner_.position(handle); }
  HostStatus truncate(int handle, std::uint64_t size) override {
    return inner_.truncate(handle, size);
  }
  HostStatus sync(int handle) override { return inner_.sync(handle); }
  HostStatus set_modification_time(int handle, std::int64_t mtime_ns) override {
    return inner_.set_modification_time(handle, mtime_ns);
  }
  HostResult<HostStat> fstat(int handle) override { return inner_.fstat(handle); }
  HostResult<DataStretch> next_data(int handle, std::uint64_t from) override {
    return inner_.next_data(handle, from);
  }
  HostStatus lock(int handle, bool wait) override { return inner_.lock(handle, wait); }
  HostStatus link(int handle, const std::string& path) override {
    return inner_.link(handle, path);
  }

  HostResult<HostStat> stat(const std::string& path) override { return inner_.stat(path); }
  // Does not go through stat() above, so a double that changes what is known about a path must
  // override the two of them.
  HostResult<HostStat> lstat(const std::string& path) override { return inner_.lstat(path); }
  HostStatus may_execute(const std::string& path) override { return inner_.may_execute(path); }
  HostStatus may_write(const std::string& path) override { return inner_.may_write(path); }
  HostResult<FreeSpace> free_space(const std::string& path) override {
    return inner_.free_space(path);
  }
  HostStatus unlink(const std::string& path) override { return inner_.unlink(path); }
  HostStatus rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  HostStatus sync_directory(const std::string& path) override {
    return inner_.sync_directory(path);
  }
  HostResult<std::string> real_path(const std::string& path) override {
    return inner_.real_path(path);
  }
  // Both callbacks are handed down as they are, so the inner host calls them directly, during this
  // call. A double that wants to filter or count entries has to wrap them in its own override.
  HostStatus list(
      const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
      const std::function<void(std::string_view name, const HostStat&)>& found) override {
    return inner_.list(directory, wanted, found);
  }

  HostStatus watch(const std::string& directory) override { return inner_.watch(directory); }
  std::vector<Notice> take_notices() override { return inner_.take_notices(); }
  void unwatch() override { inner_.unwatch(); }

  HostStatus run(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment,
                 const std::string& working_directory) override {
    return inner_.run(program, arguments, environment, working_directory);
  }
  std::vector<std::string> starting_environment() override { return inner_.starting_environment(); }
  std::string working_directory() override { return inner_.working_directory(); }

  bool runs_as_root() override { return inner_.runs_as_root(); }
  std::uint32_t effective_user() override { return inner_.effective_user(); }
  std::string user_name(std::uint32_t user) override { return inner_.user_name(user); }
  std::string group_name(std::uint32_t group) override { return inner_.group_name(group); }
  bool break_checking() override { return inner_.break_checking(); }
  void set_break_checking(bool on) override { inner_.set_break_checking(on); }
  void hold_stop_signals() override { inner_.hold_stop_signals(); }
  bool stop_requested() override { return inner_.stop_requested(); }

  // The inner host calls `waiting` itself. An override that refuses the lock without coming here
  // leaves that host's lock state untouched.
  HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                            const std::function<void()>& waiting) override {
    return inner_.lock_directory(path, wait_ms, waiting);
  }
  LockHolders lock_holder(const std::string& path) override { return inner_.lock_holder(path); }
  void unlock_directory() override { inner_.unlock_directory(); }

 private:
  // Not owned. Being a reference, it cannot be pointed at another host later, which also leaves
  // the class without copy assignment.
  Host& inner_;
};

}  // namespace jorlu::test
