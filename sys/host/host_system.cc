// HostSystem: the drive table, current directories, the environment and
// break checking. Files, searches, processes and the terminal live in the
// other host_*.cc files.
#include "sys/host/host_system.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys/host/drive_state.h"
#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"
#include "sys/text.h"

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

void ignore_signal(int signal, struct sigaction* saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal, &ignore, saved);
}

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

char HostSystem::current_drive() {
  return state_->drives.current;
}

DosError HostSystem::current_directory(char drive, std::string& out) {
  const Drive* d = state_->drives.find_or_current(drive);
  if (!d) return dos::kInvalidDrive;
  out = d->current_dos;
  return dos::kOk;
}

DosError HostSystem::set_current_directory(std::string_view path) {
  if (names_no_directory(path)) return dos::kPathNotFound;
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::stat(name.path.c_str(), &info) != 0) return dos_error_of_change_directory(errno);
  if (!S_ISDIR(info.st_mode)) return dos::kPathNotFound;
  // DOS refuses a directory it cannot search.
  if (::access(name.path.c_str(), X_OK) != 0) return dos::kAccessDenied;
  state_->drives.drives[name.drive - 'A'].set_current(std::move(name.components));
  return dos::kOk;
}

std::string HostSystem::dos_path_of(std::string_view host_path) {
  std::optional<PrefixMatch> match = longest_prefix_drive(state_->drives, host_path);
  if (!match) return std::string(host_path);
  std::string out(1, match->drive);
  out += ":/";
  out += host_path.substr(match->rest);
  return out;
}

const std::vector<std::string>& HostSystem::environment() {
  return state_->environment;
}

void HostSystem::set_environment_variable(std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  for (std::string& variable : state_->environment)
    if (variable.compare(0, entry.size(), entry) == 0) {
      variable = entry + std::string(value);
      return;
    }
  state_->environment.push_back(entry + std::string(value));
}

std::string HostSystem::executable_directory() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return working_directory();
  return host_parent(std::string(buffer, static_cast<std::size_t>(length)));
}

bool HostSystem::break_checking() {
  return state_->break_on;
}

void HostSystem::set_break_checking(bool on) {
  // Quit (Ctrl-\) is the terminal's other break key: it goes with break.
  if (on) {
    ::sigaction(SIGINT, &state_->saved_sigint, nullptr);
    ::sigaction(SIGQUIT, &state_->saved_sigquit, nullptr);
  } else {
    ignore_signal(SIGINT, nullptr);
    ignore_signal(SIGQUIT, nullptr);
  }
  state_->break_on = on;
}

sigset_t stop_signals_in_force() {
  sigset_t set;
  sigemptyset(&set);
  // A signal the process was started to ignore (nohup ignores hang-up) asks
  // for nothing; held back, the kernel would keep it pending all the same.
  for (int signal : {SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
      sigaddset(&set, signal);
  }
  return set;
}

void HostSystem::hold_stop_signals() {
  sigset_t set = stop_signals_in_force();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool HostSystem::stop_requested() {
  sigset_t pending, asking = stop_signals_in_force();
  sigemptyset(&pending);
  ::sigpending(&pending);
  return (sigismember(&pending, SIGTERM) == 1 && sigismember(&asking, SIGTERM) == 1) ||
         (sigismember(&pending, SIGHUP) == 1 && sigismember(&asking, SIGHUP) == 1);
}

}  // namespace jorlu
