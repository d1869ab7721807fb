#include "sys/dos/case_match.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "sys/dos/drive_table.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// Spellings to look up before reading the directory is the cheaper way: one
// look-up of a missing name costs about as much as reading five to ten
// entries (ext4 and tmpfs, warm caches).
constexpr unsigned long kEntriesPerProbe = 8;

// A directory's entries, from what its size says: tmpfs counts 20 bytes an
// entry, ext4 whole 4 KiB blocks of entries of 8 bytes and the name rounded
// up to 4 (about 24 to 28 bytes for 8.3 names, blocks partly filled). 24
// bytes an entry errs towards more entries, that is towards the look-ups,
// whose cost has a bound.
unsigned long estimated_entries(const HostStat& facts) {
  return static_cast<unsigned long>(facts.size / 24);
}

}  // namespace

std::optional<std::string> scan_for_case_match(Host& host, const std::string& directory,
                                               std::string_view component) {
  std::optional<std::string> best;
  // Reading a directory needs no search permission: no entry is looked up.
  HostStatus listed = host.list(
      directory,
      [&](std::string_view name) {
        if (name.size() == component.size() && equal_ignoring_case(name, component) &&
            (!best || name < *best))
          best = std::string(name);
        return false;
      },
      [](std::string_view, const HostStat&) {});
  if (!listed) return std::nullopt;
  return best;
}

// The spellings that equal the component case-blind differ only in the case
// of its letters, so the first byte in which two of them differ is a letter,
// upper-case in one and lower-case in the other; every upper-case letter
// ('A' to 'Z', 0x41 to 0x5A) is below every lower-case one (0x61 to 0x7A).
// Read the letters' cases, first letter first, as the bits of a number,
// upper-case 0 and lower-case 1: the spelling with the smaller number is the
// smaller in byte order. Counting up from 0 looks them up in byte order, and
// the first that exists is the first match a scan would keep.
std::optional<std::string> probe_for_case_match(Host& host, const std::string& directory,
                                                std::string_view component, bool& unsure) {
  unsure = false;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < component.size(); ++i)
    if (is_letter(component[i])) letters.push_back(i);
  std::string path = directory;
  append_host_component(path, component);
  const std::size_t at = path.size() - component.size();
  const unsigned long count = 1UL << letters.size();
  for (unsigned long number = 0; number < count; ++number) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      bool lower = (number >> (letters.size() - 1 - k)) & 1;
      char c = component[letters[k]];
      path[at + letters[k]] = lower ? lower_byte(c) : upper_byte(c);
    }
    HostResult<HostStat> entry = host.lstat(path);
    if (entry) return path.substr(at);
    if (entry.error_number() != ENOENT) {
      unsure = true;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> first_case_match(Host& host, const std::string& directory,
                                            const HostStat& facts, std::string_view component) {
  auto letters =
      static_cast<std::size_t>(std::count_if(component.begin(), component.end(), is_letter));
  // Names longer than a host name have no entry, and spellings beyond 2^20
  // are never cheaper than reading the directory.
  if (letters < 20 && (1UL << letters) * kEntriesPerProbe <= estimated_entries(facts)) {
    bool unsure = false;
    std::optional<std::string> match = probe_for_case_match(host, directory, component, unsure);
    if (!unsure) return match;
  }
  return scan_for_case_match(host, directory, component);
}

}  // namespace jorlu
