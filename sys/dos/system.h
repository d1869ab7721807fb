// The DOS services: everything the program and the interpreter ask of the
// operating system, in DOS terms, made once out of the host's calls (the
// seam, sys/seam/host.h) for whatever host runs them.
//
// Names given to it are DOS paths: an optional drive ("D:"), components
// separated by '\' or '/', relative to the drive's current directory unless
// they start with a separator. Every component is mapped onto the host
// directory case-insensitively (exact spelling first, else the first entry in
// byte order whose upper-cased name equals the upper-cased component, else the
// caller's spelling). Nothing is shortened. Answers are DOS error codes; the
// host's error numbers become them in one place (errno_to_dos.h), and an
// answer made of a host failure keeps it, naming the host path of the file
// (for a call on a handle, the path the handle was opened on; for a
// replacement, the name it is to take).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sys/dos/dos_error.h"
#include "sys/dos/drive_table.h"
#include "sys/dos/found_list.h"
#include "sys/dos/name_mapping.h"
#include "sys/dos/replacement.h"
#include "sys/seam/host.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// A file handle. 0, 1 and 2 (kStdIn, kStdOut, kStdErr) are standard input,
// output and error.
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
  // The services' own bookkeeping between find_first and find_next.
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
  std::uint32_t owner = 0;  // the owning user's number
  // The names the file has: 0 for an open file whose last name was removed.
  std::uint64_t links = 1;
  std::string host_path;  // where the name maps to on the host
};

// What a name's last component is on the host, the symlink itself when it is
// one.
enum class EntryKind { kOrdinary, kDirectory, kSymlink, kOther };

// How a run uses what a name leads to, for who else may change it.
enum class PlaceUse {
  kDirectory,    // a directory it works in
  kFile,         // a file it reads
  kDestination,  // what a copy writes into: the directory, or where the name is
                 // no directory, the one that holds it
};

// A place on the way to a name that a user other than root could change.
struct OpenToOthers {
  enum class Why {
    kOwner,         // it belongs to another user
    kWritable,      // its group or others may write it
    kNotAsSpelled,  // the name below it, where others may make names, is found
                    // without regard to case: a name they make could be found instead
    kMadeByOthers,  // the name below it is not there, and others may make it
    kUnresolved,    // a symlink whose target cannot be followed
  };
  Why why = Why::kOwner;
  std::string host_path;  // the directory, symlink or file at fault
  HostStat facts;         // its owner, group and mode
};

class System {
 public:
  // The drive table from the drive state a parent handed down, else from
  // DOSDRIVES and the working directory; the environment as the host was
  // started with it.
  System(Host& host, Terminal& terminal);
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  Host& host() { return host_; }
  Terminal& terminal() { return terminal_; }

  // The malformed DOSDRIVES entries, for the program to report once.
  const std::vector<std::string>& drive_table_problems() const { return problems_; }

  // --- Drives and directories --------------------------------------------
  // The current drive, 'A' to 'Z' (function 19h).
  char current_drive() const { return drives_.current; }
  // The current directory of `drive` (0 for the current drive) as DOS
  // reports it: below the drive's host directory, upper-cased, '\' between
  // components, no leading or trailing '\' (empty at the root). 15 when the
  // drive does not exist (function 47h).
  DosError current_directory(char drive, std::string& out) const;
  // Function 3Bh: the path exactly as given becomes the current directory of
  // the drive it names (or the current drive); the current drive never
  // changes. 3 when it is no directory, 5 when it cannot be searched.
  DosError set_current_directory(std::string_view path);
  // The DOS path (with drive letter, '/' kept as the host's separator) of a
  // host path, using the drive whose host directory is the longest prefix.
  std::string dos_path_of(std::string_view host_path) const;
  // The drive table with every drive's current directory, and putting a
  // saved one back: for a look ahead that takes a run's course through its
  // directories and leaves everything as it was.
  const DriveTable& drive_table() const { return drives_; }
  void set_drive_table(const DriveTable& table) { drives_ = table; }

  // --- Who may change a name ------------------------------------------------
  // The first place, from the host root down to what `path` maps to as `use`
  // takes it, that a user other than root could change, so that what the name
  // leads to could change under a run: nothing when root alone can change
  // every directory on the way (owned by root, writable by no one else; one
  // with the sticky bit only where the name below it is root's and found as
  // spelled), every symlink on the way with its target, and what the run
  // uses (that directory, or the file and its directory). Nothing either for
  // a name that maps nowhere: the run uses nothing there.
  std::optional<OpenToOthers> open_to_others(std::string_view path, PlaceUse use);

