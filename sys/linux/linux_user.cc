// LinuxHost: who runs the program and where its standard error goes.
#include "sys/linux/linux_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace jorlu {

bool LinuxHost::runs_as_root() {
  return ::geteuid() == 0;
}

// The passwd file is read by hand: the static program cannot load the name
// service modules, and a node's users (root, the mailer's) are local ones.
std::string LinuxHost::user_name(std::uint32_t user) {
  std::ifstream passwd("/etc/passwd");
  std::string line;
  while (std::getline(passwd, line)) {
    std::size_t name_end = line.find(':');
    if (name_end == std::string::npos) continue;
    std::size_t uid_start = line.find(':', name_end + 1);
    if (uid_start == std::string::npos) continue;
    ++uid_start;
    std::size_t uid_end = line.find(':', uid_start);
    if (uid_end == std::string::npos) continue;
    if (line.compare(uid_start, uid_end - uid_start, std::to_string(user)) == 0)
      return line.substr(0, name_end);
  }
  return "user " + std::to_string(user);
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
