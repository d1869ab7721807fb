// The system layer: everything the program and the interpreter ask of the
// operating system, in DOS terms.
//
// Names given to it are DOS paths: an optional drive ("D:"), components
// separated by '\' or '/', relative to the drive's current directory unless
// they start with a separator. Every component is mapped onto the host
// directory case-insensitively (exact spelling first, else the first entry in
// byte order whose upper-cased name equals the upper-cased component, else the
// caller's spelling). The layer shortens nothing. Answers are DOS error codes;
// no errno leaves this layer.
//
// HostSystem (host_system.h) talks to Linux; SystemWrapper (system_wrapper.h)
// hands every call to another System, for doubles that change only a few.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/host/dos_error.h"
#include "sys/host/found_list.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// A file handle. 0, 1 and 2 are standard input, output and error (kStdIn,
// kStdOut, kStdErr).
using Handle = int;

// File attributes, as DOS keeps them.
namespace attr {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
}  // namespace attr

enum class Access { kRead, kWrite, kReadWrite };

struct FindRecord {
  FoundFile found;
  // The layer's own bookkeeping between find_first and find_next.
  FoundList pending;
};

// What the interpreter needs to know of a file to copy it.
struct FileInfo {
  bool is_directory = false;
  bool is_regular = false;  // an ordinary file (not a socket, pipe or device)
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970
  // Change time, likewise: every write or time set moves it, and nobody can
  // put it back, so it tells a rewrite whose size and time were restored.
  std::int64_t ctime_ns = 0;
  std::uint64_t device = 0;  // with inode: identity, to refuse copying a file onto itself
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;  // the owning user's number (0 in the in-memory system)
  // The names the file has: 0 for an open file whose last name was removed.
  std::uint64_t links = 1;
  std::string host_path;  // where the name maps to on the host
};

// What a name's last component is on the host, the symlink itself when it is
// one.
enum class EntryKind { kOrdinary, kDirectory, kSymlink, kOther };

// The terminal calls (console devices, keyboard, clock, display) are the
// Terminal's; a System is its own terminal for now, and the code above asks
// for it by terminal() alone, never through the System.
class System : private Terminal {
 public:
  virtual ~System() = default;

  Terminal& terminal() { return *this; }

  // --- Drives and directories --------------------------------------------
  // The current drive, 'A' to 'Z' (function 19h).
  virtual char current_drive() = 0;
  // The current directory of `drive` (0 for the current drive) as the system
  // reports it: below the drive's host directory, upper-cased, '\' between
  // components, no leading or trailing '\' (empty at the root). 15 when the
  // drive does not exist (function 47h).
  virtual DosError current_directory(char drive, std::string& out) = 0;
  // Function 3Bh: the path exactly as given becomes the current directory of
  // the drive it names (or the current drive); the current drive never
  // changes. 3 when it is no directory, 5 when access is denied.
  virtual DosError set_current_directory(std::string_view path) = 0;
  // The DOS path (with drive letter, '/' kept as the host's separator) of a
  // host path, using the drive whose host directory is the longest prefix.
  virtual std::string dos_path_of(std::string_view host_path) = 0;