  // --- Files --------------------------------------------------------------
  // Function 3Dh: open an existing ordinary file.
  DosError open_file(std::string_view path, Access access, Handle& out);
  // Function 3Ch: create a file with normal attributes, emptying an existing
  // one; opened for reading and writing.
  DosError create_file(std::string_view path, Handle& out);
  // Function 5Bh: create a file that must not exist yet (80 when it does);
  // opened for reading and writing.
  DosError create_new_file(std::string_view path, Handle& out);
  // Function 3Fh. `count_read` 0 at the end of the file.
  DosError read(Handle h, void* buffer, std::size_t count, std::size_t& count_read);
  // Function 40h. A short count means the disk is full. A write of 0 bytes
  // cuts the file at the current position, as DOS does.
  DosError write(Handle h, const void* data, std::size_t count, std::size_t& count_written);
  // Function 3Eh. A replacement closed before its commit is discarded.
  DosError close(Handle h);
  // Flushes the file to the disk.
  DosError flush_file(Handle h);
  // Sets the modification time of an open file.
  DosError set_file_time(Handle h, std::int64_t mtime_ns);
  // Function 42h from the start of the file.
  DosError seek(Handle h, std::uint64_t position);
  // The first stretch of data at or after `from` in an open file, [start, end):
  // what lies between stretches is a hole that reads as zeros and takes no
  // room on the disk. start == end == the size when no data follows.
  DosError next_data(Handle h, std::uint64_t from, std::uint64_t& start, std::uint64_t& end);
  // Facts about an open file (host_path empty).
  DosError handle_info(Handle h, FileInfo& out);
  // Facts about the file or directory a name maps to (2 or 3 when missing).
  DosError file_info(std::string_view path, FileInfo& out);
  // The same, but the last component only as spelled: where the directory
  // holds it in another case only, 2. Costs no search of that directory.
  DosError file_info_as_spelled(std::string_view path, FileInfo& out);
  // What the last component of a name is, a symlink there not followed (the
  // directories on the way are). 2 or 3 when missing.
  DosError entry_kind(std::string_view path, EntryKind& out);
  // Function 41h: delete an ordinary file. 5 for a read-only one.
  DosError delete_file(std::string_view path);
  // Flushes a directory's entries to the disk.
  DosError flush_directory(std::string_view path);
  // Whether this process may make and remove files in `directory` (its
  // permissions with the effective ids, a read-only mount), asked of the host
  // without making anything.
  DosError may_make_files_in(std::string_view directory);

  // --- Replacing a file whole ----------------------------------------------
  // Begins the replacement of the file `path`, whose name is mapped here, once:
  // an open handle, for writing, on a new file in that directory that no name
  // shows until commit_replacement puts it in place; closing the handle before
  // that discards it. Temporaries that replacements cut short by a kill left in
  // that directory are removed on the way, those still being written are not.
  // `existing` gets the facts of what the name holds now, if anything. 3 when
  // the directory is missing, 4 when no handle is left, 82 when nothing can be
  // made there.
  DosError begin_replacement(std::string_view path, Handle& out, std::optional<FileInfo>& existing);
  // Puts the file in place under its name (replacing a file or a symlink there,
  // never following it), flushes the directory to the disk and closes the
  // handle, whatever the answer. 5 when the name now holds a directory or a
  // read-only file; the file's data should be flushed before.
  DosError commit_replacement(Handle h);

  // --- Searches -----------------------------------------------------------
  // Functions 4Eh and 4Fh. With wildcards in the last component, every host
  // entry whose upper-cased name is a valid 8.3 name and matches, in byte order
  // of the host name; without, at most the one file the mapping gives.
  // `attributes` as DOS: 0 finds ordinary files (read-only included); the
  // hidden, system and directory bits widen the search. 18 when no (more)
  // match, 3 when the directory does not exist.
  DosError find_first(std::string_view spec, std::uint8_t attributes, FindRecord& record);
  DosError find_next(FindRecord& record);

