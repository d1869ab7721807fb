/*
 * Appends names to one buffer and hands entries out by advancing next_, keeping taken ones until
 * the list runs out.
 */
#include "sys/dos/found_list.h"

namespace jorlu {

void FoundList::add(std::string_view name, std::uint8_t attributes, std::uint64_t size) {
  // The offset must be read before the append below moves the buffer's end.
  entries_.push_back(Entry{static_cast<std::uint32_t>(names_.size()),
                           static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 255)),
                           attributes, size});
  names_.append(name.substr(0, 255));
}

bool FoundList::take(FoundFile& out) {
  if (next_ >= entries_.size()) {
    *this = FoundList{};
    return false;
  }
  const Entry& entry = entries_[next_++];
  out.name = std::string(name_of(entry));
  out.attributes = entry.attributes;
  out.size = entry.size;
  return true;
}

}  // namespace jorlu
