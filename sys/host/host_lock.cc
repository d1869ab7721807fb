// HostSystem: the directory lock that keeps runs on one inbound apart. It is
// a flock on a descriptor of the directory itself: the kernel ties it to the
// inode (so every spelling of the directory shares it) and drops it when the
// last descriptor closes, so a killed run leaves nothing stale behind. The
// descriptor is not close-on-exec: a batch still running after its run was
// killed keeps the lock until it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"

namespace jorlu {

namespace {

void pause_for(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Keeps the descriptor clear of the standard handles, which a program started
// with one of them closed would otherwise hand out.
int above_standard_handles(int fd) {
  if (fd > kStdErr) return fd;
  int moved = ::fcntl(fd, F_DUPFD, kStdErr + 1);
  ::close(fd);
  return moved;
}

}  // namespace

DosError HostSystem::lock_directory(std::string_view path) {
  unlock_directory();
  HostName name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  int fd = ::open(name.path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return dos_error_from_errno(errno, Missing::kPath);
  fd = above_standard_handles(fd);
  if (fd < 0) return dos_error_from_errno(errno);

  // Tries rather than a blocking wait, so that a held-back termination still
  // ends the wait: short pauses first, for the common case of a run that is
  // about to finish.
  long pause_ns = 2'000'000;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number != EWOULDBLOCK) {
      ::close(fd);
      return lock_error_from_errno(error_number);
    }
    if (stop_requested()) {
      ::close(fd);
      return dos::kLockViolation;
    }
    pause_for(pause_ns);
    pause_ns = std::min(pause_ns * 3 / 2, 20'000'000L);
  }
  state_->lock_fd = fd;
  return dos::kOk;
}

void HostSystem::unlock_directory() {
  if (state_->lock_fd < 0) return;
  ::close(state_->lock_fd);
  state_->lock_fd = -1;
}

}  // namespace jorlu
