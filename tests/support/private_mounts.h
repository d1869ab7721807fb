// Mounts a test needs (a tmpfs, a read-only bind) made inside a private mount
// namespace, never in the machine's own.
#pragma once

#include <string>

#include "tests/support/run_program.h"

namespace jorlu::test {

// Runs `script` with sh (under `set -u`) in a private mount namespace, with
// the environment and working directory `options` give. The namespace ends
// with the script, and its mounts with it, so the script leaves whatever must
// be checked in a place outside the mounts. The script exits 99 where the
// namespace or a mount could not be had.
RunResult run_in_private_mounts(const std::string& script, RunOptions options);

// Whether the run had no private mounts to work with: the test is skipped.
bool skipped_for_mounts(const RunResult& r);

}  // namespace jorlu::test
