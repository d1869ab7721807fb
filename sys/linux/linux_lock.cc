// LinuxHost: the lock that keeps runs on one directory apart, and the place
// of the one run that waits for it.
//
// Each is a mark, an empty file in the directory itself (".jorlu-lock",
// ".jorlu-wait": dot names, which no 8.3 search lists, so no run ever takes
// one for a ticket or a file), held by a flock on it. Only a user who may
// write the directory can make one, and a mark is made 0600 (0660 where the
// directory's group may write it, and the mark has that group), so only such
// users can open one and hold it. A mark that another user could hold (its
// owner may not write the directory, or its mode lets others open it) is set
// aside: never obeyed and never removed, since only the sysop can know why it
// is there, and the next name of the row (".jorlu-lock-1", ...) is taken
// instead. Marks of users who cannot write the directory never come or go,
// so every run chooses the same name.
//
// The kernel drops a flock with the last descriptor of its file, so a killed
// run blocks nobody: the next run takes the mark it left. The lock's
// descriptor is not close-on-exec: a batch still running after its run was
// killed keeps the lock until it ends. A holder removes its mark before it
// lets go of it, and a run that gets a mark checks that the name still leads
// to it; one that got a removed mark takes the name afresh.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"
#include "sys/seam/host_path.h"

namespace jorlu {

namespace {

constexpr int kLastStandardHandle = 2;
// How many names a mark may take before the directory cannot be locked: set
// aside marks are left by a past the sysop has to look at, never made anew.
constexpr std::array<const char*, 4> kLockNames{".jorlu-lock", ".jorlu-lock-1", ".jorlu-lock-2",
                                                ".jorlu-lock-3"};
constexpr std::array<const char*, 4> kWaitNames{".jorlu-wait", ".jorlu-wait-1", ".jorlu-wait-2",
                                                ".jorlu-wait-3"};
using MarkNames = std::array<const char*, 4>;

void pause_for(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

std::int64_t monotonic_ms() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Keeps the descriptor clear of the standard handles, which a program started
// with one of them closed would otherwise hand out.
int above_standard_handles(int fd) {
  if (fd > kLastStandardHandle) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kLastStandardHandle + 1);
  int error_number = errno;
  ::close(fd);
  errno = error_number;
  return moved;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The group of a mark shares it only where that group may write the directory.
bool group_shares(const struct stat& mark, const struct stat& directory) {
  return (directory.st_mode & S_IWGRP) != 0 && mark.st_gid == directory.st_gid;
}

// Whether the mark's owner may write the directory: root, the directory's
// owner, anyone where others may write it, and a member of its group where the
// group may. A non-root user can give a file only a group of their own, and a
// file made in a set-group directory gets the directory's group from one who
// could write there, so a mark of the directory's group comes from one of its
// writers.
bool owner_may_write(const struct stat& mark, const struct stat& directory) {
  return mark.st_uid == 0 || mark.st_uid == directory.st_uid ||
         (directory.st_mode & S_IWOTH) != 0 || group_shares(mark, directory);
}

// Whether only writers of the directory can open the mark.
bool mode_keeps_others_out(const struct stat& mark, const struct stat& directory) {
  if ((directory.st_mode & S_IWOTH) != 0) return true;
  if ((mark.st_mode & S_IRWXO) != 0) return false;
  return (mark.st_mode & S_IRWXG) == 0 || group_shares(mark, directory);
}

bool obeyed(const struct stat& mark, const struct stat& directory) {
  return S_ISREG(mark.st_mode) && owner_may_write(mark, directory) &&
         mode_keeps_others_out(mark, directory);
}

// The flock holders of /proc/locks for `inode`: "1: FLOCK  ADVISORY  WRITE
// 1234 08:01:131074 0 EOF", the device's major and minor numbers in hex, the
// inode in decimal. Lines of waiters ("1: -> FLOCK ...") are not holders.
int flock_holder(const struct stat& file) {
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return 0;
  int holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks)) {
    char kind[16], mode[16];
    int pid = 0;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %15s %d %x:%x:%llu", kind, mode, &pid, &major_number,
                    &minor_number, &inode) == 6 &&
        std::strcmp(kind, "FLOCK") == 0 && std::strcmp(mode, "WRITE") == 0 && pid > 0 &&
        major_number == major(file.st_dev) && minor_number == minor(file.st_dev) &&
        inode == file.st_ino)
      holder = pid;
  }
  std::fclose(locks);
  return holder;
}

LockHolder holder_of(const struct stat& mark) {
  LockHolder holder;
  holder.pid = flock_holder(mark);
  if (holder.pid == 0) return holder;
  // The holder set the mark's time when it took it.
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t held = (static_cast<std::int64_t>(now.tv_sec) - mark.st_mtim.tv_sec) * 1000 +
                      (now.tv_nsec - mark.st_mtim.tv_nsec) / 1'000'000;
  holder.held_ms = std::max<std::int64_t>(held, 0);
  // /proc/PID belongs to the process's user.
  struct stat process;
  if (::stat(("/proc/" + std::to_string(holder.pid)).c_str(), &process) == 0)
    holder.user = process.st_uid;
  return holder;
}

