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

// The name of the entry of `number` in a file of "name:x:number:..." lines.
std::string name_of_number(const char* path, std::uint32_t number_value) {
  const std::string text = file_text(path);
  const std::string number = std::to_string(number_value);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    std::size_t name_end = line.find(':');
    if (name_end == std::string_view::npos) continue;
    std::size_t number_start = line.find(':', name_end + 1);
    if (number_start == std::string_view::npos) continue;
    ++number_start;
    std::size_t number_end = line.find(':', number_start);
    if (number_end == std::string_view::npos) number_end = line.size();
    if (line.substr(number_start, number_end - number_start) == number)
      return std::string(line.substr(0, name_end));
  }
  return {};
}

}  // namespace

// The passwd and group files are read by hand: the static program cannot load
// the name service modules, and a node's users (root, the mailer's) are local
// ones.
std::string LinuxHost::user_name(std::uint32_t user) {
  std::string name = name_of_number("/etc/passwd", user);
  return name.empty() ? "user " + std::to_string(user) : name;
}

std::string LinuxHost::group_name(std::uint32_t group) {
  std::string name = name_of_number("/etc/group", group);
  return name.empty() ? "group " + std::to_string(group) : name;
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