  // --- Processes ----------------------------------------------------------
  // Function 4Bh, subfunction 0: run the program at `path` with `tail` as its
  // single argument and wait for it. The child gets the environment below, the
  // drive state, and the current directory of the current drive as its
  // working directory. 2 when no executable is there, 8 when memory is short,
  // 5 otherwise.
  DosError execute(std::string_view path, std::string_view tail);
  // The environment block, "NAME=value" entries in order.
  const std::vector<std::string>& environment() const { return environment_; }
  void set_environment_variable(std::string_view name, std::string_view value);
  // Takes the variable out of the block, as DOS's "SET NAME=" does.
  void remove_environment_variable(std::string_view name);

  // --- Break checking and stop signals ---------------------------------------
  // Off ignores the break and quit keys; on restores what was found at start.
  bool break_checking() { return host_.break_checking(); }
  void set_break_checking(bool on) { host_.set_break_checking(on); }
  // Holds termination and hang-up back from now on, so that they reach the
  // process only where it asks for them; children get them held back too.
  void hold_stop_signals() { host_.hold_stop_signals(); }
  // Whether a held-back termination or hang-up has arrived and waits.
  bool stop_requested() { return host_.stop_requested(); }

  // --- The user ---------------------------------------------------------------
  // Whether the program runs with the rights of root.
  bool runs_as_root() { return host_.runs_as_root(); }
  // The login name of a file owner's number; "user N" where the host knows none.
  std::string user_name(std::uint32_t user) { return host_.user_name(user); }
  // The name of a file's group number; "group N" where the host knows none.
  std::string group_name(std::uint32_t group) { return host_.group_name(group); }

  // --- Directory lock ---------------------------------------------------------
  // Takes the exclusive lock on the host directory `path` maps to, so that one
  // run at a time works in it, waiting at most `wait_ms` milliseconds; before
  // it waits, `waiting` is called once. 0 once held (also where this user may
  // not write the directory, so nothing needs guarding); 1 when the directory
  // cannot be locked; 33 when a stop was requested before the lock came free;
  // 121 when the bound passed; 3 or 5 when the directory cannot be opened; 32
  // at once, without waiting, when the lock is held and another run already
  // waits for it.
  DosError lock_directory(std::string_view path, std::int64_t wait_ms = kWaitWithoutBound,
                          const std::function<void()>& waiting = {});
  // Who holds and who waits for the lock of the directory `path` maps to, and
  // the marks there that are not obeyed; nothing where it does not map.
  LockHolders directory_lock_holder(std::string_view path);
  void unlock_directory() { host_.unlock_directory(); }

  // --- Console devices ------------------------------------------------------
  // Function 44h: whether handle 0 / 1 is the console.
  bool is_console(Handle h) { return terminal_.is_console(h); }

 private:
  // The host path a DOS name maps to, with the answer the mapping gives.
  DosError map(std::string_view name, HostPath& out) { return mapper_.map(drives_, name, out); }
  // Maps a DOS name and looks up what it names (the last component's symlink
  // followed or not): 2 or 3 when missing.
  DosError look_up(std::string_view path, bool follow_last, HostPath& name, HostStat& facts);
  // Opens a host file as DOS opens one: an ordinary file only.
  DosError open_ordinary(const std::string& host_path, OpenOptions options, Handle& out);
  DosError open_own_file(std::string_view path, const std::string& host_path, OpenAccess access,
                         bool keep_data, Handle& out);
  DosError give_name_its_own_file(std::string_view path, const std::string& host_path,
                                  bool keep_data);
  DosError put_in_place(const Replacement& r, Handle h);
  void remove_abandoned(const std::string& directory);
  void discard(const Replacement& r, Handle h);
  bool names_file(const std::string& path, Handle h);
  // The answer with its host failure naming `host_path`.
  static DosError with_host_path(DosError answer, const std::string& host_path);
  // The answer of a call on `h`, its host failure naming the path `h` was
  // opened on where the system opened it.
  DosError on_handle(DosError answer, Handle h);
  // Whether the directory that would hold `host_path` is there: asked only by
  // an answer that depends on it.
  bool directory_there(const std::string& host_path);

  Host& host_;
  Terminal& terminal_;
  DriveTable drives_;
  std::vector<std::string> problems_;
  NameMapper mapper_;
  std::vector<std::string> environment_;
  std::map<Handle, Replacement> replacements_;      // begun and neither committed nor closed
  std::unordered_map<Handle, std::string> opened_;  // the host path of each open handle
};

}  // namespace jorlu
