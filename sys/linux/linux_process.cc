// LinuxHost: running a program and waiting for it to end. The child gets
// break and quit ignored, and termination and hang-up held back.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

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
  explicit IgnoredWhileRunning(int signal) : signal_(signal) {
    on_linux::ignore_signal(signal_, &saved_);
  }
  ~IgnoredWhileRunning() { ::sigaction(signal_, &saved_, nullptr); }
  IgnoredWhileRunning(const IgnoredWhileRunning&) = delete;
  IgnoredWhileRunning& operator=(const IgnoredWhileRunning&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

// The strings as the null-ended array exec takes; it lives as long as they do.
// The spawn only reads them: the cast takes away no promise it keeps.
std::vector<char*> null_ended(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& each : strings) out.push_back(const_cast<char*>(each.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

HostStatus LinuxHost::run(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const std::string& working_directory) {
  // The child writes to the same handles: a line begun before it goes first.
  standard_out_.flush();
  std::vector<char*> argv = null_ended(arguments);
  std::vector<char*> envp = null_ended(environment);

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
  if (saved_sigpipe_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  flags |= POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&setup.attributes, flags);
  posix_spawn_file_actions_addchdir_np(&setup.actions, working_directory.c_str());

  pid_t child;
  int result = ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes,
                             argv.data(), envp.data());
  if (result != 0) return HostError{result, HostCall::kRun, program};
  int status;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return {};
}

}  // namespace jorlu
