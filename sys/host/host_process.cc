// HostSystem: load and execute. The child is spawned and waited for; it gets
// the environment, the drive state, the current directory of the current
// drive as its working directory, break and quit ignored, and termination and
// hang-up held back.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "sys/host/drive_state.h"
#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"

namespace jorlu {

namespace {

// RAII for the spawn attributes and file actions.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Ignores a signal for the life of the object (the spawn and the wait), as
// the parent of a command line does; the disposition in force before comes
// back afterwards.
class IgnoredWhileRunning {
 public:
  explicit IgnoredWhileRunning(int signal) : signal_(signal) { ignore_signal(signal_, &saved_); }
  ~IgnoredWhileRunning() { ::sigaction(signal_, &saved_, nullptr); }
  IgnoredWhileRunning(const IgnoredWhileRunning&) = delete;
  IgnoredWhileRunning& operator=(const IgnoredWhileRunning&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

}  // namespace

DosError HostSystem::execute(std::string_view path, std::string_view tail) {
  // The child writes to the same handles: a line begun before it goes first.
  state_->standard_out.flush();
  HostPath name;
  if (state_->mapper.map(state_->drives, path, name) != dos::kOk) return dos::kFileNotFound;
  struct stat info;
  if (::stat(name.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(name.path.c_str(), X_OK) != 0)
    return dos::kFileNotFound;

  std::string program = name.path;
  std::string argument(tail);
  char* argv[3] = {program.data(), argument.data(), nullptr};
  // An empty tail hands the child no argument at all, as DOS hands it none.
  if (tail.empty()) argv[1] = nullptr;

  std::vector<std::string> environment;
  environment.reserve(state_->environment.size() + 1);
  std::string state_entry(kDriveStateVariable);
  state_entry += '=';
  for (const std::string& variable : state_->environment)
    if (variable.compare(0, state_entry.size(), state_entry) != 0) environment.push_back(variable);
  environment.push_back(state_entry + encode_drive_state(state_->drives));
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  SpawnSetup setup;
  short flags = POSIX_SPAWN_SETSIGMASK;
  // The child holds termination and hang-up back and ignores break and quit,
  // so that nothing but a kill cuts a command line short: a move is finished
  // once it has begun. A disposition ignored here stays ignored in the child.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  posix_spawnattr_setsigmask(&setup.attributes, &held);
  IgnoredWhileRunning no_break(SIGINT);
  IgnoredWhileRunning no_quit(SIGQUIT);
  // The broken-pipe disposition goes to the child as found at start.
  sigset_t defaults;
  sigemptyset(&defaults);
  if (state_->saved_sigpipe.sa_handler != SIG_IGN) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  flags |= POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&setup.attributes, flags);
  posix_spawn_file_actions_addchdir_np(&setup.actions,
                                       state_->drives.current_drive().current_host.c_str());

  pid_t child;
  int result =
      ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv, envp.data());
  if (result != 0) return dos_error_of_execute(result);
  int status;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return dos::kOk;
}

}  // namespace jorlu
