// HostSystem: replacing a file whole. The new file is written without a name
// (O_TMPFILE) under an exclusive lock taken before anything else, and only
// linked into place once its data and time are on the disk. Where it must
// replace an existing file it takes one of a few fixed slot names for a moment
// and is renamed over it. A slot file whose lock can be had belongs to a copy
// that was killed: the next replacement in that directory removes it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"

namespace jorlu {

std::string replacement_slot(int index) {
  return ".~" + std::to_string(index) + ".tmp";
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `directory` is the very file open as `fd`.
bool names_file(int directory, const std::string& name, int fd) {
  struct stat at_name, open;
  return ::fstatat(directory, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && same_file(at_name, open);
}

// Removes the slot files whose writers are gone. A live writer holds its lock
// from before the file has a name until the name is gone again, so a lock
// that can be had means nobody writes that file; and while it is held, nobody
// else can remove that name, so the name checked is the name removed.
void remove_abandoned(int directory) {
  for (int i = 0; i < kReplacementSlots; ++i) {
    std::string slot = replacement_slot(i);
    int fd = ::openat(directory, slot.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        names_file(directory, slot, fd))
      ::unlinkat(directory, slot.c_str(), 0);
    ::close(fd);
  }
}

// Gives the unnamed file open as `fd` the name `name` in `directory`; the
// errno, 0 on success (EEXIST when the name is taken).
int link_unnamed(int fd, int directory, const std::string& name) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int error_number = errno;
  if (error_number != ENOENT) return error_number;
  // Without /proc: the same by the descriptor itself, where the caller may.
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : error_number;
}

// A named file, locked at once, where the file system makes no unnamed ones.
// Between its creation and its lock, another replacement may take it for
// abandoned and remove it; the commit then finds it gone and fails.
int create_slot(int directory, std::string& slot) {
  for (int i = 0; i < kReplacementSlots; ++i) {
    slot = replacement_slot(i);
    int fd = ::openat(directory, slot.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = ENOSPC;  // every slot in use: no directory entry to be had
  return -1;
}

// What may not be replaced: a directory, a read-only file.
DosError refused_target(int directory, const std::string& name) {
  struct stat info;
  if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return dos::kOk;
  if (S_ISDIR(info.st_mode)) return dos::kAccessDenied;
  if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR)) return dos::kAccessDenied;
  return dos::kOk;
}

// Puts the file in place; the DOS answer.
DosError put_in_place(const Replacement& r, int fd) {
  if (DosError error = refused_target(r.directory, r.name)) return error;
  if (r.slot.empty()) {
    int error_number = link_unnamed(fd, r.directory, r.name);
    if (error_number == 0) return dos::kOk;
    if (error_number != EEXIST) return dos_error_of(error_number);
    // The name is taken: through a slot name, renamed over it in one step.
    for (int i = 0; i < kReplacementSlots; ++i) {
      std::string slot = replacement_slot(i);
      error_number = link_unnamed(fd, r.directory, slot);
      if (error_number == EEXIST) continue;
      if (error_number != 0) return dos_error_of(error_number);
      if (::renameat(r.directory, slot.c_str(), r.directory, r.name.c_str()) == 0) return dos::kOk;
      error_number = errno;
      ::unlinkat(r.directory, slot.c_str(), 0);
      return dos_error_of(error_number);
    }
    return dos::kCannotMake;
  }
  // Taken for abandoned and removed (or replaced by another's) since it was made.
  if (!names_file(r.directory, r.slot, fd)) return dos::kCannotMake;
  if (::renameat(r.directory, r.slot.c_str(), r.directory, r.name.c_str()) != 0)
    return dos_error_of(errno);
  return dos::kOk;
}

}  // namespace

void discard_replacement(const Replacement& r, int fd) {
  // The slot name goes only while it is still this file's (the lock is held).
  if (!r.slot.empty() && names_file(r.directory, r.slot, fd))
    ::unlinkat(r.directory, r.slot.c_str(), 0);
  ::close(r.directory);
}

DosError HostSystem::begin_replacement(std::string_view path, Handle& out,
                                       std::optional<FileInfo>& existing) {
  existing.reset();
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  if (name.components.empty()) return dos::kAccessDenied;  // a drive's root
  Replacement r;
  r.name = name.components.back();
  std::string directory = host_parent(name.path);
  r.directory = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (r.directory < 0) return dos_error_of_directory_open(errno);

  // A symlink at the name counts as nothing there: it is replaced, not followed.
  struct stat info;
  if (::fstatat(r.directory, r.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(info.st_mode)) {
    existing = file_facts(info);
    existing->host_path = name.path;
  }

  remove_abandoned(r.directory);
  int fd = ::openat(r.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::flock(fd, LOCK_EX);
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    fd = create_slot(r.directory, r.slot);
  }
  if (fd < 0) {
    DosError error = dos_error_of(errno);
    ::close(r.directory);
    return error;
  }
  state_->replacements[fd] = std::move(r);
  out = fd;
  return dos::kOk;
}

DosError HostSystem::commit_replacement(Handle h) {
  auto found = state_->replacements.find(h);
  if (found == state_->replacements.end()) return dos::kInvalidHandle;
  Replacement r = std::move(found->second);
  state_->replacements.erase(found);
  DosError error = put_in_place(r, h);
  if (error == dos::kOk && ::fsync(r.directory) != 0) error = dos_error_of_directory_flush(errno);
  discard_replacement(r, h);  // after a commit, the slot name is no longer this file's
  ::close(h);
  return error;
}

}  // namespace jorlu
