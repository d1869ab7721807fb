// A System held entirely in memory, for unit tests: drives, directories and
// files live in this object, so a test needs no temporary tree, changes no
// working directory and sets no environment variable, and the cases of one
// test binary can run side by side. It answers as the host layer does (the
// same drive table rules, case-blind mapping, 8.3 searches and DOS answers)
// and records what was read, written, removed and executed.
//
// It is the one double that implements the whole System rather than wrapping
// another with SystemWrapper: there is no real system underneath to forward
// to, since a host that touches the disk is what it stands in for. So it
// carries its own copy of the host's drive, name and search rules, which the
// comparison test (memory_system_test.cc) holds to the host's; the other
// doubles wrap it or a test::LinuxSystem and change only what they test.
//
// Files are named by host path ("/d/bbs/jorlu.cfg") on the test's side, by
// DOS name on the program's side.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/dos/drive_table.h"
#include "sys/dos/system.h"

namespace jorlu::test {

class MemorySystem : public System {
 public:
  // `drives` as DOSDRIVES gives them ("D:=/d;E:=/e"; C: is "/" unless named);
  // the current drive and its directory follow from `working_directory` as at
  // a start, so by default C: is current at its root. Directories of the roots
  // and of the working directory exist.
  explicit MemorySystem(std::string_view drives = "", std::string_view working_directory = "/");

  // --- The test's side ----------------------------------------------------
  // Makes a directory and any missing parents.
  void add_directory(std::string_view host_path);
  // Puts a file there, its parents made; replaces what was there.
  void add_file(std::string_view host_path, std::string_view bytes, bool read_only = false);
  bool exists(std::string_view host_path) const;
  bool is_directory(std::string_view host_path) const;
  // The bytes of a file; empty when there is none.
  std::string file(std::string_view host_path) const;
  // The names in a directory, in byte order.
  std::vector<std::string> list(std::string_view host_path) const;
  // How many handles are open now.
  std::size_t open_handles() const { return handles_.size(); }

  // What the program did, host paths in order: opened for reading, created or
  // opened for writing, deleted.
  std::vector<std::string> reads, writes, removed;
  struct Execution {
    std::string path;  // as given
    std::string tail;
  };
  std::vector<Execution> executions;
  // Acts as the program started (after it was recorded and found to be an
  // ordinary file); without it the program does nothing and succeeds.
  std::function<DosError(MemorySystem&, const Execution&)> on_execute;

  Clock clock;
  DisplaySize size;
  bool console_in = false, console_out = false;
  bool stop_pending = false;
  std::string locked;  // host path of the directory locked now; no other run contends here
  std::string executable_dir = "/usr/bin";
  std::string out, err;  // what write_out wrote to standard output and error
  int keys_waited = 0;

  // --- System -------------------------------------------------------------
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
  DosError seek(Handle h, std::uint64_t position) override;
  DosError next_data(Handle h, std::uint64_t from, std::uint64_t& start,
                     std::uint64_t& end) override;
  DosError handle_info(Handle h, FileInfo& out) override;
  DosError file_info(std::string_view path, FileInfo& out) override;
  DosError entry_kind(std::string_view path, EntryKind& out) override;
  DosError delete_file(std::string_view path) override;
  DosError flush_directory(std::string_view path) override;
  DosError begin_replacement(std::string_view path, Handle& out,
                             std::optional<FileInfo>& existing) override;
  DosError commit_replacement(Handle h) override;
  DosError find_first(std::string_view spec, std::uint8_t attributes, FindRecord& record) override;
  DosError find_next(FindRecord& record) override;
  DosError execute(std::string_view path, std::string_view tail) override;
  const std::vector<std::string>& environment() override;
  void set_environment_variable(std::string_view name, std::string_view value) override;
  std::string executable_directory() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  void hold_stop_signals() override;
  bool stop_requested() override;
  DosError lock_directory(std::string_view path) override;
  int directory_lock_holder(std::string_view path) override;
  void unlock_directory() override;

 private:
  // The terminal, from the members above, reached only through terminal():
  // no cursor position ever comes back.
  bool is_console(int handle) override;
  DisplaySize display_size() override;
  void write_out(int handle, std::string_view bytes) override;
  std::optional<CursorPosition> cursor_position() override;
  void flush_keyboard() override;
  void wait_key() override;
  Clock now() override;

  struct Node {
    bool directory = false;
    bool read_only = false;
    std::int64_t mtime_ns = 0;
    std::uint64_t id = 0;  // its inode: kept across a rename
    // Shared with the handles open on it, which keep it after a deletion as
    // the host keeps an unlinked file open.
    std::shared_ptr<std::string> data;
  };
  struct OpenFile {
    std::shared_ptr<std::string> data;
    std::string path;
    Access access;
    std::size_t position = 0;
    // A replacement's new file: no name shows it until it is committed.
    bool unnamed = false;
    std::int64_t mtime_ns = 0;
    std::uint64_t id = 0;
  };
  struct Mapped {
    char drive = 0;
    std::vector<std::string> components;  // host spelling below the root
    std::string path;
  };

  // The host layer's mapping, over the entries held here.
  DosError map(std::string_view name, Mapped& out) const;
  std::string spelling(const std::string& directory, std::string_view component) const;
  const Node* node(std::string_view host_path) const;
  // 2 when the directory of `host_path` is there, 3 otherwise.
  DosError missing(const std::string& host_path) const;
  DosError open_node(const std::string& host_path, Access access, Handle& out);
  OpenFile* handle(Handle h);

  DriveTable drives_;
  std::map<std::string, Node, std::less<>> nodes_;
  std::map<Handle, OpenFile> handles_;
  std::vector<std::string> environment_;
  bool break_on_ = true;
  std::uint64_t last_id_ = 0;
};

}  // namespace jorlu::test
