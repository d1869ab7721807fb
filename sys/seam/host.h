// The seam between the DOS services and the operating system: what the host
// does, in host terms (host paths, host handles, errno), and nothing of DOS.
// Drive letters, the case-blind names, 8.3 searches and DOS answers are made
// above it, once, out of these calls (sys/dos/). LinuxHost (sys/linux/) is
// the host the program runs on; tests run the same rules over MemoryHost.
//
// Paths are absolute host paths, taken as they are spelled. Every call
// answers with its value or a HostError naming the call and its subject; an
// interrupted call (EINTR) is tried again inside. Handles 0, 1 and 2 are
// standard input, output and error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sys/seam/host_facts.h"
#include "sys/seam/host_result.h"

namespace jorlu {

// A wait for the directory lock that has no bound.
inline constexpr std::int64_t kWaitWithoutBound = std::numeric_limits<std::int64_t>::max();

class Host {
 public:
  virtual ~Host() = default;

  // --- Open files ---------------------------------------------------------
  // Opens a file, never blocking on a pipe and never taking a terminal.
  virtual HostResult<int> open(const std::string& path, OpenOptions options) = 0;
  // A new file in `directory` that no name shows, open for writing; gone with
  // its last handle unless link() names it. EOPNOTSUPP, EISDIR or EINVAL where
  // the file system makes no such files.
  virtual HostResult<int> open_unnamed(const std::string& directory) = 0;
  // Reads up to `count` bytes; 0 at the end. Reading standard input first
  // sends out what waits on standard output and error.
  virtual HostResult<std::size_t> read(int handle, void* buffer, std::size_t count) = 0;
  // One write, which may take fewer bytes than given (a full disk).
  virtual HostResult<std::size_t> write(int handle, const void* data, std::size_t count) = 0;
  // Closes the handle; it is closed even when the answer is an error.
  virtual HostStatus close(int handle) = 0;
  virtual HostResult<std::uint64_t> seek(int handle, std::uint64_t position) = 0;
  virtual HostResult<std::uint64_t> position(int handle) = 0;
  virtual HostStatus truncate(int handle, std::uint64_t size) = 0;
  // Puts the file's data and facts on the disk (fsync).
  virtual HostStatus sync(int handle) = 0;
  virtual HostStatus set_modification_time(int handle, std::int64_t mtime_ns) = 0;
  virtual HostResult<HostStat> fstat(int handle) = 0;
  // The first stretch of data at or after `from`; a file system that knows no
  // holes has data throughout.
  virtual HostResult<DataStretch> next_data(int handle, std::uint64_t from) = 0;
  // An exclusive lock on the open file for as long as it is open (flock);
  // without `wait`, EWOULDBLOCK when another holds it.
  virtual HostStatus lock(int handle, bool wait) = 0;
  // Gives the file open as `handle` the name `path`; EEXIST when it is taken.
  virtual HostStatus link(int handle, const std::string& path) = 0;

  // --- Names ----------------------------------------------------------------
  // The facts of what `path` names, a symlink followed (stat) or not (lstat).
  virtual HostResult<HostStat> stat(const std::string& path) = 0;
  virtual HostResult<HostStat> lstat(const std::string& path) = 0;
  // Whether the caller may search the directory or run the file (X_OK).
  virtual HostStatus may_execute(const std::string& path) = 0;
  // Whether the caller, with its effective ids, may write the file or make
  // and remove names in the directory: EACCES, or EROFS on a read-only
  // mount. Nothing is opened.
  virtual HostStatus may_write(const std::string& path) = 0;
  // The room left for the caller on the file system that holds `path`.
  virtual HostResult<FreeSpace> free_space(const std::string& path) = 0;
  virtual HostStatus unlink(const std::string& path) = 0;
  // Replaces `to` in one step.
  virtual HostStatus rename(const std::string& from, const std::string& to) = 0;
  // Puts a directory's entries on the disk.
  virtual HostStatus sync_directory(const std::string& path) = 0;
  // The path with every symlink resolved.
  virtual HostResult<std::string> real_path(const std::string& path) = 0;
  // Every entry of a directory but "." and "..", in the host's order. `wanted`
  // sees each name; for those it wants, `found` gets the entry's facts (a
  // symlink followed). Entries that cannot be looked up are left out.
  virtual HostStatus list(
      const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
      const std::function<void(std::string_view name, const HostStat&)>& found) = 0;

  // --- Notices --------------------------------------------------------------
  // Watches one directory for names made and removed in it, in place of the
  // one watched before; an error where the host gives no notices.
  virtual HostStatus watch(const std::string& directory) = 0;
  // What happened in the watched directory since the last call, in order.
  virtual std::vector<Notice> take_notices() = 0;
  virtual void unwatch() = 0;

  // --- Processes ------------------------------------------------------------
  // Runs `program` with `arguments` (the first is its own name) and
  // `environment`, in `working_directory`, and waits for it to end. Standard
  // output and error are sent out before it starts. The child ignores break
  // and quit and holds termination and hang-up back, so that only a kill cuts
  // it short. The error is the one that kept it from starting.
  virtual HostStatus run(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         const std::string& working_directory) = 0;
  // The environment and the working directory the process was started with.
  virtual std::vector<std::string> starting_environment() = 0;
  virtual std::string working_directory() = 0;

  // --- The user -------------------------------------------------------------
  // Whether the process runs with the rights of root (effective user 0).
  virtual bool runs_as_root() = 0;
  // The effective user's number, the owner of the files the process makes.
  virtual std::uint32_t effective_user() = 0;
  // The login name of a user number; "user N" where the host knows none.
  virtual std::string user_name(std::uint32_t user) = 0;
  // The name of a group number; "group N" where the host knows none.
  virtual std::string group_name(std::uint32_t group) = 0;

  // --- Signals --------------------------------------------------------------
  // Off ignores break and quit (Ctrl-C, Ctrl-\); on restores what was found
  // at start.
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;
  // Holds termination and hang-up back from now on, so that they reach the
  // process only where it asks; stop_requested tells whether one waits.
  virtual void hold_stop_signals() = 0;
  virtual bool stop_requested() = 0;

  // --- The directory lock ---------------------------------------------------
  // One process at a time holds a directory's lock, and at most one waits for
  // it. Each is a mark in the directory itself, a file that only users who may
  // write the directory can open; a mark that any other user could hold is set
  // aside, never obeyed, and the next name is taken in its place. The lock is
  // held until unlock or the end of the process and of the children it runs:
  // the host drops it with its last holder, killed or not.
  //
  // Takes the lock, waiting at most `wait_ms` milliseconds (0: not at all,
  // kWaitWithoutBound: until it comes free).
  // Before it waits it takes the waiting place and calls `waiting` once.
  // Fails with ETIMEDOUT when the bound passed, ECANCELED when a stop was
  // requested first, EADDRINUSE at once when another process already waits,
  // ENOLCK (or EINVAL, EOPNOTSUPP, or the error that kept the mark from being
  // made) where the directory cannot be locked, and with the directory's own
  // error from the call "open". A caller that may not write the directory can
  // change nothing another run could, and gets the answer of a lock taken
  // without one. Holding a lock, it is released first.
  virtual HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                                    const std::function<void()>& waiting) = 0;
  // Who holds the lock of `path`, who waits for it, and the marks set aside,
  // found without taking or making anything.
  virtual LockHolders lock_holder(const std::string& path) = 0;
  virtual void unlock_directory() = 0;
};

}  // namespace jorlu
