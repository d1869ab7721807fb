// File name resolution: a name is turned into a full DOS name (drive, colon,
// absolute path, upper-cased, 8.3-shortened) against the current drive and
// directory, before it is opened or deleted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

// The most characters a resolved name may hold, drive and directory included.
constexpr std::size_t kFullNameLimit = 128;

struct ResolvedName {
  std::string absolute_name;       // e.g. "D:\BBS\JORLU.CFG"
  std::size_t last_component = 0;  // where the last component starts in `absolute_name`
  bool wildcard = false;           // the last component holds * or ?
  // The 8.3 rules changed the last component: a dot put in before a ninth
  // character of the name part, or extension characters beyond the third
  // dropped. Blanks at the end of a part are padding and change nothing.
  bool shortened = false;

  // The same name as it goes to the system: the caller's spelling after the
  // 8.3 shortening, "." removed, and relative to the drive's current directory
  // when the caller's name was (a ".." that climbs above the name's own
  // components stays in it). So files are created as spelled and a name in
  // the current directory costs the system one look-up. E.g. "jorlu.cfg".
  std::string spelled_name;
  std::size_t spelled_last_component = 0;  // where the last component starts in `spelled_name`
};

// Failures: kBadFileNameOrNumber for an empty name (unless `for_deletion`),
// kBadFileName for a name the rules refuse (or longer than kFullNameLimit, or
// for deletion one whose last component they shorten), kDeviceUnavailable when
// the drive's current directory cannot be had.
ResolvedName resolve_file_name(System& system, std::string_view name, bool for_deletion = false);

// What the resolution puts before a name given in the current directory of
// the current drive, and so how long such a name may be.
struct DirectoryRoom {
  std::string full;  // "D:\BBS\IN\": drive, root, the directory's components, each with its '\'
  // Whether a plain 8.3 name ("JOTEMP.BAT", resolved as it is spelled) fits
  // after it within kFullNameLimit.
  bool fits(std::string_view plain_name) const;
};
// kDeviceUnavailable when the drive's current directory cannot be had.
DirectoryRoom current_directory_room(System& system);

}  // namespace jorlu
