/*
 * Starts executables with posix_spawn and collects what they leave behind. start_program lays out
 * handles, directory, arguments and environment and returns at once; its caller must reap the
 * process. run_program builds on it with a scratch tree that holds the three standard streams as
 * files, waits for the end and reads the output back. Files instead of pipes mean that a program
 * with much output never blocks on a reader.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/temp_tree.h"

extern char** environ;

namespace jorlu::test {

namespace {

// Later steps win: the inherited variables come first, then options.env replaces or erases them by
// name. Entries without '=' are dropped, and the map leaves one value per name.
std::vector<std::string> build_environment(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  if (!options.clear_env) {
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      auto eq = entry.find('=');
      if (eq == std::string::npos) continue;
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& [name, value] : options.env) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

int start_program(const std::string& path, const RunOptions& options,
                  const StandardHandles& handles, bool own_group) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int wanted[3] = {handles.in, handles.out, handles.err};
  for (int fd = 0; fd < 3; ++fd) {
    // The copy made by dup2 does not carry close-on-exec, so the program keeps 0, 1 and 2 while
    // the O_CLOEXEC originals of run_program vanish at the exec.
    if (wanted[fd] >= 0)
      posix_spawn_file_actions_adddup2(&actions, wanted[fd], fd);
    else
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The directory changes in the child before the exec, so a relative program path is looked up
  // from options.cwd.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    // Group 0 means a new group whose id is the child's own process id.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }

  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not grow or go away before the spawn;
  // env_strings is bound in the same way.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = build_environment(options);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
  return pid;
}

RunResult run_program(const std::string& path, const RunOptions& options) {
  TempTree scratch;
  std::string in_path = scratch.write("stdin", options.stdin_bytes);
  std::string out_path = scratch.at("stdout");
  std::string err_path = scratch.at("stderr");
  StandardHandles handles;
  handles.in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  handles.out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  handles.err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (handles.in < 0 || handles.out < 0 || handles.err < 0)
    throw std::runtime_error("cannot open the standard handles in " + scratch.path());
  pid_t pid = start_program(path, options, handles);
  close(handles.in);
  close(handles.out);
  close(handles.err);

  int status = 0;
  // wait4 gives the usage of this one child, where getrusage would mix in children reaped earlier.
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  RunResult result;
  result.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_host_file(out_path);
  result.err = read_host_file(err_path);
  return result;
}

std::string jorlu_path() {
  return std::string(JORLU_BIN_DIR) + "/jorlu";
}
std::string command_com_path() {
  return std::string(JORLU_BIN_DIR) + "/command.com";
}

}  // namespace jorlu::test
