// LinuxHost: open files, by their handles.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

namespace jorlu {

namespace {

// Turns the seam's calls on open files into Linux system calls. Paths come in through the opening
// calls and linking; the rest work on the descriptor number alone, so the kernel keeps the file
// position. A failed call comes back as an error holding errno, the call and its subject. Reading
// standard input, or writing straight to standard output or error, first flushes the line buffer
// shared with the console, which keeps the output in order.
constexpr int kStandardInput = 0, kStandardOutput = 1, kStandardError = 2;

int access_flags(OpenAccess access) {
  switch (access) {
    case OpenAccess::kRead:
      return O_RDONLY;
    case OpenAccess::kWrite:
      return O_WRONLY;
    case OpenAccess::kReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

}  // namespace

HostResult<int> LinuxHost::open(const std::string& path, OpenOptions options) {
  int flags = access_flags(options.access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // With O_EXCL an existing name fails with EEXIST, even a dangling symlink, so success means this
  // call made the file.
  if (options.create_new) flags |= O_CREAT | O_EXCL;
  if (options.no_follow) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return on_linux::failed(HostCall::kOpen, path);
  // Not blocking was for the open alone (a pipe without a writer).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The file has no name and vanishes with its last descriptor unless link() gives it one; leaving
// out O_EXCL is what permits that.
HostResult<int> LinuxHost::open_unnamed(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return on_linux::failed(HostCall::kOpen, directory);
  return fd;
}

// Zero means end of file, unless `count` was zero; a pipe or terminal may give fewer bytes than
// asked for.
HostResult<std::size_t> LinuxHost::read(int handle, void* buffer, std::size_t count) {
  // A prompt waiting for its line end is seen before the answer is awaited.
  if (handle == kStandardInput) standard_out_.flush();
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return on_linux::failed(HostCall::kRead, handle);
  return static_cast<std::size_t>(n);
}

// May write fewer bytes than `count`; the result tells the caller where to go on.
HostResult<std::size_t> LinuxHost::write(int handle, const void* data, std::size_t count) {
  // A standard handle written as a file keeps its place after the lines before it.
  if (handle == kStandardOutput || handle == kStandardError) standard_out_.flush();
  ssize_t n;
  do {
    n = ::write(handle, data, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return on_linux::failed(HostCall::kWrite, handle);
  return static_cast<std::size_t>(n);
}

HostStatus LinuxHost::close(int handle) {
  // Interrupted, the descriptor is gone all the same: trying again could
  // close one another thread has just been given.
  if (::close(handle) != 0 && errno != EINTR) return on_linux::failed(HostCall::kClose, handle);
  return {};
}

HostResult<std::uint64_t> LinuxHost::seek(int handle, std::uint64_t position) {
  off_t at = ::lseek(handle, static_cast<off_t>(position), SEEK_SET);
  if (at < 0) return on_linux::failed(HostCall::kSeek, handle);
  return static_cast<std::uint64_t>(at);
}

HostResult<std::uint64_t> LinuxHost::position(int handle) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return on_linux::failed(HostCall::kSeek, handle);
  return static_cast<std::uint64_t>(at);
}

HostStatus LinuxHost::truncate(int handle, std::uint64_t size) {
  if (::ftruncate(handle, static_cast<off_t>(size)) != 0)
    return on_linux::failed(HostCall::kTruncate, handle);
  return {};
}

HostStatus LinuxHost::sync(int handle) {
  if (::fsync(handle) != 0) return on_linux::failed(HostCall::kSync, handle);
  return {};
}

HostStatus LinuxHost::set_modification_time(int handle, std::int64_t mtime_ns) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
  // Division rounds toward zero, but tv_nsec must lie in 0 to 999999999. For -1500000000 it gives
  // -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    --times[1].tv_sec;
  }
  if (::futimens(handle, times) != 0) return on_linux::failed(HostCall::kSetTime, handle);
  return {};
}

HostResult<HostStat> LinuxHost::fstat(int handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return on_linux::failed(HostCall::kHandleFacts, handle);
  return on_linux::host_stat_of(info);
}

// Finds the next stretch of data at or after `from`, as start and end. With size 10000 and data
// only in 4096 to 8192, `from` 0 gives {4096, 8192} and `from` 8192 gives {10000, 10000}: an empty
// stretch at the end means no more data. The seeks move the handle's position, so seek again
// before reading.
HostResult<DataStretch> LinuxHost::next_data(int handle, std::uint64_t from) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return on_linux::failed(HostCall::kHandleFacts, handle);
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (from >= size) return DataStretch{size, size};
  off_t data = ::lseek(handle, static_cast<off_t>(from), SEEK_DATA);
  if (data < 0) {
    if (errno == ENXIO) return DataStretch{size, size};  // only a hole follows
    // A file system that knows no holes: data throughout.
    if (errno == EINVAL || errno == EOPNOTSUPP) return DataStretch{from, size};
    return on_linux::failed(HostCall::kSeek, handle);
  }
  off_t hole = ::lseek(handle, data, SEEK_HOLE);
  if (hole < 0) return on_linux::failed(HostCall::kSeek, handle);
  // The file may have grown since fstat; both ends stay within the size read then.
  return DataStretch{std::min(static_cast<std::uint64_t>(data), size),
                     std::min(static_cast<std::uint64_t>(hole), size)};
}

HostStatus LinuxHost::lock(int handle, bool wait) {
  // Without waiting, a lock held elsewhere fails at once with EWOULDBLOCK.
  int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
  int result;
  do {
    result = ::flock(handle, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return on_linux::failed(HostCall::kLock, handle);
  return {};
}

HostStatus LinuxHost::link(int handle, const std::string& path) {
  // A handle that is not open names no file to link.
  if (::fcntl(handle, F_GETFD) < 0) return on_linux::failed(HostCall::kLink, handle);
  std::string self = "/proc/self/fd/" + std::to_string(handle);
  // The /proc entry is a symlink, so it must be followed to link the file itself. An existing
  // `path` is not replaced: EEXIST.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  HostError error = on_linux::failed(HostCall::kLink, path);
  // ENOENT may mean no /proc or a missing directory in `path`, so the first error is kept in case
  // the second attempt fails too.
  if (error.number != ENOENT) return error;
  // Without /proc: the same by the descriptor itself, where the caller may.
  if (::linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno == EEXIST) return on_linux::failed(HostCall::kLink, path);
  return error;
}

}  // namespace jorlu
