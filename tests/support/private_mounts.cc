#include "tests/support/private_mounts.h"

#include <unistd.h>

namespace jorlu::test {

namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";

}  // namespace

RunResult run_in_private_mounts(const std::string& script, RunOptions options) {
  options.args = {"--mount", "--propagation", "private", "sh", "-c", "set -u\n" + script};
  return run_program(kUnshare, options);
}

bool skipped_for_mounts(const RunResult& r) {
  return ::access(kUnshare, X_OK) != 0 || r.exit_status == 99 || r.exit_status == -1;
}

}  // namespace jorlu::test
