// From a DOS name to the host file it means: drive, then component by
// component, without regard to the case of a to z.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/dos/case_blind_search.h"
#include "sys/dos/dos_error.h"
#include "sys/dos/drive_table.h"
#include "sys/seam/host.h"

namespace jorlu {

// The host path a DOS name maps to.
struct HostPath {
  char drive = 0;
  // Host components below the drive's root, in host spelling ("." and ".."
  // already applied).
  std::vector<std::string> components;
  std::string path;  // the drive's root joined with the components
};

// The first step of every mapping, which touches no directory: the drive of
// `name` (an optional "X:", else the current one) and its components below
// the drive's root, the drive's current directory before a relative name and
// "." and ".." applied. The components from `first_given` on are the
// caller's own, still in its spelling. 3 for a drive that does not exist or a
// ".." above the root.
DosError split_dos_name(const DriveTable& table, std::string_view name, char& drive,
                        std::vector<std::string>& components, std::size_t& first_given);

// Maps DOS names for one system: the exact spelling of a component where the
// host has it, else the case-blind match its search finds (which keeps what
// spares the search, see CaseBlindSearch).
class NameMapper {
 public:
  explicit NameMapper(Host& host) : host_(host), search_(host) {}

  // Splits off an optional "X:" and maps the rest, relative to the drive's
  // current directory unless it starts with '\' or '/'. 3 for a drive that
  // does not exist or a ".." above the root. Only the name is mapped: whether
  // the file exists is the caller's business.
  DosError map(const DriveTable& table, std::string_view name, HostPath& out);

 private:
  // The host spelling of `component` in the host directory `directory`: the
  // exact spelling when an entry has it, else the first entry in byte order
  // whose upper-cased name equals the upper-cased component, else `component`.
  std::string component(const std::string& directory, std::string_view component);
  // The same for a component known to have no entry spelled exactly so.
  std::string not_as_spelled(const std::string& directory, std::string_view component);
  // Whether the host has an entry at `path` exactly as spelled.
  bool entry_exists(const std::string& path) { return host_.lstat(path).ok(); }

  Host& host_;
  CaseBlindSearch search_;
};

}  // namespace jorlu
