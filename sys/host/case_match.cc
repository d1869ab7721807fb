#include "sys/host/case_match.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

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
unsigned long estimated_entries(const struct stat& info) {
  return static_cast<unsigned long>(info.st_size) / 24;
}

}  // namespace

std::optional<std::string> scan_for_case_match(int dir_fd, std::string_view component) {
  // A duplicate, not a new open of ".": that would need search permission,
  // which reading a directory does not.
  int fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != component.size() || !equal_ignoring_case(name, component)) continue;
    if (!best || name < *best) best = std::string(name);
  }
  ::closedir(dir);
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
std::optional<std::string> probe_for_case_match(int dir_fd, std::string_view component,
                                                bool& unsure) {
  unsure = false;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < component.size(); ++i)
    if (is_letter(component[i])) letters.push_back(i);
  std::string spelling(component);
  const unsigned long count = 1UL << letters.size();
  for (unsigned long number = 0; number < count; ++number) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      bool lower = (number >> (letters.size() - 1 - k)) & 1;
      char c = component[letters[k]];
      spelling[letters[k]] = lower ? lower_byte(c) : upper_byte(c);
    }
    struct stat info;
    if (::fstatat(dir_fd, spelling.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return spelling;
    if (errno != ENOENT) {
      unsure = true;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> first_case_match(int dir_fd, std::string_view component) {
  auto letters =
      static_cast<std::size_t>(std::count_if(component.begin(), component.end(), is_letter));
  struct stat info;
  // Names longer than a host name have no entry, and spellings beyond 2^20
  // are never cheaper than reading the directory.
  if (letters < 20 && ::fstat(dir_fd, &info) == 0 &&
      (1UL << letters) * kEntriesPerProbe <= estimated_entries(info)) {
    bool unsure = false;
    std::optional<std::string> match = probe_for_case_match(dir_fd, component, unsure);
    if (!unsure) return match;
  }
  return scan_for_case_match(dir_fd, component);
}

}  // namespace jorlu
