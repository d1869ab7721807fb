/*
 * Decides what a search sees by comparing eleven-byte fields, eight for the base and three for the
 * extension. Pattern and name both go through fill_field, so case and padding are settled before
 * any byte is compared. The matching relies on is_valid_83_name having accepted the name, since
 * fill_field silently cuts what does not fit.
 */
#include "sys/dos/find.h"

#include "sys/dos/system.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// Fills `width` positions from `text`: '*' fills the rest with '?', bytes
// beyond the field are dropped, the rest is blank.
void fill_field(std::string_view text, char* field, std::size_t width) {
  std::size_t i = 0;
  for (char c : text) {
    if (i == width) break;
    if (c == '*') {
      while (i < width) field[i++] = '?';
      break;
    }
    field[i++] = upper_byte(c);
  }
  while (i < width) field[i++] = ' ';
}

}  // namespace

bool has_wildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

bool is_valid_83_name(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  // ".X" fails here: its base, the part before the first dot, is empty.
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 3) return false;
    if (extension.find('.') != std::string_view::npos) return false;
  }
  for (char c : name)
    if (c != '.' && is_reserved_in_file_names(c)) return false;
  return true;
}

WildcardPattern::WildcardPattern(std::string_view pattern) {
  std::size_t dot = pattern.find('.');
  fill_field(pattern.substr(0, dot), fields_.data(), 8);
  // Without a dot the extension stays blank, so "*" matches README but not A.TXT, while "*.*"
  // matches both.
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  fill_field(extension, fields_.data() + 8, 3);
}

bool WildcardPattern::matches(std::string_view name) const {
  std::array<char, 11> fields;
  std::size_t dot = name.find('.');
  fill_field(name.substr(0, dot), fields.data(), 8);
  fill_field(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1),
             fields.data() + 8, 3);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields_[i] != '?' && fields_[i] != fields[i]) return false;
  return true;
}

bool attributes_admit(std::uint8_t entry_attributes, std::uint8_t search_attributes) {
  constexpr std::uint8_t kRestricting = attr::kHidden | attr::kSystem | attr::kDirectory;
  // Each restricting bit must be asked for: a hidden directory (0x12) searched with 0x10 leaves
  // 0x02 and is refused.
  return (entry_attributes & kRestricting & ~search_attributes) == 0;
}

}  // namespace jorlu
