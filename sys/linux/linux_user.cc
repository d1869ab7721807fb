// LinuxHost: who runs the program and where its standard error goes.
#include "sys/linux/linux_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace jorlu {

bool LinuxHost::runs_as_root() {
  return ::geteuid() == 0;
}

std::uint32_t LinuxHost::effective_user() {
  return ::geteuid();
}

namespace {

// The whole of a small file, or nothing where it cannot be read. Plain reads,
// not streams: both programs link this host, and streams would bring the
// locale machinery into every start of the interpreter.
std::string file_text(const char* path) {
  std::string text;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[4096];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

// The passwd file is read by hand: the static program cannot load the name
// service modules, and a node's users (root, the mailer's) are local ones.
std::string LinuxHost::user_name(std::uint32_t user) {
  const std::string passwd = file_text("/etc/passwd");
  const std::string number = std::to_string(user);
  for (std::size_t at = 0; at < passwd.size();) {
    std::size_t end = passwd.find('\n', at);
    if (end == std::string::npos) end = passwd.size();
    std::string_view line(passwd.data() + at, end - at);
    at = end + 1;
    std::size_t name_end = line.find(':');
    if (name_end == std::string_view::npos) continue;
    std::size_t uid_start = line.find(':', name_end + 1);
    if (uid_start == std::string_view::npos) continue;
    ++uid_start;
    std::size_t uid_end = line.find(':', uid_start);
    if (uid_end == std::string_view::npos) continue;
    if (line.substr(uid_start, uid_end - uid_start) == number)
      return std::string(line.substr(0, name_end));
  }
  return "user " + number;
}

bool LinuxHost::standard_error_is_journal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  struct stat info;
  if (::fstat(2, &info) != 0) return false;
  return std::string(stream) == std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
                                    std::to_string(static_cast<unsigned long long>(info.st_ino));
}

}  // namespace jorlu
