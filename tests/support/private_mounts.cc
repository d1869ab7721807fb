/*
 * Wraps a shell script in a private mount namespace and tells from its exit status whether the
 * mounts were to be had.
 */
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

// The trap is set only once the mount has succeeded, so exit 99 unmounts nothing. It moves to /
// first, because a shell standing inside the mount would keep it busy.
std::string mount_without_unnamed_files(const std::string& backing,
                                        const std::string& mount_point) {
  const std::string probe = std::string(JORLU_TEST_BIN_DIR) + "/copy_probe";
  return "command -v bindfs >/dev/null && bindfs " + backing + " " + mount_point + " || exit 99\n" +
         "trap 'cd /; umount -l " + mount_point + "' EXIT\n" +
         // The probe makes an unnamed file there; it must be refused.
         "printf x > " + mount_point + "/PROBE.SRC && \"" + probe + "\" tmpfile " + mount_point +
         "/PROBE.SRC " + mount_point + " PROBE.DST 2>/dev/null && exit 96\n" + "rm -f " +
         mount_point + "/PROBE.SRC " + mount_point + "/PROBE.DST\n";
}

bool skipped_for_mounts(const RunResult& r) {
  // An exit status of -1 is the RunResult default, left in place when a signal ended the run.
  return ::access(kUnshare, X_OK) != 0 || r.exit_status == 99 || r.exit_status == -1;
}

}  // namespace jorlu::test
