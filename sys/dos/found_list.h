// The matches a search has still to hand out, packed: every name in one
// buffer and a 16-byte entry for each, so that a listing of a hundred thousand
// names takes little more than the names themselves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jorlu {

// What find-first and find-next fill (the disk transfer area).
struct FoundFile {
  std::string name;  // host spelling of the last component
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

class FoundList {
 public:
  // Room for `entries` matches of 8.3 names (12 bytes at most), taken once so
  // that the list is never copied to grow; room not written to takes no memory.
  void reserve(std::size_t entries) {
    entries_.reserve(entries);
    names_.reserve(entries * 12);
  }
  // `name` is one host name: at most 255 bytes.
  void add(std::string_view name, std::uint8_t attributes, std::uint64_t size);
  // Orders what is left by the bytes of the names, or by `less` on the names.
  void sort_by_name() { sort_by(std::less<std::string_view>()); }
  template <typename Less>
  void sort_by(Less less) {
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(),
              [&](const Entry& a, const Entry& b) { return less(name_of(a), name_of(b)); });
  }
  // The next match into `out`; false, with the list emptied, when none is left.
  bool take(FoundFile& out);
  // The matches left.
  std::size_t size() const { return entries_.size() - next_; }
  bool empty() const { return size() == 0; }

 private:
  struct Entry {
    std::uint32_t offset;  // of the name in names_
    std::uint8_t length;
    std::uint8_t attributes;
    std::uint64_t size;
  };
  std::string_view name_of(const Entry& entry) const {
    return std::string_view(names_).substr(entry.offset, entry.length);
  }

  std::string names_;
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
};

}  // namespace jorlu
