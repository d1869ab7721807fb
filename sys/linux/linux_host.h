// The host the program runs on: the seam's calls made straight to Linux, with
// errno kept in the error that names its call. Nothing of DOS is decided
// here; the rules above the seam make drives, names and answers of it.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "sys/linux/whole_lines.h"
#include "sys/seam/host.h"
#include "sys/seam/terminal.h"

namespace jorlu {

class LinuxHost : public Host, public Terminal {
 public:
  // Notes the break, quit and broken-pipe dispositions found, and ignores
  // broken pipes from now on.
  LinuxHost();
  // Sends out a line still waiting and lets the directory lock go.
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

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

  HostResult<HostStat> stat(const std::string& path) override;
  HostResult<HostStat> lstat(const std::string& path) override;
  HostStatus may_execute(const std::string& path) override;
  HostStatus may_write(const std::string& path) override;
  HostResult<FreeSpace> free_space(const std::string& path) override;
  HostStatus unlink(const std::string& path) override;
  HostStatus rename(const std::string& from, const std::string& to) override;
  HostStatus sync_directory(const std::string& path) override;
  HostResult<std::string> real_path(const std::string& path) override;
  HostStatus list(
      const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
      const std::function<void(std::string_view name, const HostStat&)>& found) override;

  HostStatus watch(const std::string& directory) override;
  std::vector<Notice> take_notices() override;
  void unwatch() override;

  HostStatus run(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment,
                 const std::string& working_directory) override;
  std::vector<std::string> starting_environment() override;
  std::string working_directory() override;

  bool runs_as_root() override;
  std::uint32_t effective_user() override;
  std::string user_name(std::uint32_t user) override;
  std::string group_name(std::uint32_t group) override;

  bool break_checking() override;
  void set_break_checking(bool on) override;
  void hold_stop_signals() override;
  bool stop_requested() override;

  HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                            const std::function<void()>& waiting) override;
  LockHolders lock_holder(const std::string& path) override;
  void unlock_directory() override;

  bool is_console(int handle) override;
  DisplaySize display_size() override;
  void write_out(int handle, std::string_view bytes) override;
  int output_error() override { return standard_out_.error(1); }
  std::optional<CursorPosition> cursor_position() override;
  void flush_keyboard() override;
  void wait_key() override;
  Clock now() override;

  // The directory the running executable lies in (/proc/self/exe), the
  // working directory where that cannot be read.
  std::string executable_directory();
  // Whether standard error is the journal's stream: JOURNAL_STREAM, as systemd
  // sets it ("DEVICE:INODE", decimal), names the device and inode of handle 2.
  bool standard_error_is_journal();

 private:
  // Reads every notice waiting; those of the watch go to `out` unless null.
  void read_notices(std::vector<Notice>* out);

  struct sigaction saved_sigint_ {};   // the break disposition found at start
  struct sigaction saved_sigquit_ {};  // quit goes with break
  struct sigaction saved_sigpipe_ {};  // handed to children as found
  bool break_on_ = true;
  int lock_fd_ = -1;            // the lock mark held, left open across exec for the children
  int lock_directory_fd_ = -1;  // the directory that holds it
  std::string lock_name_;       // its name there
  int notices_ = -1;            // the inotify instance, opened on the first watch
  int watch_ = -1;              // the watched directory's watch, -1 for none
  WholeLines standard_out_;     // standard output and error, a line in one write
};

}  // namespace jorlu
