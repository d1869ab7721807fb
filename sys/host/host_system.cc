// HostSystem at start and at end: the drive table from the handed drive
// state or DOSDRIVES and the working directory, the environment copied, the
// signal dispositions found; and where the program itself lies. The other
// host_*.cc files hold its calls, one concern each.
#include "sys/host/host_system.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "sys/host/drive_state.h"
#include "sys/host/host_state.h"

extern char** environ;

namespace jorlu {

namespace {

std::string working_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer)) return buffer;
  return "/";
}

// The table from DOSDRIVES, the current drive from the working directory.
DriveTable table_from_environment(std::vector<std::string>& problems) {
  std::array<std::string, 26> roots;
  const char* text = std::getenv("DOSDRIVES");
  parse_dosdrives(text ? text : "", roots, problems);
  DriveTable table;
  for (int d = 0; d < 26; ++d) {
    table.drives[d].root = roots[d];
    table.drives[d].set_current({});
  }
  std::string cwd = working_directory();
  if (std::optional<PrefixMatch> match = drive_of_working_directory(table, cwd)) {
    table.current = match->drive;
    table.drives[match->drive - 'A'].set_current(
        split_host_components(std::string_view(cwd).substr(match->rest)));
  } else {
    // C: was moved elsewhere and no drive covers the working directory: the
    // run starts at the root of the first drive there is.
    for (int d = 0; d < 26; ++d)
      if (table.drives[d].exists()) {
        table.current = static_cast<char>('A' + d);
        break;
      }
    problems.push_back("the working directory " + cwd + " lies on no drive; " +
                       std::string(1, table.current) + ":\\ is current");
  }
  return table;
}

}  // namespace

HostSystem::HostSystem() : state_(std::make_unique<State>()) {
  const char* handed = std::getenv(std::string(kDriveStateVariable).c_str());
  std::optional<DriveTable> table;
  if (handed) table = decode_drive_state(handed, working_directory());
  if (table)
    state_->drives = std::move(*table);
  else
    state_->drives = table_from_environment(state_->problems);

  for (char** entry = environ; entry && *entry; ++entry) state_->environment.emplace_back(*entry);

  ::sigaction(SIGINT, nullptr, &state_->saved_sigint);
  ::sigaction(SIGQUIT, nullptr, &state_->saved_sigquit);
  // A write to standard output whose reader has gone is a failed write, which
  // the console ignores; it must not end the run between a ticket's deletion
  // and its file's move.
  ignore_signal(SIGPIPE, &state_->saved_sigpipe);
  state_->break_on = state_->saved_sigint.sa_handler != SIG_IGN;
}

HostSystem::~HostSystem() {
  // The process ends: its last line goes out before the next run may start.
  state_->standard_out.flush();
  unlock_directory();
}

const std::vector<std::string>& HostSystem::drive_table_problems() const {
  return state_->problems;
}

std::string HostSystem::executable_directory() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return working_directory();
  return host_parent(std::string(buffer, static_cast<std::size_t>(length)));
}

}  // namespace jorlu
