/*
 * Runs part of a test in a forked child and brings back its exit status or, through a pipe, its
 * text. The other functions, apart from the plain file writer, change the calling process itself:
 * its user or its mounts. in_private_mounts has to succeed before the two mount helpers are used.
 * Failure comes back as false, -1 or nullopt.
 */
#include "tests/support/child_process.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace jorlu::test {

int in_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // _exit skips the atexit handlers and stdio buffers copied from the parent, which would
  // otherwise take effect twice. Only the low 8 bits survive: a body returning 256 reads as 0.
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::optional<std::string> text_from_child(
    const std::function<std::optional<std::string>()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  int status = in_child([&] {
    ::close(pipe_ends[0]);
    std::optional<std::string> text = body();
    if (!text) return 1;
    for (std::size_t at = 0; at < text->size();) {
      ssize_t put = ::write(pipe_ends[1], text->data() + at, text->size() - at);
      if (put <= 0) return 2;
      at += static_cast<std::size_t>(put);
    }
    return 0;
  });
  ::close(pipe_ends[1]);
  std::string text;
  char block[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  if (status != 0) return std::nullopt;
  return text;
}

bool as_ordinary_user() {
  if (::geteuid() != 0) return true;
  // Groups go first, since a process that has dropped its root user id may no longer change them.
  // Setting the saved ids too leaves no way back.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
         ::setresuid(65534, 65534, 65534) == 0;
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return bool(out.flush());
}

bool in_private_mounts() {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
  } else {
    // Read before unshare, because the new user namespace shows unmapped ids until the maps are
    // written. An unprivileged gid_map write also needs setgroups denied first.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // A new namespace can still share mount events with the old one; private propagation, set
  // recursively, stops that.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool read_only_bind(const std::string& directory) {
  // The first bind ignores a read-only flag, so a second call remounts it read-only.
  return ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
             0;
}

bool small_tmpfs(const std::string& directory, const std::string& options) {
  return ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace jorlu::test
