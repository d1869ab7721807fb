// HostSystem: file handles, file facts, deletion and renaming.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"

namespace jorlu {

namespace {

// Only ordinary files are files to DOS: a directory is refused as DOS refuses
// it, sockets, pipes and devices are not there at all. A read-only file is
// refused for writing to every user, root included, as DOS refuses it.
DosError ordinary_or_refuse(int fd, bool writing) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return dos_error_of(errno);
  if (S_ISREG(info.st_mode))
    return writing && !(info.st_mode & S_IWUSR) ? dos::kAccessDenied : dos::kOk;
  return S_ISDIR(info.st_mode) ? dos::kAccessDenied : dos::kFileNotFound;
}

// Opens `path` without ever blocking on a pipe or taking a terminal, and keeps
// only an ordinary file. Whatever writes never goes through a symlink at the
// last component: such a name is refused as access denied is.
DosError open_ordinary(const std::string& path, int flags, unsigned mode, Handle& out) {
  bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (writing) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return dos_error_of_open(errno, writing, directory_there_for(path));
  // A file made by this very open is the caller's own, whatever its mode.
  if (DosError error = ordinary_or_refuse(fd, writing && !(flags & O_EXCL))) {
    ::close(fd);
    return error;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out = fd;
  return dos::kOk;
}

// Gives the name `path` (host path `host_path`) a file of its own in place of
// the one it shares with other names: a new file, holding the same bytes when
// `keep_data`, replaces it as copy replaces a file, and the other names keep
// the old one untouched.
DosError give_name_its_own_file(HostSystem& host, std::string_view path,
                                const std::string& host_path, bool keep_data) {
  Handle own = -1;
  std::optional<FileInfo> existing;
  if (DosError error = host.begin_replacement(path, own, existing)) return error;
  if (keep_data) {
    int old = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) {
      DosError error = dos_error_of_open(errno, /*writing=*/false, directory_there_for(host_path));
      host.close(own);
      return error;
    }
    DosError error = dos::kOk;
    char block[65536];
    for (;;) {
      ssize_t n = ::read(old, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = dos_error_of(errno);
      if (n <= 0) break;
      std::size_t count = static_cast<std::size_t>(n), written = 0;
      error = host.write(own, block, count, written);
      if (error == dos::kOk && written != count) error = dos::kCannotMake;  // no room for it
      if (error != dos::kOk) break;
    }
    ::close(old);
    if (error != dos::kOk) {
      host.close(own);
      return error;
    }
  }
  return host.commit_replacement(own);
}

// Opens `host_path` for writing, never in place where the file has other
// names too (hard links): the name is given a file of its own first. Linked
// again at once, it is refused as a symlink is.
DosError open_own_file(HostSystem& host, std::string_view path, const std::string& host_path,
                       int flags, bool keep_data, Handle& out) {
  for (int tries = 0;; ++tries) {
    if (DosError error = open_ordinary(host_path, flags, 0, out)) return error;
    struct stat info;
    if (::fstat(out, &info) == 0 && info.st_nlink <= 1) return dos::kOk;
    ::close(out);
    if (tries == 1) return dos::kAccessDenied;
    if (DosError error = give_name_its_own_file(host, path, host_path, keep_data)) return error;
  }
}

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileInfo file_facts(const struct stat& info) {
  FileInfo out;
  out.is_directory = S_ISDIR(info.st_mode);
  out.is_regular = S_ISREG(info.st_mode);
  if (out.is_directory) out.attributes |= attr::kDirectory;
  if (out.is_regular && !(info.st_mode & S_IWUSR)) out.attributes |= attr::kReadOnly;
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.mtime_ns = nanoseconds(info.st_mtim);
  out.ctime_ns = nanoseconds(info.st_ctim);
  out.device = info.st_dev;
  out.inode = info.st_ino;
  out.owner = info.st_uid;
  out.links = info.st_nlink;
  return out;
}

DosError HostSystem::open_file(std::string_view path, Access access, Handle& out) {
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  if (access == Access::kRead) return open_ordinary(name.path, O_RDONLY, 0, out);
  return open_own_file(*this, path, name.path, access == Access::kWrite ? O_WRONLY : O_RDWR,
                       /*keep_data=*/true, out);
}

DosError HostSystem::create_file(std::string_view path, Handle& out) {
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  // A directory or a symlink of that name is refused before anything else.
  if (::lstat(name.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode) ? dos::kAccessDenied : dos::kCannotMake;
  // An existing file is checked before it is emptied; a missing one is made
  // new, so that no other open can slip in between.
  for (int tries = 0; tries < 2; ++tries) {
    DosError error = open_own_file(*this, path, name.path, O_RDWR, /*keep_data=*/false, out);
    if (error == dos::kOk) {
      if (::ftruncate(out, 0) == 0) return dos::kOk;
      error = dos_error_of(errno);
      ::close(out);
      return error;
    }
    if (error != dos::kFileNotFound) return error;
    error = open_ordinary(name.path, O_RDWR | O_CREAT | O_EXCL, 0666, out);
    if (error != dos::kFileExists) return error;
  }
  return dos::kAccessDenied;
}
DosError HostSystem::read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) {
  count_read = 0;
  // A prompt waiting for its line end is seen before the answer is awaited.
  if (h == kStdIn) state_->standard_out.flush();
  ssize_t n;
  do {
    n = ::read(h, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return dos_error_of(errno);
  count_read = static_cast<std::size_t>(n);
  return dos::kOk;
}

DosError HostSystem::write(Handle h, const void* data, std::size_t count,
                           std::size_t& count_written) {
  count_written = 0;
  // A standard handle written as a file keeps its place after the lines before it.
  if (h == kStdOut || h == kStdErr) state_->standard_out.flush();
  if (count == 0) {
    // DOS cuts the file at the current position on a write of nothing.
    off_t position = ::lseek(h, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(h, position) != 0) return dos_error_of(errno);
    return dos::kOk;
  }
  const char* bytes = static_cast<const char*>(data);
  while (count_written < count) {
    ssize_t n = ::write(h, bytes + count_written, count - count_written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dos_error_of_write(errno);
    if (n == 0) break;
    count_written += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

DosError HostSystem::close(Handle h) {
  // A replacement closed before it was put in place is discarded.
  if (auto found = state_->replacements.find(h); found != state_->replacements.end()) {
    discard_replacement(found->second, h);
    state_->replacements.erase(found);
  }
  if (::close(h) != 0) return dos_error_of_close(errno);
  return dos::kOk;
}

DosError HostSystem::flush_file(Handle h) {
  if (::fsync(h) != 0) return dos_error_of_flush(errno);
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
  if (::futimens(h, times) != 0) return dos_error_of(errno);
  return dos::kOk;
}

DosError HostSystem::seek(Handle h, std::uint64_t position) {
  if (::lseek(h, static_cast<off_t>(position), SEEK_SET) < 0) return dos_error_of(errno);
  return dos::kOk;
}

DosError HostSystem::next_data(Handle h, std::uint64_t from, std::uint64_t& start,
                               std::uint64_t& end) {
  struct stat info;
  if (::fstat(h, &info) != 0) return dos_error_of(errno);
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  start = end = size;
  if (from >= size) return dos::kOk;
  off_t data = ::lseek(h, static_cast<off_t>(from), SEEK_DATA);
  if (data < 0) {
    int error_number = errno;
    switch (data_search_of(error_number)) {
      case DataSearch::kNoMoreData:
        return dos::kOk;
      case DataSearch::kAllData:
        start = from;
        return dos::kOk;
      case DataSearch::kFailed:
        return dos_error_of(error_number);
    }
  }
  off_t hole = ::lseek(h, data, SEEK_HOLE);
  if (hole < 0) return dos_error_of(errno);
  start = std::min(static_cast<std::uint64_t>(data), size);
  end = std::min(static_cast<std::uint64_t>(hole), size);
  return dos::kOk;
}

DosError HostSystem::handle_info(Handle h, FileInfo& out) {
  struct stat info;
  if (::fstat(h, &info) != 0) return dos_error_of(errno);
  out = file_facts(info);
  return dos::kOk;
}

DosError HostSystem::file_info(std::string_view path, FileInfo& out) {
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::stat(name.path.c_str(), &info) != 0)
    return dos_error_of_lookup(errno, directory_there_for(name.path));
  out = file_facts(info);
  if (!name.components.empty() && name.components.back()[0] == '.') out.attributes |= attr::kHidden;
  out.host_path = std::move(name.path);
  return dos::kOk;
}

DosError HostSystem::delete_file(std::string_view path) {
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::lstat(name.path.c_str(), &info) != 0)
    return dos_error_of_lookup(errno, directory_there_for(name.path));
  if (S_ISLNK(info.st_mode) && ::stat(name.path.c_str(), &info) != 0) {
    // A dangling link is still an entry that can go.
    info.st_mode = S_IFREG | S_IWUSR;
  }
  if (S_ISDIR(info.st_mode)) return dos::kAccessDenied;
  if (!S_ISREG(info.st_mode)) return dos::kFileNotFound;
  // A read-only file is refused, as DOS refuses it, though Linux would allow it.
  if (!(info.st_mode & S_IWUSR)) return dos::kAccessDenied;
  if (::unlink(name.path.c_str()) != 0)
    return dos_error_of_lookup(errno, directory_there_for(name.path));
  return dos::kOk;
}

DosError HostSystem::flush_directory(std::string_view path) {
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  int fd = ::open(name.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dos_error_of_directory_open(errno);
  int result = ::fsync(fd);
  int error_number = errno;
  ::close(fd);
  if (result != 0) return dos_error_of_directory_flush(error_number);
  return dos::kOk;
}

}  // namespace jorlu
