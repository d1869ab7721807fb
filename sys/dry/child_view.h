// A child process of a dry run, as it sees the host: the environment and the
// working directory it was started with are its own, and so are its handles
// (it cannot use its parent's, which the parent opened close-on-exec), its
// watch, its closed standard handles and its signal dispositions; every
// other call goes to the dry host, whose files are the parent's. Its end
// closes what it left open, as a process's end does.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sys/dry/dry_host.h"

namespace jorlu {

class ChildView : public Host {
 public:
  ChildView(DryHost& dry, std::vector<std::string> environment, std::string working_directory);
  ~ChildView() override;
  ChildView(const ChildView&) = delete;
  ChildView& operator=(const ChildView&) = delete;

  HostResult<int> open(const std::string& path, OpenOptions options) override;
  HostResult<int> open_unnamed(const std::string& directory) override;
  HostResult<std::size_t> read(int handle, void* buffer, std::size_t count) override;
  HostResult<std::size_t> write(int handle, const void* data, std::size_t count) override;
  HostStatus close(int handle) override;
  HostResult<std::uint64_t> seek(int handle, std::uint64_t position) override;
  HostResult<std::uint64_t> position(int handle) override;
  HostStatus truncate(int handle, std::uint64_t size) override;
  HostStatus sync(int handle) override;
  HostStatus set_modification_time(int handle, std::int64_t mtime_ns) override;
  HostResult<HostStat> fstat(int handle) override;
  HostResult<DataStretch> next_data(int handle, std::uint64_t from) override;
  HostStatus lock(int handle, bool wait) override;
  HostStatus link(int handle, const std::string& path) override;

  HostResult<HostStat> stat(const std::string& path) override { return dry_.stat(path); }
  HostResult<HostStat> lstat(const std::string& path) override { return dry_.lstat(path); }
  HostStatus may_execute(const std::string& path) override { return dry_.may_execute(path); }
  HostStatus may_write(const std::string& path) override { return dry_.may_write(path); }
  HostResult<FreeSpace> free_space(const std::string& path) override {
    return dry_.free_space(path);
  }
  HostStatus unlink(const std::string& path) override { return dry_.unlink(path); }
  HostStatus rename(const std::string& from, const std::string& to) override {
    return dry_.rename(from, to);
  }
  HostStatus sync_directory(const std::string& path) override { return dry_.sync_directory(path); }
  HostResult<std::string> real_path(const std::string& path) override {
    return dry_.real_path(path);
  }
  HostStatus list(
      const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
      const std::function<void(std::string_view name, const HostStat&)>& found) override {
    return dry_.list(directory, wanted, found);
  }

  HostStatus watch(const std::string& directory) override;
  std::vector<Notice> take_notices() override;
  void unwatch() override;

  HostStatus run(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment,
                 const std::string& working_directory) override {
    return dry_.run(program, arguments, environment, working_directory);
  }
  std::vector<std::string> starting_environment() override { return environment_; }
  std::string working_directory() override { return working_directory_; }

  bool runs_as_root() override { return dry_.runs_as_root(); }
  std::uint32_t effective_user() override { return dry_.effective_user(); }
  std::string user_name(std::uint32_t user) override { return dry_.user_name(user); }
  std::string group_name(std::uint32_t group) override { return dry_.group_name(group); }

  bool break_checking() override { return break_on_; }
  void set_break_checking(bool on) override { break_on_ = on; }
  void hold_stop_signals() override {}
  bool stop_requested() override { return false; }

  // The parent's lock is the parent's: the child takes none of its own and
  // lets go of none.
  HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                            const std::function<void()>& waiting) override {
    return dry_.check_lock(path, wait_ms, waiting);
  }
  LockHolders lock_holder(const std::string& path) override { return dry_.lock_holder(path); }
  void unlock_directory() override {}

 private:
  // Whether the child may use the handle: a standard one, or one it opened.
  bool owns(int handle) const { return (handle >= 0 && handle <= 2) || handles_.count(handle); }
  HostResult<int> opened(HostResult<int> handle);

  DryHost& dry_;
  DryHost::Process process_;
  std::vector<std::string> environment_;
  std::string working_directory_;
  std::set<int> handles_;
  bool break_on_ = false;  // a run's child is started with break ignored
};

}  // namespace jorlu
