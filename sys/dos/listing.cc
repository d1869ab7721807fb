#include "sys/dos/listing.h"

#include <algorithm>

#include "sys/text.h"

namespace jorlu {

bool listed_before(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto ua = static_cast<unsigned char>(upper_byte(a[i]));
    auto ub = static_cast<unsigned char>(upper_byte(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

FoundList listing_of(System& system, std::string_view spec, bool with_directories) {
  // The matches packed as the search keeps them, ordered for the listing.
  FoundList files;
  FindRecord record;
  std::uint8_t attributes = with_directories ? attr::kDirectory : 0;
  DosError error = system.find_first(spec, attributes, record);
  // The search knows its matches at once: the listing takes its room once.
  if (error == dos::kOk) files.reserve(record.pending.size() + 1);
  for (; error == dos::kOk; error = system.find_next(record))
    if (with_directories || !(record.found.attributes & attr::kDirectory))
      files.add(record.found.name, record.found.attributes, record.found.size);
  files.sort_by(listed_before);
  return files;
}

}  // namespace jorlu
