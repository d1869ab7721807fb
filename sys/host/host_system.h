// The system layer on Linux.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sys/host/system.h"

namespace jorlu {

// Carries the DOS-style calls of System out on the host. The constructor settles the drive table,
// copies the environment and notes the signal dispositions, all into one State that later calls
// read and change, so the order of calls matters: a handle comes from an open or create call
// before it is used, and a search or replacement is begun before it is continued or committed. The
// terminal overrides are private, which leaves terminal() as the way in.
class HostSystem : public System {
 public:
  // Reads the drive table from DOSDRIVES (or the state a parent handed down),
  // the working directory, the environment, and the break disposition in force.
  HostSystem();
  // Flushes the buffered standard output before it gives up the directory lock, so a run waiting
  // for that lock cannot start ahead of this one's last line. It is defined in host_system.cc
  // because unique_ptr can destroy State only where the type is complete.
  ~HostSystem() override;

  // The malformed DOSDRIVES entries, for the program to report once.
  const std::vector<std::string>& drive_table_problems() const;

  char current_drive() override;
  DosError current_directory(char drive, std::string& out) override;
  DosError set_current_directory(std::string_view path) override;
  std::string dos_path_of(std::string_view host_path) override;
  DosError open_file(std::string_view path, Access access, Handle& out) override;
  DosError create_file(std::string_view path, Handle& out) override;
  DosError read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) override;
  DosError write(Handle h, const void* data, std::size_t count,
                 std::size_t& count_written) override;
  DosError close(Handle h) override;
  DosError flush_file(Handle h) override;
  DosError set_file_time(Handle h, std::int64_t mtime_ns) override;
  DosError file_info(std::string_view path, FileInfo& out) override;
  DosError entry_kind(std::string_view path, EntryKind& out) override;
  DosError delete_file(std::string_view path) override;
  DosError flush_directory(std::string_view path) override;
  DosError seek(Handle h, std::uint64_t position) override;
  DosError next_data(Handle h, std::uint64_t from, std::uint64_t& start,
                     std::uint64_t& end) override;
  DosError handle_info(Handle h, FileInfo& out) override;
  DosError begin_replacement(std::string_view path, Handle& out,
                             std::optional<FileInfo>& existing) override;
  DosError commit_replacement(Handle h) override;
  DosError find_first(std::string_view spec, std::uint8_t attributes, FindRecord& record) override;
  DosError find_next(FindRecord& record) override;
  DosError execute(std::string_view path, std::string_view tail) override;
  const std::vector<std::string>& environment() override;
  void set_environment_variable(std::string_view name, std::string_view value) override;
  // Resolves /proc/self/exe and cuts off the last component; when the link cannot be read, the
  // working directory is the answer.
  std::string executable_directory() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  void hold_stop_signals() override;
  // Looks at the pending set without consuming it, so the answer stays true on later calls while
  // the signal remains held back.
  bool stop_requested() override;
  DosError lock_directory(std::string_view path) override;
  int directory_lock_holder(std::string_view path) override;
  void unlock_directory() override;

 private:
  // The terminal (host_terminal.cc), reached only through terminal().
  bool is_console(int handle) override;
  DisplaySize display_size() override;
  void write_out(int handle, std::string_view bytes) override;
  std::optional<CursorPosition> cursor_position() override;
  void flush_keyboard() override;
  void wait_key() override;
  Clock now() override;

  // Only declared here, so including this header does not pull in the drive table, the mapper or
  // the signal headers.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jorlu
