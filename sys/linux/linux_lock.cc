// LinuxHost: the directory lock that keeps runs on one inbound apart. It is
// a flock on a descriptor of the directory itself: the kernel ties it to the
// inode (so every spelling of the directory shares it) and drops it when the
// last descriptor closes, so a killed run leaves nothing stale behind. The
// descriptor is not close-on-exec: a batch still running after its run was
// killed keeps the lock until it ends.
//
// At most one run waits for it: the waiter holds a unix socket bound to an
// abstract name made of the directory's device and inode. The name is no
// file anywhere (nothing shows in the inbound, nothing needs a writable
// place, every user may bind it, whoever runs jorlu: binkd's user, systemd,
// cron, root), the kernel drops it with its holder, killed or not, and a
// second bind of it fails at once. Abstract names belong to the network
// namespace: a run in another one (a unit with PrivateNetwork=) does not see
// the waiter and waits beside it, as before.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

namespace jorlu {

namespace {

constexpr int kLastStandardHandle = 2;

void pause_for(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Keeps the descriptor clear of the standard handles, which a program started
// with one of them closed would otherwise hand out.
int above_standard_handles(int fd) {
  if (fd > kLastStandardHandle) return fd;
  int moved = ::fcntl(fd, F_DUPFD, kLastStandardHandle + 1);
  int error_number = errno;
  ::close(fd);
  errno = error_number;
  return moved;
}

std::string waiter_name(const struct stat& directory) {
  return "jorlu/inbound-waiter/" + std::to_string(directory.st_dev) + ":" +
         std::to_string(directory.st_ino);
}

// Takes the one waiter's place for the directory: the socket, or -1 with
// errno EADDRINUSE when another process holds it (any other errno: no place
// to be had here, so the run waits without one).
int take_waiter_place(const struct stat& directory) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = waiter_name(directory);
  // The leading NUL makes the name abstract.
  std::memcpy(address.sun_path + 1, name.data(),
              std::min(name.size(), sizeof address.sun_path - 1));
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  return above_standard_handles(fd);
}

}  // namespace

HostStatus LinuxHost::lock_directory(const std::string& path) {
  unlock_directory();
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return on_linux::failed(HostCall::kOpen, path);
  fd = above_standard_handles(fd);
  if (fd < 0) return on_linux::failed(HostCall::kMoveHandle, path);

  // Tries rather than a blocking wait, so that a held-back termination still
  // ends the wait: short pauses first, for the common case of a run that is
  // about to finish.
  long pause_ns = 2'000'000;
  int waiter = -1;
  bool place_asked = false;
  auto give_up = [&](int error_number, HostCall call) {
    if (waiter >= 0) ::close(waiter);
    ::close(fd);
    return HostStatus(HostError{error_number, call, path});
  };
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number != EWOULDBLOCK) return give_up(error_number, HostCall::kLock);
    if (!place_asked) {
      place_asked = true;
      // Held: this run waits only where no other does. The waiter lists the
      // inbound after this moment, so it sees every ticket there now.
      struct stat directory;
      if (::fstat(fd, &directory) == 0 && (waiter = take_waiter_place(directory)) < 0 &&
          errno == EADDRINUSE)
        return give_up(EADDRINUSE, HostCall::kTakeWaitPlace);
    }
    if (stop_requested()) return give_up(ECANCELED, HostCall::kLock);
    pause_for(pause_ns);
    pause_ns = std::min(pause_ns * 3 / 2, 20'000'000L);
  }
  // The lock is held: the next run may wait in this one's place.
  if (waiter >= 0) ::close(waiter);
  lock_fd_ = fd;
  return {};
}

int LinuxHost::lock_holder(const std::string& path) {
  struct stat directory;
  if (::stat(path.c_str(), &directory) != 0) return 0;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:131074 0 EOF": the device's major
  // and minor numbers in hex, the inode in decimal.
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
        major_number == major(directory.st_dev) && minor_number == minor(directory.st_dev) &&
        inode == directory.st_ino)
      holder = pid;
  }
  std::fclose(locks);
  return holder;
}

void LinuxHost::unlock_directory() {
  if (lock_fd_ < 0) return;
  ::close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace jorlu