  // --- Files --------------------------------------------------------------
  // Function 3Dh: open an existing ordinary file.
  virtual DosError open_file(std::string_view path, Access access, Handle& out) = 0;
  // Function 3Ch: create a file with normal attributes, emptying an existing
  // one; opened for reading and writing.
  virtual DosError create_file(std::string_view path, Handle& out) = 0;
  // Function 3Fh. `count_read` 0 at the end of the file.
  virtual DosError read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) = 0;
  // Function 40h. A short count means the disk is full. A write of 0 bytes
  // cuts the file at the current position, as DOS does.
  virtual DosError write(Handle h, const void* data, std::size_t count,
                         std::size_t& count_written) = 0;
  // Function 3Eh.
  virtual DosError close(Handle h) = 0;
  // Flushes the file to the disk (fsync).
  virtual DosError flush_file(Handle h) = 0;
  // Sets the modification time of an open file.
  virtual DosError set_file_time(Handle h, std::int64_t mtime_ns) = 0;
  // Function 42h from the start of the file.
  virtual DosError seek(Handle h, std::uint64_t position) = 0;
  // The first stretch of data at or after `from` in an open file, [start, end):
  // what lies between stretches is a hole that reads as zeros and takes no
  // room on the disk. start == end == the size when no data follows.
  virtual DosError next_data(Handle h, std::uint64_t from, std::uint64_t& start,
                             std::uint64_t& end) = 0;
  // Facts about an open file (host_path empty).
  virtual DosError handle_info(Handle h, FileInfo& out) = 0;
  // Facts about the file or directory a name maps to (2 or 3 when missing).
  virtual DosError file_info(std::string_view path, FileInfo& out) = 0;
  // What the last component of a name is, a symlink there not followed (the
  // directories on the way are). 2 or 3 when missing.
  virtual DosError entry_kind(std::string_view path, EntryKind& out) = 0;
  // Function 41h: delete an ordinary file. 5 for a read-only one.
  virtual DosError delete_file(std::string_view path) = 0;
  // Flushes a directory's entries to the disk (fsync of the directory).
  virtual DosError flush_directory(std::string_view path) = 0;

  // --- Replacing a file whole ------------------------------------------------
  // Begins the replacement of the file `path`, whose name is mapped here, once:
  // an open handle, for writing, on a new file in that directory that no name
  // shows until commit_replacement puts it in place; closing the handle before
  // that discards it. Temporaries that replacements cut short by a kill left in
  // that directory are removed on the way, those still being written are not.
  // `existing` gets the facts of what the name holds now, if anything. 3 when
  // the directory is missing, 4 when no handle is left, 82 when nothing can be
  // made there.
  virtual DosError begin_replacement(std::string_view path, Handle& out,
                                     std::optional<FileInfo>& existing) = 0;
  // Puts the file in place under its name (replacing a file or a symlink there,
  // never following it), flushes the directory to the disk and closes the
  // handle, whatever the answer. 5 when the name now holds a directory or a
  // read-only file; the file's data should be flushed before.
  virtual DosError commit_replacement(Handle h) = 0;

  // --- Searches -----------------------------------------------------------
  // Functions 4Eh and 4Fh. With wildcards in the last component, every host
  // entry whose upper-cased name is a valid 8.3 name and matches, in byte order
  // of the host name; without, at most the one file the mapping gives.
  // `attributes` as DOS: 0 finds ordinary files (read-only included); the
  // hidden, system and directory bits widen the search. 18 when no (more)
  // match, 3 when the directory does not exist.
  virtual DosError find_first(std::string_view spec, std::uint8_t attributes,
                              FindRecord& record) = 0;
  virtual DosError find_next(FindRecord& record) = 0;

  // --- Processes ----------------------------------------------------------
  // Function 4Bh, subfunction 0: run the program at `path` with `tail` as its
  // single argument and wait for it. The child gets the environment below, the
  // drive state, the current directory of the current drive as its working
  // directory, break and quit ignored and termination and hang-up held back
  // (so that it runs to its end). 2 when no executable is there, 8 when memory
  // is short, 5 otherwise.
  virtual DosError execute(std::string_view path, std::string_view tail) = 0;
  // The environment block, "NAME=value" entries in order.
  virtual const std::vector<std::string>& environment() = 0;
  virtual void set_environment_variable(std::string_view name, std::string_view value) = 0;
  // Host path of the running executable's directory (for the boot COMSPEC).
  virtual std::string executable_directory() = 0;

  // --- Break checking -------------------------------------------------------
  // Off ignores the break and quit signals (Ctrl-C, Ctrl-\); on restores the
  // dispositions found at start.
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;

  // --- Stop signals -----------------------------------------------------------
  // Holds termination (SIGTERM) and hang-up (SIGHUP) back from now on, so that
  // they reach the process only where it asks for them; children get them
  // held back too.
  virtual void hold_stop_signals() = 0;
  // Whether a held-back termination or hang-up has arrived and waits. A key
  // wait (wait_key) ends when one arrives.
  virtual bool stop_requested() = 0;

  // --- Directory lock ---------------------------------------------------------
  // Waits for an exclusive lock on the host directory `path` maps to, so that
  // one run at a time works in it. Every spelling of one directory shares the
  // lock; the kernel drops it with the last process holding it, and the
  // children started by execute hold it too. 0 once held; 1 when the file
  // system cannot lock; 33 when a stop was requested before the lock came
  // free; 3 or 5 when the directory cannot be opened. At most one process
  // waits for a directory: 32 at once, without waiting, when the lock is held
  // and another already waits for it. Holding one lock already, it is
  // released first.
  virtual DosError lock_directory(std::string_view path) = 0;
  // The process that holds the lock on the directory `path` maps to, where
  // the host tells; 0 otherwise.
  virtual int directory_lock_holder(std::string_view path) = 0;
  // Releases the lock, if one is held.
  virtual void unlock_directory() = 0;
};

}  // namespace jorlu
