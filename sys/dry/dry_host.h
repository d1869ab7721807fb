// A host that changes nothing: the run over it reads the disk through another
// host and keeps every change it makes in memory (files made, written,
// truncated, renamed, linked and removed, their times, locks, the notices of
// a watched directory), so that each later call sees the earlier changes as
// the disk would have shown them. Where the disk would refuse a change, the
// dry call refuses it with the same errno, found by asking the disk without
// changing it: permission with the caller's effective ids and a read-only
// mount (may_write, may_execute), the room left on the file system for what
// the dry run has written there (free_space). A child program is never
// started: the runner it is given runs it in-process over a child's view of
// this host (ChildView), or it is taken to have done nothing.
//
// Nothing on the disk changes: no file made, written, renamed or removed, no
// time touched, no lock taken. Reading does what reading does (a file's
// access time may move, as it does for the run).
//
// What is kept is proportional to what changed: a directory is never copied
// (its listing merges the changes into the disk's own as it goes), a file
// the run rewrote in place keeps only what was written, a stretch copied
// from a disk file is kept as a reference to it. The disk is taken as it
// stands; what another process changes on it meanwhile shows where the dry
// host reads it again, and is never told in a watch's notices.
//
// Where the answer cannot be had without changing the disk, the dry host
// answers what the call would most likely answer, each case said where it
// is made; those that depend on another process (a lock another holds, a
// program that cannot run in-process) are kept in guesses().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sys/dry/dry_calls.h"
#include "sys/dry/file_data.h"
#include "sys/seam/host.h"
#include "sys/seam/terminal.h"

namespace jorlu {

class ChildView;

class DryHost : public Host {
 public:
  // Runs a child program in-process: `child` is the child's view of this host
  // (its starting environment and working directory are the child's own),
  // `arguments` start with the program's own name. The child's exit status,
  // or nothing where the program cannot be run in-process.
  using Runner = std::function<std::optional<int>(Host& child, const std::string& program,
                                                  const std::vector<std::string>& arguments)>;

  // What a dry run could not tell for certain, for the report to say.
  struct Guess {
    enum class Kind {
      kLockHeld,       // another process holds the lock: a run would wait for it
      kProgramNotRun,  // a program the runner cannot run in-process: taken to do nothing
      kProgramFailed,  // the in-process program ended by an exception
    };
    Kind kind;
    std::string subject;  // the host path
    int process = 0;      // kLockHeld: who holds it, where the host tells
  };

  // A child run: the program, its arguments and its exit status (nothing
  // where it was not run).
  struct ChildRun {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<int> status;
  };

  // Reads `disk`; writes to the standard output and error handles go to
  // `terminal`, as the run's own writes do.
  DryHost(Host& disk, Terminal& terminal);
  ~DryHost() override;
  DryHost(const DryHost&) = delete;
  DryHost& operator=(const DryHost&) = delete;

  void set_runner(Runner runner) { runner_ = std::move(runner); }
  const std::vector<Guess>& guesses() const { return guesses_; }
  // The last child run, and how many were asked for.
  const std::optional<ChildRun>& last_run() const { return last_run_; }
  std::size_t runs() const { return run_count_; }
  // The bytes the dry run keeps of what it wrote (references to disk files
  // not counted): what its memory grows by.
  std::uint64_t kept_bytes() const;

  // What chmod would do to the owner's write bit of a file this dry run
  // made or changed, for a test that sets a case up; the seam has no such
  // call, and the run makes none.
  void set_owner_writable(const std::string& path, bool writable);

  // --- Host ---------------------------------------------------------------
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
  std::vector<std::string> starting_environment() override { return disk_.starting_environment(); }
  std::string working_directory() override { return disk_.working_directory(); }

  bool runs_as_root() override { return disk_.runs_as_root(); }
  std::uint32_t effective_user() override { return disk_.effective_user(); }
  std::string user_name(std::uint32_t user) override { return disk_.user_name(user); }
  std::string group_name(std::uint32_t group) override { return disk_.group_name(group); }

  // The dry run's own: the process's signal dispositions are left as they
  // are, and no stop is held back (a stop ends the dry run as it ends any
  // program).
  bool break_checking() override { return break_on_; }
  void set_break_checking(bool on) override { break_on_ = on; }
  void hold_stop_signals() override {}
  bool stop_requested() override { return false; }

  HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                            const std::function<void()>& waiting) override;
  LockHolders lock_holder(const std::string& path) override;
  void unlock_directory() override {}

