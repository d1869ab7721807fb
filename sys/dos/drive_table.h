// The drive table: letter to host directory, and each drive's current
// directory, kept both as host path and in the form the system reports.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/seam/host_path.h"

namespace jorlu {

struct Drive {
  std::string root;                  // host directory; empty when there is no such drive
  std::vector<std::string> current;  // host components of the current directory below root
  std::string current_host;          // root joined with `current`
  std::string current_dos;           // `current` upper-cased, '\' between components

  bool exists() const { return !root.empty(); }
  void set_current(std::vector<std::string> components);
};

struct DriveTable {
  std::array<Drive, 26> drives;
  char current = 'C';

  // The drive of a letter ('a'-'z' or 'A'-'Z'), or null when there is none.
  const Drive* find(char letter) const;
  // The same, with 0 for the current drive.
  const Drive* find_or_current(char letter) const;
  Drive& current_drive() { return drives[current - 'A']; }
};

// A host directory in the one form the table keeps: absolute, no empty or "."
// components, no trailing '/' except for "/" itself. Nothing for a relative
// path or one with a ".." component.
std::optional<std::string> normalise_host_dir(std::string_view path);

// Reads DOSDRIVES ("D:=/srv/bbs;E:=/mnt/cd") into `roots` (index 0 = A:);
// C: is "/" unless named. A malformed entry is skipped and described in
// `problems`.
void parse_dosdrives(std::string_view text, std::array<std::string, 26>& roots,
                     std::vector<std::string>& problems);

// The drive whose root is the longest component-wise prefix of `host_path`
// (the lowest letter on a tie), and where the rest starts; nothing when no
// root covers it.
struct PrefixMatch {
  char drive;
  std::size_t rest;  // offset of what follows the root (after its '/')
};
std::optional<PrefixMatch> longest_prefix_drive(const DriveTable& table,
                                                std::string_view host_path);

// A host path as the host reaches it, every symlink resolved: the form in
// which the host gives the working directory. A path that cannot be resolved
// (it is not there) stays as written.
using PhysicalPath = std::function<std::string(const std::string& host_path)>;

// The drive of the working directory `physical` (as the host gives it): the
// longest prefix among the roots taken as the host reaches them, so a root
// that is a symlink, or lies below one, covers the directory it leads to.
// `rest` is an offset into `physical`.
std::optional<PrefixMatch> drive_of_working_directory(const DriveTable& table,
                                                      std::string_view physical,
                                                      const PhysicalPath& physical_path);

}  // namespace jorlu
