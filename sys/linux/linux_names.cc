// LinuxHost: names and what they name, and the entries of a directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

namespace jorlu {

namespace on_linux {

namespace {

// Answers questions about host paths, and changes names, through single system calls on the path
// as spelled. A failing call is passed to on_linux::failed with its HostCall and the path it
// concerned; in list, one entry's failed lookup only drops that entry. stat, lstat and list share
// host_stat_of, so the facts of a file have one form whichever way they were obtained.
std::int64_t nanoseconds(const struct timespec& time) {
  // Widened before the multiplication, so the product is 64-bit: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

HostKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return HostKind::kRegular;
  if (S_ISDIR(mode)) return HostKind::kDirectory;
  // Seen only through lstat; stat and list follow the link and report its target.
  if (S_ISLNK(mode)) return HostKind::kSymlink;
  return HostKind::kOther;
}

}  // namespace

HostStat host_stat_of(const struct stat& info) {
  HostStat out;
  out.kind = kind_of(info.st_mode);
  out.owner_writable = (info.st_mode & S_IWUSR) != 0;
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.mtime_ns = nanoseconds(info.st_mtim);
  out.ctime_ns = nanoseconds(info.st_ctim);
  out.device = info.st_dev;
  out.inode = info.st_ino;
  out.owner = info.st_uid;
  out.group = info.st_gid;
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  out.mode = info.st_mode & 07777;
  out.links = info.st_nlink;
  return out;
}

}  // namespace on_linux

HostResult<HostStat> LinuxHost::stat(const std::string& path) {
  struct stat info;
  // The leading :: reaches the system call, which the method's own name would otherwise hide.
  if (::stat(path.c_str(), &info) != 0) return on_linux::failed(HostCall::kStat, path);
  return on_linux::host_stat_of(info);
}

HostResult<HostStat> LinuxHost::lstat(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return on_linux::failed(HostCall::kLinkFacts, path);
  return on_linux::host_stat_of(info);
}

HostStatus LinuxHost::may_execute(const std::string& path) {
  if (::access(path.c_str(), X_OK) != 0) return on_linux::failed(HostCall::kMayExecute, path);
  return {};
}

HostStatus LinuxHost::may_write(const std::string& path) {
  // AT_EACCESS tests the effective ids; without it the real ones would be used.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return on_linux::failed(HostCall::kMayWrite, path);
  return {};
}

// Root may take the blocks and inodes kept back for it; others may not.
HostResult<FreeSpace> LinuxHost::free_space(const std::string& path) {
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return on_linux::failed(HostCall::kFreeSpace, path);
  bool privileged = ::geteuid() == 0;
  FreeSpace out;
  // The block counts are in units of f_frsize; f_bsize stands in where that is zero.
  out.block_size = info.f_frsize ? info.f_frsize : info.f_bsize;
  // 1000 blocks of 4096 bytes give 4096000.
  out.bytes =
      static_cast<std::uint64_t>(privileged ? info.f_bfree : info.f_bavail) * out.block_size;
  out.files = privileged ? info.f_ffree : info.f_favail;
  return out;
}

HostStatus LinuxHost::unlink(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return on_linux::failed(HostCall::kUnlink, path);
  return {};
}

HostStatus LinuxHost::rename(const std::string& from, const std::string& to) {
  // The error names `from`, even when `to` is the cause.
  if (::rename(from.c_str(), to.c_str()) != 0) return on_linux::failed(HostCall::kRename, from);
  return {};
}

HostStatus LinuxHost::sync_directory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return on_linux::failed(HostCall::kOpen, path);
  HostStatus status;
  // The status is made before the close, which may change errno.
  if (::fsync(fd) != 0) status = on_linux::failed(HostCall::kSync, path);
  ::close(fd);
  return status;
}

HostResult<std::string> LinuxHost::real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result, so it is copied and freed here.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return on_linux::failed(HostCall::kRealPath, path);
  std::string out(resolved);
  std::free(resolved);
  return out;
}

HostStatus LinuxHost::list(
    const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
    const std::function<void(std::string_view name, const HostStat&)>& found) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return on_linux::failed(HostCall::kList, directory);
  // Lookups go through this descriptor, so they stay in the opened directory even if its path is
  // renamed. It belongs to `dir` and closedir ends it.
  int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    // Points into the dirent, which the next readdir may overwrite: a callback that keeps the name
    // must copy it.
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !wanted(name)) continue;
    struct stat info;
    // Gone since it was read, or a symlink that leads nowhere: no entry.
    if (::fstatat(dir_fd, entry->d_name, &info, 0) != 0) continue;
    found(name, on_linux::host_stat_of(info));
  }
  ::closedir(dir);
  return {};
}

}  // namespace jorlu
