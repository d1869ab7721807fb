// Runs a real executable the way a sysop's shell would, and captures what it
// writes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jorlu::test {

struct RunOptions {
  std::vector<std::string> args;                          // argv[1..]
  std::string cwd;                                        // working directory ("" = inherit)
  std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
  bool clear_env = false;                                 // start from an empty environment
  std::string stdin_bytes;                                // fed on standard input
};

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;      // standard output
  std::string err;      // standard error
  long max_rss_kb = 0;  // the largest resident set of the program or its children
};

RunResult run_program(const std::string& path, const RunOptions& options = {});

// Where a started program's standard handles go: an open descriptor each, or
// -1 for /dev/null. `stdin_bytes` of the options is not used here.
struct StandardHandles {
  int in = -1, out = -1, err = -1;
};

// Starts the program as run_program does, without waiting for it; with
// `own_group`, in a process group of its own. Returns its process id.
int start_program(const std::string& path, const RunOptions& options,
                  const StandardHandles& handles = {}, bool own_group = false);

// Paths of the built executables.
std::string jorlu_path();
std::string command_com_path();

}  // namespace jorlu::test
