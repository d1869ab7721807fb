// A Host held in memory, for tests: the operating system's side of the seam
// and nothing above it. Paths are host paths, taken byte for byte; the answers
// are the errno values Linux gives for the same calls, with the same call
// names and subjects, so the DOS rules above the seam run over it as they run
// over the disk (the contract test holds the two hosts to each other).
//
// It keeps a map of host paths to files and directories: an owner's write
// bit, an execute bit (for a directory: may it be searched), inode numbers
// kept across a rename, modification and change times that move on every
// change, link counts, and data shared with the open handles, so that a file
// whose last name is removed lives on while it is open. There are no
// symlinks, one device, and no other process: a lock another handle holds is
// never let go while a call waits.
//
// By default it answers as an ordinary user, whom permission bits hold back;
// `privileged` makes it answer as the superuser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/seam/host.h"
#include "tests/support/host_call_print.h"

namespace jorlu::test {

class MemoryHost : public Host {
 public:
  MemoryHost();  // the root directory alone

  // --- The test's side ----------------------------------------------------
  // These bypass permissions and answer nothing: a path that cannot be made
  // as asked (a file where a directory must be) throws std::invalid_argument.
  // Notices of what they make reach a watch as the program's calls do.
  void add_directory(std::string_view host_path);  // parents made
  // Puts a file there, parents made; an existing file keeps its inode and
  // takes the new bytes.
  void add_file(std::string_view host_path, std::string_view bytes, bool read_only = false);
  // An executable file.
  void add_program(std::string_view host_path);
  // A directory's search (execute) bit.
  void set_searchable(std::string_view directory, bool searchable);
  // The owner's write bit of a file or directory.
  void set_writable(std::string_view host_path, bool writable);
  // Whose a file or directory is (every one is `user`'s, group 0, unless
  // set), and its set-id, sticky, group and others' bits (07077 of its mode;
  // 055 for a directory and 044 for a file unless set).
  void set_owner(std::string_view host_path, std::uint32_t owner, std::uint32_t group);
  void set_mode_bits(std::string_view host_path, std::uint32_t bits);
  bool exists(std::string_view host_path) const;
  bool is_directory(std::string_view host_path) const;
  // The bytes of a file; empty when there is none.
  std::string file(std::string_view host_path) const;
  // The names in a directory, in byte order.
  std::vector<std::string> list(std::string_view host_path) const;
  // How many handles above the standard ones are open now.
  std::size_t open_handles() const { return handles_.size(); }

  // What the program did, host paths folded, in order: opened for reading;
  // opened for writing, made or made unnamed (the directory); unlinked.
  std::vector<std::string> reads, writes, removed;
  struct Run {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string working_directory;
  };
  // Every run asked for, started or not.
  std::vector<Run> runs;
  // Acts as the program run, once it was found to be an executable file; its
  // answer is the run's. Without it a run succeeds and does nothing.
  std::function<HostStatus(MemoryHost&, const Run&)> on_run;

  std::vector<std::string> environment;  // the starting environment
  std::string cwd = "/";                 // the starting working directory
  std::string out, err;                  // what was written to handles 1 and 2
  bool stop_pending = false;
  bool stop_signals_held = false;
  std::string locked;  // the host path of the locked directory
  // Another process's hold on the lock and on the waiting place, as
  // lock_holder tells them: with a hold, lock_directory waits its bound out
  // (the clock moves on by it) and gives up, or leaves at once where the
  // place is taken too.
  LockHolders others;
  bool privileged = false;    // answers as the superuser does
  std::uint32_t user = 1000;  // the owner of every file
  // Answers open_unnamed with EOPNOTSUPP, as a file system without unnamed
  // files does.
  bool refuse_unnamed_files = false;
  // Off, watch() fails as where the host gives no notices.
  bool gives_notices = true;
  // What free_space() answers; nothing here takes room.
  std::uint64_t free_bytes = std::uint64_t{1} << 40;
  std::uint64_t free_files = std::uint64_t{1} << 20;

  // --- Host -----------------------------------------------------------------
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
  // The room the test sets (free_bytes, free_files), on the one device.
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
  bool runs_as_root() override { return privileged; }
  std::uint32_t effective_user() override { return user; }
  // Root's name, else "user N": the memory host knows no passwd file.
  std::string user_name(std::uint32_t user) override;
  // "group N", and "root" for 0.
  std::string group_name(std::uint32_t group) override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  void hold_stop_signals() override;
  bool stop_requested() override;
  HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                            const std::function<void()>& waiting) override;
  LockHolders lock_holder(const std::string& path) override;
  void unlock_directory() override;

 private:
  struct Node {
    bool directory = false;
    bool owner_writable = true;
    bool executable = false;             // a directory's: may it be searched
    bool unnamed = false;                // made by open_unnamed, not yet linked
    std::optional<std::uint32_t> owner;  // `user` unless set
    std::uint32_t group = 0;
    std::uint32_t other_bits = 0;  // set-id, sticky, group and others (07077)
    std::uint64_t inode = 0;
    std::uint64_t links = 0;  // names; a directory's 2 + its subdirectories
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    std::string data;
    int lock_holder = 0;  // the handle holding its lock, 0 when none
  };
  using NodePtr = std::shared_ptr<Node>;
  struct OpenFile {
    NodePtr node;
    OpenAccess access = OpenAccess::kRead;
    std::uint64_t position = 0;
  };
  // Where a path leads: its folded spelling and what is there, or nothing
  // when the last component is missing in a directory that may be searched.
  struct Found {
    std::string path;
    NodePtr node;
    bool trailing_slash = false;
  };

  HostResult<Found> resolve(const std::string& path, HostCall call) const;
  // The open file of a handle above the standard ones; null when none.
  OpenFile* open_file(int handle);
  bool standard(int handle) const { return handle >= 0 && handle <= 2 && standard_open_[handle]; }
  bool may_search(const Node& directory) const;
  bool may_write(const Node& node) const;
  HostStat facts(const Node& node) const;
  int new_handle(NodePtr node, OpenAccess access);
  NodePtr new_node(bool directory);
  std::int64_t tick();
  // Gives `node` the name `path` (its parent exists), or takes the name away.
  void name(const std::string& path, const NodePtr& node);
  void unname(const std::string& path, bool noticed);
  void notify(const std::string& directory, Notice::Kind kind, std::string_view name);
  std::string fold(std::string_view host_path) const;
  const Node* node_at(std::string_view host_path) const;
  std::map<std::string, std::shared_ptr<Node>>::const_iterator first_below(
      const std::string& directory) const;

  std::map<std::string, NodePtr> nodes_;  // folded host path -> what is there
  std::map<int, OpenFile> handles_;
  bool standard_open_[3] = {true, true, true};
  std::uint64_t last_inode_ = 1;
  std::int64_t clock_ns_ = 1'600'000'000'000'000'000;
  NodePtr watched_;
  std::vector<Notice> notices_;
  bool break_on_ = true;
};

}  // namespace jorlu::test
