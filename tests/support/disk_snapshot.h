// What a tree on the disk holds, to show that something left it as it was:
// every entry below a root with its kind and mode, owner, link count, size,
// modification and change times to the nanosecond (a change time moves on
// every change to an entry, and nobody can put it back), and its bytes or
// its symlink's target. Access times are left out: reading moves them.
#pragma once

#include <map>
#include <string>

namespace jorlu::test {

using DiskSnapshot = std::map<std::string, std::string>;

// Keyed by the path below `root` ("" for the root itself).
DiskSnapshot snapshot_of(const std::string& root);

// The entries that differ, one line each, for a message.
std::string snapshot_difference(const DiskSnapshot& before, const DiskSnapshot& after);

}  // namespace jorlu::test
