/*
 * Turns a stated size, CRC and source into one line of text and back. Decoding takes two
 * blank-ended fields off the front, so what remains, blanks included, is the source. One malformed
 * part voids the whole value.
 */
#include "sys/checksum/stated_file.h"

#include <charconv>

namespace jorlu {

namespace {

constexpr std::string_view kNotStated = "-";

// The field up to the next blank, taken off `text`; nothing without a blank.
std::optional<std::string_view> take_field(std::string_view& text) {
  std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view field = text.substr(0, blank);
  text.remove_prefix(blank + 1);
  return field;
}

// Digits only, all of them, in the base, at most `longest` of them.
template <typename Number>
bool parse_number(std::string_view field, int base, std::size_t longest, Number& out) {
  if (field.empty() || field.size() > longest || field.front() == '+' || field.front() == '-')
    return false;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out, base);
  // Both tests are needed: a number too large sets the error, while "12x" parses as 12 and stops
  // short of the end.
  return error == std::errc() && end == field.data() + field.size();
}

}  // namespace

std::string crc_text(std::uint32_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  // Fills from the right, lowest four bits first, so 0xABCD gives "0000ABCD".
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kDigits[crc & 0xF];
  return text;
}

std::string encode_stated_file(const StatedFile& stated) {
  std::string text = stated.size ? std::to_string(*stated.size) : std::string(kNotStated);
  text += ' ';
  text += stated.crc ? crc_text(*stated.crc) : std::string(kNotStated);
  text += ' ';
  text += stated.source;
  return text;
}

std::optional<StatedFile> decode_stated_file(std::string_view text) {
  std::optional<std::string_view> size = take_field(text);
  std::optional<std::string_view> crc = size ? take_field(text) : std::nullopt;
  // Without a size field `crc` is empty too, so this one test covers both fields.
  if (!crc || text.empty()) return std::nullopt;
  StatedFile stated{std::string(text), {}, {}};
  if (*size != kNotStated) {
    std::uint64_t value = 0;
    // 20 digits hold the largest 64-bit value; a larger 20-digit number fails as overflow.
    if (!parse_number(*size, 10, 20, value)) return std::nullopt;
    stated.size = value;
  }
  if (*crc != kNotStated) {
    std::uint32_t value = 0;
    if (!parse_number(*crc, 16, 8, value)) return std::nullopt;
    stated.crc = value;
  }
  if (!stated.size && !stated.crc) return std::nullopt;
  return stated;
}

}  // namespace jorlu
