// A ticket's reading on the fuzz input taken as a ticket's bytes: its split
// into lines, the layout, the tags, the file and the stated numbers, each held
// to the rule it follows, worked out here again the plain way. The two
// positional reductions run on every line as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/ticket_reading.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

bool is_suffix(std::string_view part, std::string_view line) {
  return part.size() <= line.size() && line.substr(line.size() - part.size()) == part;
}

std::string_view without_leading_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void check_reductions(std::string_view line) {
  // Line 1: a blank-free start, at most 8 characters, the end of the line.
  std::string tag = jorlu::area_tag_of(line);
  require(tag.size() <= 8 && is_suffix(tag, line) && (tag.empty() || tag.front() != ' '));
  std::string_view last8 = line.size() <= 8 ? line : line.substr(line.size() - 8);
  require(tag == without_leading_blanks(last8));

  // Line 4: what follows the first blank, or the whole blank-free line.
  std::string name = jorlu::file_name_of(line);
  std::size_t blank = line.find(' ');
  // Only the first blank divides: "File A B.ZIP" gives "A B.ZIP", and a line that ends in its
  // first blank gives an empty name.
  std::string_view expected =
      blank == std::string_view::npos ? line : without_leading_blanks(line.substr(blank + 1));
  require(name == expected);
}

// The value of a line of `keyword`, by the plain rule, or false.
bool plain_value(std::string_view line, std::string_view keyword, std::string& value) {
  if (line.size() < keyword.size() || upper(line.substr(0, keyword.size())) != upper(keyword))
    return false;
  std::string_view rest = line.substr(keyword.size());
  // The keyword must be a whole word: "Areas X" is no Area line, while a bare "Area" is one with
  // an empty value.
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return false;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  value = std::string(rest);
  return true;
}

// The first line of `keyword`: its number (0 for none) and value.
std::size_t first_of(const std::vector<std::string>& lines, std::string_view keyword,
                     std::string& value) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (plain_value(lines[i], keyword, value)) return i + 1;
  // check_reading may pass a string that its layout test already filled; without this a missing
  // keyword would seem to have a value.
  value.clear();
  return 0;
}

// Compares two totals: the lines joined must give the text without its line ends, and their number
// must fit the ends counted. CR LF is one end, LF CR two. An "a", CR LF and "b" make one end and
// an open last line, so two lines.
void check_split(std::string_view text, const std::vector<std::string>& lines) {
  std::string joined;
  std::size_t ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++ends;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      joined += text[i];
    }
  }
  std::string again;
  for (const std::string& line : lines) {
    require(line.find_first_of("\r\n") == std::string::npos);
    again += line;
  }
  require(again == joined);
  // Text after the last end is a line of its own; empty text has no lines at all, and a final CR
  // or LF opens no further one.
  bool open_end = !text.empty() && text.back() != '\r' && text.back() != '\n';
  require(lines.size() == ends + (open_end ? 1 : 0));
}

// The first line of the keyword decides, even if its value is malformed and a later one is not. An
// accepted value is printed and compared with the text, so a sign, a stray character or an
// overflow let through shows as a difference.
void check_number(const jorlu::StatedNumber& number, const std::vector<std::string>& lines,
                  std::string_view keyword, bool hex) {
  std::string value;
  std::size_t line = first_of(lines, keyword, value);
  require(number.line == line);
  if (line == 0) return;
  require(number.text == value);
  require(number.value.has_value() == number.malformed.empty());
  if (!number.value) return;
  char printed[32];
  std::snprintf(printed, sizeof printed, hex ? "%llX" : "%llu",
                static_cast<unsigned long long>(*number.value));
  // Leading zeros and the case of hex letters do not count: "00ff" becomes "FF". One digit stays,
  // so "000" matches a printed "0".
  std::string digits = upper(value);
  while (digits.size() > 1 && digits.front() == '0') digits.erase(0, 1);
  require(digits == printed);
  // Counted with the leading zeros, so nine digits are too many even when the value is small.
  if (hex) require(value.size() <= 8);
}

void check_reading(const std::vector<std::string>& lines) {
  jorlu::TicketReading reading = jorlu::read_ticket_lines(lines);
  require(reading.line_count == lines.size());
  std::string area_value, file_value;
  // The layout by position needs at least four lines, with Area on the first and File on the
  // fourth, each followed by a blank or tab; a length over 4 tells that separator from a bare
  // keyword.
  const bool classic = lines.size() >= 4 && plain_value(lines[0], "Area", area_value) &&
                       lines[0].size() > 4 && plain_value(lines[3], "File", file_value) &&
                       lines[3].size() > 4;
  require((reading.layout == jorlu::TicketLayout::kByPosition) == classic);
  if (classic) {
    require(reading.tag_line == 1 && reading.file_line == 4 && reading.complete());
    require(reading.area_value == area_value);
    std::string positional = jorlu::area_tag_of(lines[0]);
    // The positional tag would be cut to eight characters here, so the full value must stand
    // alone.
    if (area_value.size() > 8) {
      require(reading.tags == std::vector<std::string>{area_value});
    } else {
      require(!reading.tags.empty() && reading.tags[0] == positional);
      // "Area FILES" reduces to "ea FILES" by position, so the value "FILES" follows as a second
      // tag; "Area NODEDIFF" gives the same tag both ways and keeps one.
      bool second = !area_value.empty() && upper(area_value) != upper(positional);
      require(reading.tags.size() == (second ? 2u : 1u));
      if (second) require(reading.tags[1] == area_value);
    }
    // file_name_of divides at a blank and knows no tab, so a line with just a tab after File would
    // come back whole. A tab anywhere before the name therefore calls for the keyword's value.
    std::string_view separator = std::string_view(lines[3]).substr(4);
    separator = separator.substr(0, separator.find_first_not_of(" \t"));
    bool tab = separator.find('\t') != std::string_view::npos;
    require(reading.file_name == (tab ? file_value : jorlu::file_name_of(lines[3])));
  } else {
    std::size_t area_line = first_of(lines, "Area", area_value);
    std::size_t file_line = first_of(lines, "File", file_value);
    require(reading.tag_line == area_line && reading.file_line == file_line);
    require(reading.area_value == area_value);
    bool has_area = area_line != 0 && !area_value.empty();
    bool has_file = file_line != 0 && !file_value.empty();
    require(reading.tags ==
            (has_area ? std::vector<std::string>{area_value} : std::vector<std::string>{}));
    if (has_file) require(reading.file_name == file_value);
    require(reading.complete() == (has_area && has_file));
  }
  require(jorlu::why_not_taken(reading).empty() == reading.complete());
  check_number(reading.size, lines, "Size", false);
  check_number(reading.crc, lines, "Crc", true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = jorlu::split_ticket_text(input);
  check_split(input, lines);
  for (const std::string& line : lines) check_reductions(line);
  // Unlike the split lines, this one can hold CR and LF.
  check_reductions(input);  // the whole input as one line
  check_reading(lines);
  return 0;
}
