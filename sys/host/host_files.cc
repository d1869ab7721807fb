// HostSystem: file handles, file facts, deletion and renaming.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"

namespace jorlu {

namespace {

// ENOENT means the file itself is missing when its directory is there, and a
// directory on the way otherwise.
DosError missing_or(int error_number, const std::string& path) {
  if (error_number != ENOENT) return dos_error_from_errno(error_number);
  return dos_error_from_errno(ENOENT, missing_at(path));
}

// Only ordinary files are files to DOS: a directory is refused as DOS refuses
// it, sockets, pipes and devices are not there at all.
DosError ordinary_or_refuse(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return dos_error_from_errno(errno);
  if (S_ISREG(info.st_mode)) return dos::kOk;
  return S_ISDIR(info.st_mode) ? dos::kAccessDenied : dos::kFileNotFound;
}

// Opens `path` without ever blocking on a pipe or taking a terminal, and keeps
// only an ordinary file.
DosError open_ordinary(const std::string& path, int flags, unsigned mode, Handle& out) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO) return dos::kFileNotFound;  // a pipe without a reader
    return missing_or(errno, path);
  }
  if (DosError error = ordinary_or_refuse(fd)) {
    ::close(fd);
    return error;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out = fd;
  return dos::kOk;
}

}  // namespace

DosError HostSystem::open_file(std::string_view path, Access access, Handle& out) {
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  return open_ordinary(name.path, flags, 0, out);
}

DosError HostSystem::create_file(std::string_view path, Handle& out) {
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  // A directory of that name is refused before anything else.
  if (::stat(name.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return S_ISDIR(info.st_mode) ? dos::kAccessDenied : dos::kCannotMake;
  return open_ordinary(name.path, O_RDWR | O_CREAT | O_TRUNC, 0666, out);
}

DosError HostSystem::create_new_file(std::string_view path, unsigned mode, Handle& out) {
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  return open_ordinary(name.path, O_WRONLY | O_CREAT | O_EXCL, mode, out);
}

DosError HostSystem::read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) {
  count_read = 0;
  ssize_t n;
  do {
    n = ::read(h, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return dos_error_from_errno(errno);
  count_read = static_cast<std::size_t>(n);
  return dos::kOk;
}

DosError HostSystem::write(Handle h, const void* data, std::size_t count,
                           std::size_t& count_written) {
  count_written = 0;
  if (count == 0) {
    // DOS cuts the file at the current position on a write of nothing.
    off_t position = ::lseek(h, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(h, position) != 0) return dos_error_from_errno(errno);
    return dos::kOk;
  }
  const char* bytes = static_cast<const char*>(data);
  while (count_written < count) {
    ssize_t n = ::write(h, bytes + count_written, count - count_written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // No space left is what a short count says on DOS, not an error.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return dos::kOk;
      return dos_error_from_errno(errno);
    }
    if (n == 0) break;
    count_written += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

DosError HostSystem::close(Handle h) {
  if (::close(h) != 0 && errno != EINTR) return dos_error_from_errno(errno);
  return dos::kOk;
}

DosError HostSystem::flush_file(Handle h) {
  if (::fsync(h) != 0) {
    if (errno == ENOSPC || errno == EDQUOT) return dos::kWriteFault;
    return dos_error_from_errno(errno);
  }
  return dos::kOk;
}

DosError HostSystem::set_file_time(Handle h, std::int64_t mtime_ns) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    --times[1].tv_sec;
  }
  if (::futimens(h, times) != 0) return dos_error_from_errno(errno);
  return dos::kOk;
}

DosError HostSystem::file_info(std::string_view path, FileInfo& out) {
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::stat(name.path.c_str(), &info) != 0) return missing_or(errno, name.path);
  out = FileInfo{};
  out.is_directory = S_ISDIR(info.st_mode);
  out.is_regular = S_ISREG(info.st_mode);
  if (out.is_directory) out.attributes |= attr::kDirectory;
  if (out.is_regular && !(info.st_mode & S_IWUSR)) out.attributes |= attr::kReadOnly;
  if (!name.components.empty() && name.components.back()[0] == '.') out.attributes |= attr::kHidden;
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  out.device = info.st_dev;
  out.inode = info.st_ino;
  out.host_path = std::move(name.path);
  return dos::kOk;
}

DosError HostSystem::delete_file(std::string_view path) {
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::lstat(name.path.c_str(), &info) != 0) return missing_or(errno, name.path);
  if (S_ISLNK(info.st_mode) && ::stat(name.path.c_str(), &info) != 0) {
    // A dangling link is still an entry that can go.
    info.st_mode = S_IFREG | S_IWUSR;
  }
  if (S_ISDIR(info.st_mode)) return dos::kAccessDenied;
  if (!S_ISREG(info.st_mode)) return dos::kFileNotFound;
  // A read-only file is refused, as DOS refuses it, though Linux would allow it.
  if (!(info.st_mode & S_IWUSR)) return dos::kAccessDenied;
  if (::unlink(name.path.c_str()) != 0) return missing_or(errno, name.path);
  return dos::kOk;
}

DosError HostSystem::rename_file(std::string_view from, std::string_view to) {
  HostName source, target;
  if (DosError error = state_->mapper.map(state_->drives, from, source)) return error;
  if (DosError error = state_->mapper.map(state_->drives, to, target)) return error;
  if (source.drive != target.drive) return dos::kNotSameDevice;
  struct stat info;
  if (::stat(target.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return dos::kAccessDenied;
  if (::rename(source.path.c_str(), target.path.c_str()) != 0)
    return missing_or(errno, source.path);
  return dos::kOk;
}

DosError HostSystem::flush_directory(std::string_view path) {
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  int fd = ::open(name.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return missing_or(errno, name.path);
  int result = ::fsync(fd);
  int error_number = errno;
  ::close(fd);
  if (result != 0 && error_number != EINVAL) return dos_error_from_errno(error_number);
  return dos::kOk;
}

}  // namespace jorlu
