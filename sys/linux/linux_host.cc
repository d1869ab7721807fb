// LinuxHost at start and at end: the signal dispositions found; the
// environment, the working directory, and where the program lies. The other
// linux_*.cc files hold its calls, one concern each.
#include "sys/linux/linux_host.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include "sys/linux/linux_calls.h"
#include "sys/seam/host_path.h"

extern char** environ;

namespace jorlu {

LinuxHost::LinuxHost() {
  ::sigaction(SIGINT, nullptr, &saved_sigint_);
  ::sigaction(SIGQUIT, nullptr, &saved_sigquit_);
  // A write to standard output whose reader has gone is a failed write, which
  // the console ignores; it must not end the run between a ticket's deletion
  // and its file's move.
  on_linux::ignore_signal(SIGPIPE, &saved_sigpipe_);
  break_on_ = saved_sigint_.sa_handler != SIG_IGN;
}

LinuxHost::~LinuxHost() {
  // The process ends: its last line goes out before the next run may start.
  standard_out_.flush();
  unlock_directory();
  if (notices_ >= 0) ::close(notices_);
}

// Read where it is asked, once, by the services that keep it.
std::vector<std::string> LinuxHost::starting_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  return environment;
}

std::string LinuxHost::working_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer)) return buffer;
  return "/";
}

std::string LinuxHost::executable_directory() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return working_directory();
  return host_parent(std::string(buffer, static_cast<std::size_t>(length)));
}

}  // namespace jorlu