// A mark opened and found to be one to obey.
struct OpenMark {
  int fd = -1;
  const char* name = nullptr;
};

// What came of looking for a mark to take.
enum class MarkAnswer {
  kOpen,       // `mark` is open, not yet locked
  kNoWriting,  // this user may not write the directory, and there is none
  kFailed,     // errno says why
};

// Opens the first mark of `names` to obey, making it where it is missing.
MarkAnswer open_mark(int directory_fd, const struct stat& directory, const MarkNames& names,
                     OpenMark& mark) {
  for (const char* name : names) {
    int fd =
        ::openat(directory_fd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd >= 0) {
      // Made, or found: a mark is judged by its owner and mode alone.
    } else if (errno == EROFS || errno == EACCES || errno == EPERM) {
      // Nothing can be made here by this user: an existing mark is still
      // taken, read-only, where its mode lets this user open it.
      int why = errno;
      struct stat there;
      if (::fstatat(directory_fd, name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return MarkAnswer::kFailed;
        if (why == EROFS) return MarkAnswer::kNoWriting;
        // Not there, and this user may not make it.
        if (::faccessat(directory_fd, ".", W_OK, AT_EACCESS) != 0) return MarkAnswer::kNoWriting;
        errno = why;
        return MarkAnswer::kFailed;
      }
      if (!obeyed(there, directory)) continue;
      fd = ::openat(directory_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) {
        // A mark of the writers that this user cannot open: where this user
        // may not write the directory either, there is nothing to guard.
        if (::faccessat(directory_fd, ".", W_OK, AT_EACCESS) != 0) return MarkAnswer::kNoWriting;
        return MarkAnswer::kFailed;
      }
    } else if (errno == ELOOP) {
      continue;  // a symlink: set aside
    } else {
      return MarkAnswer::kFailed;
    }
    struct stat found;
    if (::fstat(fd, &found) != 0) {
      int error_number = errno;
      ::close(fd);
      errno = error_number;
      return MarkAnswer::kFailed;
    }
    if (!obeyed(found, directory)) {
      ::close(fd);
      continue;
    }
    // A mark of this user's own: closed to everyone but the directory's
    // writers, whatever the umask made of it.
    if (found.st_uid == ::geteuid()) {
      if ((directory.st_mode & S_IWGRP) != 0 && found.st_gid != directory.st_gid &&
          ::fchown(fd, static_cast<uid_t>(-1), directory.st_gid) == 0)
        found.st_gid = directory.st_gid;
      mode_t wanted = group_shares(found, directory) ? 0660 : 0600;
      if ((found.st_mode & 07777) != wanted) ::fchmod(fd, wanted);
    }
    fd = above_standard_handles(fd);
    if (fd < 0) return MarkAnswer::kFailed;
    mark = OpenMark{fd, name};
    return MarkAnswer::kOpen;
  }
  // Every name set aside.
  errno = ENOLCK;
  return MarkAnswer::kFailed;
}

// Whether the name of the mark still leads to the file it holds: a holder
// removes its mark before it lets go, and the mark then got is no longer the
// one every run takes.
bool still_named(int directory_fd, const OpenMark& mark) {
  struct stat held, named;
  return ::fstat(mark.fd, &held) == 0 &&
         ::fstatat(directory_fd, mark.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(held, named);
}

// Removes the mark held, then lets it go.
void release_mark(int directory_fd, OpenMark& mark) {
  if (mark.fd < 0) return;
  if (still_named(directory_fd, mark)) ::unlinkat(directory_fd, mark.name, 0);
  ::close(mark.fd);
  mark.fd = -1;
}

// Answers of take_mark beside 0 and errno values.
constexpr int kNothingToGuard = -1;

// Takes the first mark of `names` without waiting: 0 once held, EWOULDBLOCK
// when another process holds it, kNothingToGuard when this user may not write
// the directory and there is none, else why it cannot be had.
int take_mark(int directory_fd, const struct stat& directory, const MarkNames& names,
              OpenMark& mark) {
  for (;;) {
    switch (open_mark(directory_fd, directory, names, mark)) {
      case MarkAnswer::kOpen:
        break;
      case MarkAnswer::kNoWriting:
        return kNothingToGuard;
      case MarkAnswer::kFailed:
        return errno;
    }
    int answer = 0;
    while (::flock(mark.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      answer = errno;
      break;
    }
    if (answer == 0 && still_named(directory_fd, mark)) return 0;
    ::close(mark.fd);
    mark.fd = -1;
    if (answer != 0) return answer;
    // A removed mark: the name again.
  }
}

}  // namespace

HostStatus LinuxHost::lock_directory(const std::string& path, std::int64_t wait_ms,
                                     const std::function<void()>& waiting) {
  unlock_directory();
  int directory_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return on_linux::failed(HostCall::kOpen, path);
  directory_fd = above_standard_handles(directory_fd);
  if (directory_fd < 0) return on_linux::failed(HostCall::kMoveHandle, path);
  struct stat directory;
  if (::fstat(directory_fd, &directory) != 0) {
    HostError error = on_linux::failed(HostCall::kHandleFacts, path);
    ::close(directory_fd);
    return error;
  }

  OpenMark lock, wait_place;
  bool place_asked = false;
  auto give_up = [&](int error_number, HostCall call) {
    if (lock.fd >= 0) ::close(lock.fd);
    release_mark(directory_fd, wait_place);
    ::close(directory_fd);
    return HostStatus(HostError{error_number, call, path});
  };
  const std::int64_t started = monotonic_ms();
  const std::int64_t deadline = wait_ms >= kWaitWithoutBound - started
                                    ? kWaitWithoutBound
                                    : started + std::max<std::int64_t>(wait_ms, 0);
  // Tries rather than a blocking wait, so that a held-back termination still
  // ends the wait: short pauses first, for the common case of a run that is
  // about to finish.
  long pause_ns = 2'000'000;
  for (;;) {
    int answer = take_mark(directory_fd, directory, kLockNames, lock);
    if (answer == 0) break;
    if (answer == kNothingToGuard) {
      // Nothing this user could change there, so nothing to guard.
      ::close(directory_fd);
      return {};
    }
    if (answer != EWOULDBLOCK) return give_up(answer, HostCall::kLock);
    if (!place_asked) {
      place_asked = true;
      // Held: this run waits only where no other does. The waiter lists the
      // directory after this moment, so it sees every ticket there now. Where
      // no place can be had at all, the run waits without one.
      if (take_mark(directory_fd, directory, kWaitNames, wait_place) == EWOULDBLOCK)
        return give_up(EADDRINUSE, HostCall::kTakeWaitPlace);
      if (wait_ms <= 0) return give_up(ETIMEDOUT, HostCall::kLock);
      if (waiting) waiting();
    }
    if (stop_requested()) return give_up(ECANCELED, HostCall::kLock);
    std::int64_t left = deadline - monotonic_ms();
    if (left <= 0) return give_up(ETIMEDOUT, HostCall::kLock);
    pause_for(left >= pause_ns / 1'000'000 ? pause_ns : static_cast<long>(left) * 1'000'000);
    pause_ns = std::min(pause_ns * 3 / 2, 20'000'000L);
  }
  // The lock is held: the next run may wait in this one's place.
  release_mark(directory_fd, wait_place);
  // Its time tells how long it has been held; the children keep it.
  ::futimens(lock.fd, nullptr);
  ::fcntl(lock.fd, F_SETFD, 0);
  lock_fd_ = lock.fd;
  lock_directory_fd_ = directory_fd;
  lock_name_ = lock.name;
  return {};
}

LockHolders LinuxHost::lock_holder(const std::string& path) {
  LockHolders holders;
  struct stat directory;
  if (::stat(path.c_str(), &directory) != 0) return holders;
  struct stat own;
  bool holding = lock_fd_ >= 0 && ::fstat(lock_fd_, &own) == 0;
  auto look = [&](const MarkNames& names, LockHolder& holder) {
    for (const char* name : names) {
      std::string mark_path = host_joined(path, name);
      struct stat mark;
      if (::lstat(mark_path.c_str(), &mark) != 0) return;
      if (obeyed(mark, directory)) {
        if (holding && same_file(mark, own)) {
          holder.pid = ::getpid();
          holder.user = ::geteuid();
        } else {
          holder = holder_of(mark);
        }
        return;
      }
      SetAsideMark aside;
      aside.path = std::move(mark_path);
      aside.owner = mark.st_uid;
      aside.mode = mark.st_mode & 07777;
      aside.owner_may_write = S_ISREG(mark.st_mode) && owner_may_write(mark, directory);
      aside.holder = holder_of(mark);
      holders.set_aside.push_back(std::move(aside));
    }
  };
  look(kLockNames, holders.lock);
  look(kWaitNames, holders.waiting);
  return holders;
}

void LinuxHost::unlock_directory() {
  if (lock_fd_ < 0) return;
  OpenMark lock{lock_fd_, nullptr};
  // The name is one of the row's, kept as a string.
  for (const char* name : kLockNames)
    if (lock_name_ == name) lock.name = name;
  if (lock.name) {
    release_mark(lock_directory_fd_, lock);
  } else {
    ::close(lock_fd_);
  }
  ::close(lock_directory_fd_);
  lock_fd_ = -1;
  lock_directory_fd_ = -1;
  lock_name_.clear();
}

}  // namespace jorlu
