/*
 * Byte-wise rules for texts and DOS names, built from a few small tests. Case folding goes through
 * upper_byte and lower_byte, which compare against ASCII ranges, so the locale plays no part and
 * bytes from 0x80 up stay as they are. No function keeps state between calls. Most results are
 * fresh strings, but without_trailing_blanks returns a view into its argument, whose bytes must
 * outlive it.
 */
#include "sys/text.h"

namespace jorlu {

char upper_byte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

char lower_byte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_byte(c);
  return out;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_byte(c);
  return out;
}

std::string right_part(std::string_view text, std::size_t n) {
  // Tested first because the subtraction below is unsigned: 3 - 5 would wrap and substr would
  // throw.
  if (n >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - n));
}

std::string trim_leading_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return std::string(text.substr(i));
}

std::size_t position(std::string_view text, std::string_view pattern) {
  // Without this, an empty pattern would be found in an empty text and give 1.
  if (text.empty()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

bool is_special_in_file_names(char c) {
  constexpr std::string_view kSpecial = "\"+,;<=>[]|";
  return kSpecial.find(c) != std::string_view::npos;
}

bool is_reserved_in_file_names(char c) {
  // Where char is signed, 0x80 and up would be negative without the cast and count as reserved.
  if (static_cast<unsigned char>(c) <= 0x20) return true;
  constexpr std::string_view kWildcardsAndSeparators = "*?:\\/";
  return kWildcardsAndSeparators.find(c) != std::string_view::npos || is_special_in_file_names(c);
}

std::string_view device_of_name(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"NUL",  "CON",  "AUX",  "PRN",  "CLOCK$", "COM1",
                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  // With neither byte present the whole name is the base, so "COM10" matches no device.
  std::string_view base = name.substr(0, name.find_first_of(".:"));
  for (std::string_view device : kDevices)
    if (equal_ignoring_case(base, device)) return device;
  // A match returns the table's upper-case spelling, which does not depend on the lifetime of
  // name.
  return {};
}

bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':';
}

bool names_no_directory(std::string_view path) {
  // "D:" is true, "D:\" is not: it names the root.
  return path.empty() || (has_drive_prefix(path) && path.size() == 2);
}

std::string_view without_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_byte(a[i]) != upper_byte(b[i])) return false;
  return true;
}

std::string with_control_bytes_escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      // High digit first, always two: a tab, 0x09, becomes \x09.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted_and_escaped(std::string_view text) {
  return "\"" + with_control_bytes_escaped(text) + "\"";
}

}  // namespace jorlu
