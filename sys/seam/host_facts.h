// The values host calls take and give beside bytes: what a file is, how to
// open one, where its data lies, what changed in a watched directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorlu {

// What an entry is on the host; a symlink only where it is not followed.
enum class HostKind { kRegular, kDirectory, kSymlink, kOther };

// A file's facts as the host keeps them (stat).
struct HostStat {
  HostKind kind = HostKind::kRegular;
  bool owner_writable = true;  // the owner's write bit
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970
  std::int64_t ctime_ns = 0;  // change time, likewise
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;  // the owning user's number
  std::uint32_t group = 0;  // the owning group's number
  // The permission bits with set-user, set-group and sticky (07777): who
  // besides the owner may change the file, or a directory's names.
  std::uint32_t mode = 0644;
  std::uint64_t links = 1;  // 0 for an open file whose last name was removed
};

enum class OpenAccess { kRead, kWrite, kReadWrite };

struct OpenOptions {
  OpenAccess access = OpenAccess::kRead;
  // Makes the file, which must not exist yet (mode 0666 less the umask).
  bool create_new = false;
  // A symlink at the last component is refused (ELOOP) instead of followed.
  bool no_follow = false;
};

// One stretch of data in a file, [start, end); start == end == the size when
// no data follows.
struct DataStretch {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The room left on a file system for the caller (statvfs): bytes and files
// it may still take, and the block its data is counted in.
struct FreeSpace {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::uint64_t block_size = 4096;
};

// A change seen in a watched directory.
struct Notice {
  enum class Kind {
    kMade,     // `name` was made or moved in
    kRemoved,  // `name` was removed or moved out
    kLost,     // notices were lost, or the directory itself went: know nothing
  };
  Kind kind = Kind::kLost;
  std::string name;
};

// A process that holds one of a directory's lock marks: the lock itself, or
// the place of the one run waiting for it.
struct LockHolder {
  int pid = 0;                        // 0: nobody holds it, or the host cannot tell
  std::optional<std::uint32_t> user;  // the holder's user, where the host tells
  std::int64_t held_ms = -1;          // how long it has held it, -1 where unknown
};

// A mark in the directory that a run does not obey: it belongs to a user who
// may not write the directory, or its mode lets such users hold it.
struct SetAsideMark {
  std::string path;  // its host path
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;
  bool owner_may_write = false;  // false: its owner may not write the directory
  LockHolder holder;
};

// Who holds a directory's lock, who waits for it, and the marks set aside.
struct LockHolders {
  LockHolder lock;
  LockHolder waiting;
  std::vector<SetAsideMark> set_aside;
};

}  // namespace jorlu