 private:
  friend class ChildView;

  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& id) const {
      return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };

  // A regular file the dry run changed, made, renamed or removed a name of.
  struct FileNode {
    Identity id;
    FileData data;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    bool owner_writable = true;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0644;  // the permission bits, the owner's write bit as owner_writable
    std::uint64_t links = 1;    // its names in the dry world
    bool unnamed = false;       // made by open_unnamed, not yet linked
    int opens = 0;              // handles open on it
    std::string space_path;     // a disk path on its file system, to ask the room there
    std::uint64_t blocks = 0;   // blocks it takes now, as far as the dry host counts them
    bool counted = false;       // `blocks` is known (a disk file's, at its first change)
  };
  using NodePtr = std::shared_ptr<FileNode>;

  // What a name in a directory holds in the dry world, where it is not what
  // the disk holds there.
  struct Slot {
    enum class Kind { kGone, kFile, kDiskEntry };
    Kind kind = Kind::kGone;
    NodePtr file;            // kFile
    std::string disk_path;   // kDiskEntry: a directory, symlink or device moved here
    bool over_disk = false;  // the disk has an entry of this name
  };
  struct DirRecord {
    std::string disk_path;  // where its entries lie on the disk
    std::unordered_map<std::string, Slot, NameHash, std::equal_to<>> slots;
    std::optional<std::int64_t> changed_ns;  // its modification and change time
    std::int64_t links_delta = 0;            // directories moved in, less those moved out
  };

  // A directory of the dry world: who it is, and a path that names it on
  // the disk, where its entries the dry run left alone are read.
  struct Directory {
    Identity id;
    std::string disk_path;
    // Its path in the dry world with every symlink resolved, where a walk
    // found it (else the disk's real path is its own).
    std::string real_path;
  };
  // Where a path leads: the directory that holds its last component, and
  // the component; a path that names a directory by itself ("/", "x/.",
  // "x/..") has no name and `directory` is that directory.
  struct Place {
    Directory directory;
    std::string name;
    bool trailing_slash = false;
    Slot* slot = nullptr;  // the dry run's entry there, if any
    std::string disk_path() const;
  };
  // What a place holds: nothing, a file of the dry run's, or an entry of the
  // disk (by a disk path that names it there) with its facts.
  struct Entry {
    enum class Kind { kMissing, kNode, kDisk };
    Kind kind = Kind::kMissing;
    NodePtr node;
    std::string disk_path;
    HostStat facts;  // lstat's
  };

  struct OpenFile {
    NodePtr node;          // null: a disk file or directory read as it stands
    int disk_handle = -1;  // the disk's handle for such a file
    Identity id;
    HostKind kind = HostKind::kRegular;
    OpenAccess access = OpenAccess::kRead;
    std::uint64_t position = 0;
    std::string path;                      // as opened, for the errors it explains
    std::string disk_path;                 // a disk path of the file, for what only the disk tells
    std::shared_ptr<const DiskFile> disk;  // made at the first read, for references
  };

  // What a process of the dry world holds of its own.
  struct Watcher {
    std::optional<Identity> directory;
    std::vector<Notice> notices;
  };
  struct Process {
    bool standard_closed[3] = {false, false, false};
    Watcher watcher;
  };

  // The last read of disk bytes, so that a write of the same bytes can keep
  // a reference to them instead of a copy.
  struct LastRead {
    const char* buffer = nullptr;
    std::string bytes;
    std::shared_ptr<const DiskFile> disk;
    std::uint64_t disk_offset = 0;
  };

  struct Room {
    FreeSpace disk;           // as the disk answered at the first ask
    std::int64_t blocks = 0;  // taken since by the dry run's changes (net)
    std::int64_t files = 0;
  };

  // --- Where paths lead (dry_places.cc) -------------------------------------
  HostResult<Place> place_of(const std::string& path, dry_call::Call call,
                             const std::string& subject);
  HostResult<Place> place_of(const std::string& path, dry_call::Call call) {
    return place_of(path, call, path);
  }
  HostResult<Directory> directory_at(const std::string& path, dry_call::Call call,
                                     const std::string& subject);
  HostResult<std::vector<Directory>> walk(const std::string& path, dry_call::Call call,
                                          const std::string& subject, int depth);
  HostResult<Directory> root();
  Slot* slot_in(const Identity& directory, std::string_view name);
  // What `place` holds, looked up (the disk's entry with lstat).
  HostResult<Entry> entry_at(Place& place, dry_call::Call call, const std::string& subject);
  // The dry run's answer where the disk was not asked: a directory that may
  // not be searched hides its entries.
  HostStatus searchable(const Place& place, dry_call::Call call, const std::string& subject);
  // The entry a symlink leads to, followed to its end; others as they are.
  HostResult<Entry> followed(Entry entry, dry_call::Call call, const std::string& subject);
  // The facts of a place, a symlink followed or not.
  HostResult<HostStat> facts_at(Place& place, bool follow, dry_call::Call call,
                                const std::string& subject);
  // The disk's facts as the dry world has them: a file the run changed has
  // its node's, a directory it changed its time.
  HostStat seen(const HostStat& disk_facts) const;
  // Whether a file the disk shows is one the dry run removed (then only a
  // symlink of the disk still leads to it).
  bool removed(const HostStat& disk_facts) const;
  HostStat facts_of(const FileNode& node) const;
  // The real path of a directory of the dry world.
  HostResult<std::string> real_path_of(const Directory& directory, dry_call::Call call,
                                       const std::string& subject);

  // --- Changes (dry_names.cc) ------------------------------------------------
  DirRecord& record_of(const Directory& directory);
  // Puts `slot` at the place's name, noting the change in its directory.
  void set_slot(Place& place, Slot slot, bool disk_has_name);
  // The node of a disk file, made at its first change.
  NodePtr node_for(const HostStat& facts, const std::string& disk_path);
  HostResult<NodePtr> new_node(const Directory& directory, dry_call::Call call,
                               const std::string& subject);
  // One name of the node fewer; a file with none and no handle is gone.
  void drop_name(const NodePtr& node);
  void release(const NodePtr& node);
  void notify(const Identity& directory, Notice::Kind kind, std::string_view name);
  void lose_watches_of(const Identity& directory);
  // EPERM where the entry is a disk file that may not be removed.
  HostStatus immutable(const Entry& entry);
  // Something other than a file changed its place: paths may lead elsewhere.
  void bend();
  std::int64_t now_ns() const;
  bool is_root() const { return root_user_; }

  // --- Handles and data (dry_files.cc) ---------------------------------------
  int new_handle(OpenFile file);
  OpenFile* open_file(int handle);
  bool standard(const Process& process, int handle) const {
    return handle >= 0 && handle <= 2 && !process.standard_closed[handle];
  }
  HostResult<int> open_entry(Place& place, const Entry& entry, const std::string& path,
                             OpenOptions options);
  // Opens a name the dry run left alone for reading, on the disk; nothing
  // where it leads to a file the dry run removed.
  std::optional<HostResult<int>> open_disk_for_reading(Place& place, const std::string& path,
                                                       OpenOptions options);
  // The dry host's handle for a file the disk opened for reading as `opened`.
  HostResult<int> reading_handle(int opened, const HostResult<HostStat>& facts,
                                 const std::string& path, std::string disk_path);
  // The node behind a handle, the disk file made one where it was not.
  HostResult<NodePtr> node_of(OpenFile& file, dry_call::Call call, int handle);
  HostResult<std::size_t> read_node(OpenFile& file, char* buffer, std::size_t count);
  HostStatus read_disk(const std::shared_ptr<const DiskFile>& disk, std::uint64_t offset,
                       char* buffer, std::size_t count);
  HostResult<int> disk_handle_of(const std::shared_ptr<const DiskFile>& disk);
  // The room on a file system, asked of the disk once.
  Room& room_for(std::uint64_t device, const std::string& disk_path);
  Room& room_of(const FileNode& node) { return room_for(node.id.device, node.space_path); }
  // The largest end of data the node may grow to in the room left.
  std::uint64_t room_limit(FileNode& node);
  // Counts the node's blocks for data up to `data_end` against the room.
  void count_blocks(FileNode& node, std::uint64_t data_end);

  // --- One process's own (dry_process.cc) -------------------------------------
  HostResult<std::size_t> read_in(Process& process, int handle, void* buffer, std::size_t count);
  HostResult<std::size_t> write_in(Process& process, int handle, const void* data,
                                   std::size_t count);
  HostStatus close_in(Process& process, int handle);
  HostResult<HostStat> fstat_in(Process& process, int handle);
  HostStatus watch_in(Process& process, const std::string& directory);
  std::vector<Notice> take_notices_in(Process& process);
  void unwatch_in(Process& process);
  // What a run of the lock would meet, taking nothing.
  HostStatus check_lock(const std::string& path, std::int64_t wait_ms,
                        const std::function<void()>& waiting);

  Host& disk_;
  Terminal& terminal_;
  Runner runner_;
  Process self_;
  std::vector<Process*> processes_;  // those with a watch: this one and its children's
  std::optional<Directory> root_;
  // Set once a directory, symlink or device changed its place: the disk then
  // no longer resolves a directory's path for the dry world.
  bool bent_ = false;
  // The directories paths were found to lead to, and their real paths; both
  // forgotten whenever something bends.
  std::unordered_map<std::string, Directory, NameHash, std::equal_to<>> directories_;
  std::unordered_map<Identity, std::string, IdentityHash> real_paths_;
  std::unordered_map<Identity, DirRecord, IdentityHash> records_;
  // Every file the dry run changed or made, until it is gone.
  std::unordered_map<Identity, NodePtr, IdentityHash> nodes_;
  // The disk files whose every name the dry run removed, once they are gone.
  std::unordered_set<Identity, IdentityHash> removed_;
  std::map<int, OpenFile> handles_;
  std::unordered_map<Identity, int, IdentityHash> locks_;  // file -> the handle holding it
  std::unordered_map<std::uint64_t, Room> rooms_;          // by device
  std::uint64_t last_inode_ = 0;
  LastRead last_read_;
  // A few disk handles kept open for the bytes of disk files read by reference.
  struct CachedHandle {
    std::shared_ptr<const DiskFile> disk;
    int handle = -1;
  };
  std::vector<CachedHandle> disk_handles_;
  std::vector<Guess> guesses_;
  std::optional<ChildRun> last_run_;
  std::size_t run_count_ = 0;
  bool break_on_ = true;
  bool root_user_ = false;
  std::uint32_t user_ = 0;
};

}  // namespace jorlu
