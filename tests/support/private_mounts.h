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

// Script lines (for run_in_private_mounts) that show the directory `backing`
// at `mount_point` through bindfs, a FUSE file system that, as NFS and CIFS
// do, makes no unnamed files (O_TMPFILE): every replacement there takes a
// named slot file. Unmounted when the script ends (the FUSE server goes with
// it); exits 99 where bindfs or the mount cannot be had, 96 where the mount
// makes unnamed files after all. Both paths are shell words ("$T/DISK").
std::string mount_without_unnamed_files(const std::string& backing, const std::string& mount_point);

// Whether the run had no private mounts to work with: the test is skipped.
bool skipped_for_mounts(const RunResult& r);

}  // namespace jorlu::test
