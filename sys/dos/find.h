// The rules of a directory search: which host names a search can see (valid
// 8.3 names only) and how a DOS wildcard pattern matches them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace jorlu {

// Whether the last component of a search holds '*' or '?'.
bool has_wildcard(std::string_view component);

// A valid 8.3 name, upper-cased: not empty, no leading dot, at most one dot, a
// base of 1 to 8 bytes and, after a dot, an extension of 1 to 3; no byte below
// 0x21 and none of "*+,/:;<=>?[\]|. Case does not change the answer.
bool is_valid_83_name(std::string_view name);

// A search pattern as DOS keeps it: 8 base and 3 extension positions, blank
// padded, upper-cased; '*' fills the rest of its field with '?'.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  // `name` must be a valid 8.3 name; '?' matches any byte, the padding included.
  bool matches(std::string_view name) const;

 private:
  std::array<char, 11> fields_;
};

// Whether an entry with `entry_attributes` is found by a search for
// `search_attributes`: hidden, system and directory entries only when asked for.
bool attributes_admit(std::uint8_t entry_attributes, std::uint8_t search_attributes);

}  // namespace jorlu
