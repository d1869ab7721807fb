/*
 * Describes each entry it reaches below a root as one line of facts plus contents, and compares
 * two such maps as text. Since the state is a single string, a difference in any recorded fact
 * shows up as a changed entry. Take one snapshot before the action and one after it, then pass
 * both to snapshot_difference.
 */
#include "tests/support/disk_snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_tree.h"

namespace jorlu::test {

namespace fs = std::filesystem;

namespace {

// Made for comparison, not as a decimal fraction: the nanoseconds are not padded, so 5 s and 7 ns
// give "5.7".
std::string time_of(const struct timespec& time) {
  return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

std::string state_of(const fs::path& path) {
  struct stat info;
  // lstat describes a symlink itself, not its target, so a dangling link still has a state.
  if (::lstat(path.c_str(), &info) != 0) return "gone";
  std::string state = "mode " + std::to_string(info.st_mode) + " owner " +
                      std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " links " +
                      std::to_string(info.st_nlink) + " size " + std::to_string(info.st_size) +
                      " mtime " + time_of(info.st_mtim) + " ctime " + time_of(info.st_ctim);
  // A regular file without the owner's read bit is described by its facts alone.
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IRUSR)) {
    state += " bytes " + read_host_file(path);
  } else if (S_ISLNK(info.st_mode)) {
    std::error_code ignored;
    state += " to " + fs::read_symlink(path, ignored).string();
  }
  return state;
}

}  // namespace

DiskSnapshot snapshot_of(const std::string& root) {
  DiskSnapshot entries;
  entries[""] = state_of(root);
  std::error_code ignored;
  // The iterator does not enter symlinked directories by default; such a link is one entry with
  // its target.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    entries[fs::relative(it->path(), root).string()] = state_of(it->path());
  return entries;
}

// Empty when nothing differs. The first pass finds lost and changed entries, the second those that
// only the later snapshot has.
std::string snapshot_difference(const DiskSnapshot& before, const DiskSnapshot& after) {
  std::string lines;
  for (const auto& [path, state] : before) {
    auto now = after.find(path);
    if (now == after.end())
      lines += "gone: " + path + "\n";
    else if (now->second != state)
      lines += "changed: " + path + "\n  was " + state + "\n  now " + now->second + "\n";
  }
  for (const auto& [path, state] : after)
    if (!before.count(path)) lines += "made: " + path + " " + state + "\n";
  return lines;
}

}  // namespace jorlu::test
