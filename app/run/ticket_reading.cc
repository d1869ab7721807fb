#include "app/run/ticket_reading.h"

#include <limits>

#include "sys/text.h"

namespace jorlu {

namespace {

constexpr std::size_t kAreaTagWidth = 8;
constexpr std::size_t kCrcDigits = 8;
constexpr std::size_t kClassicFileLine = 4;

bool is_blank_or_tab(char c) {
  return c == ' ' || c == '\t';
}

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equal_ignoring_case(text.substr(0, start.size()), start);
}

// The classic layout's test of a line: the keyword, then at least one blank
// or tab (a value may follow or not).
bool begins_with_keyword(std::string_view line, std::string_view keyword) {
  // The size must exceed the keyword's before the next character is indexed. A bare "Area"
  // therefore fails here, though keyword_value accepts it with an empty value.
  return starts_with_ignoring_case(line, keyword) && line.size() > keyword.size() &&
         is_blank_or_tab(line[keyword.size()]);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first line of `keyword` among `lines`: its 1-based number and value.
struct KeywordLine {
  std::size_t line = 0;
  std::string_view value;
};

// The first match wins even when its value is empty, so a bare "Area" hides a later "Area GAMES".
// The value is a view into `lines`, which must outlive the result.
KeywordLine first_line_of(const std::vector<std::string>& lines, std::string_view keyword) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (std::optional<std::string_view> value = keyword_value(lines[i], keyword))
      return {i + 1, *value};
  return {};
}

StatedNumber stated(const std::vector<std::string>& lines, std::string_view keyword,
                    StatedNumber (*parse)(std::string_view)) {
  KeywordLine found = first_line_of(lines, keyword);
  if (found.line == 0) return {};
  StatedNumber number = parse(found.value);
  // Set after parsing, because the parsers return a number whose line is still 0. A Size line
  // without a value thus counts as stated, with `malformed` saying why it holds no number.
  number.line = found.line;
  return number;
}

Presence presence_of(const KeywordLine& line) {
  if (line.line == 0) return Presence::kNoLine;
  return line.value.empty() ? Presence::kNoValue : Presence::kPresent;
}

void read_by_position(const std::vector<std::string>& lines, TicketReading& reading) {
  reading.layout = TicketLayout::kByPosition;
  const std::string& line1 = lines[0];
  const std::string& line4 = lines[kClassicFileLine - 1];

  reading.area = Presence::kPresent;
  reading.tag_line = 1;
  reading.area_value = std::string(*keyword_value(line1, "Area"));
  std::string positional = area_tag_of(line1);
  if (reading.area_value.size() > kAreaTagWidth) {
    reading.tags.push_back(reading.area_value);
  } else {
    reading.tags.push_back(positional);
    // Compared case-blind, so that one tag is not looked up twice: "Area NODEDIFF" gives NODEDIFF
    // both ways and leaves a single tag.
    if (!reading.area_value.empty() && !equal_ignoring_case(reading.area_value, positional))
      reading.tags.push_back(reading.area_value);
  }

  reading.file = Presence::kPresent;
  reading.file_line = kClassicFileLine;
  std::string_view after_keyword = std::string_view(line4).substr(4);
  std::size_t value_start = after_keyword.find_first_not_of(" \t");
  // Holds just the blanks and tabs between File and the name; a tab further on, inside the name,
  // does not change the rule. With no name at all, it is the whole rest of the line.
  std::string_view separator = after_keyword.substr(0, value_start);
  if (separator.find('\t') != std::string_view::npos)
    reading.file_name = std::string(*keyword_value(line4, "File"));
  else
    reading.file_name = file_name_of(line4);
}

void read_by_keyword(const std::vector<std::string>& lines, TicketReading& reading) {
  reading.layout = TicketLayout::kByKeyword;
  KeywordLine area = first_line_of(lines, "Area");
  reading.area = presence_of(area);
  reading.tag_line = area.line;
  reading.area_value = std::string(area.value);
  if (reading.area == Presence::kPresent) reading.tags.push_back(reading.area_value);

  KeywordLine file = first_line_of(lines, "File");
  reading.file = presence_of(file);
  reading.file_line = file.line;
  reading.file_name = std::string(file.value);
}

std::string lack_of(std::string_view keyword, Presence presence, std::size_t line) {
  if (presence == Presence::kNoLine) return "no " + std::string(keyword) + " line";
  return "no value on its " + std::string(keyword) + " line (line " + std::to_string(line) + ")";
}

}  // namespace

std::string area_tag_of(std::string_view line) {
  // The 8 characters are cut before the blanks go: "Area", five blanks and "FOO" make 12
  // characters, the last 8 are the blanks and FOO, and the tag is FOO.
  return trim_leading_blanks(right_part(line, kAreaTagWidth));
}

std::string file_name_of(std::string_view line) {
  // The text after the first blank; position() is 0 when there is none,
  // which leaves the whole line.
  std::size_t blank = position(line, " ");
  // position() counts from 1: in "File A.ZIP" the blank is at 5 of 10 characters, so the right 5,
  // "A.ZIP", remain.
  return trim_leading_blanks(right_part(line, line.size() - blank));
}

std::vector<std::string> split_ticket_text(std::string_view text, std::size_t most) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size() && lines.size() < most; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF is one line end. Without this skip the LF would add an empty line, and the File line
    // would no longer be the fourth.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size() && lines.size() < most) lines.emplace_back(text.substr(start));
  return lines;
}

std::optional<std::string_view> keyword_value(std::string_view line, std::string_view keyword) {
  if (!starts_with_ignoring_case(line, keyword)) return std::nullopt;
  std::string_view rest = line.substr(keyword.size());
  if (!rest.empty() && !is_blank_or_tab(rest.front())) return std::nullopt;
  std::size_t first = rest.find_first_not_of(" \t");
  // An empty view, not nullopt: the line is one of this keyword, and callers report it as lacking
  // a value, not as absent.
  if (first == std::string_view::npos) return std::string_view();
  std::size_t last = rest.find_last_not_of(" \t");
  return rest.substr(first, last - first + 1);
}

StatedNumber parse_size_value(std::string_view text) {
  StatedNumber number;
  number.text = std::string(text);
  if (text.empty()) {
    number.malformed = "no value";
    return number;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') {
      number.malformed = "not a decimal number of bytes";
      return number;
    }
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, a digit 5 still passes and gives the 64-bit maximum; a digit 6 lowers
    // the bound to 1844674407370955160 and is refused.
    if (value > (kMost - digit) / 10) {
      number.malformed = "too large for a size";
      return number;
    }
    value = value * 10 + digit;
  }
  number.value = value;
  return number;
}

StatedNumber parse_crc_value(std::string_view text) {
  StatedNumber number;
  number.text = std::string(text);
  if (text.empty()) {
    number.malformed = "no value";
    return number;
  }
  for (char c : text) {
    if (hex_digit(c) < 0) {
      number.malformed = "not a hexadecimal CRC-32";
      return number;
    }
  }
  // Leading zeros may be dropped, never added.
  if (text.size() > kCrcDigits) {
    number.malformed = "more than 8 hexadecimal digits for a CRC-32";
    return number;
  }
  std::uint64_t value = 0;
  // Each digit adds four bits: "1A" goes from 1 to 1 * 16 + 10 = 26. The checks above keep
  // hex_digit's -1 out and limit the result to 32 bits.
  for (char c : text) value = value << 4 | static_cast<std::uint64_t>(hex_digit(c));
  number.value = value;
  return number;
}

TicketReading read_ticket_lines(const std::vector<std::string>& lines) {
  TicketReading reading;
  reading.line_count = lines.size();
  if (lines.size() >= kClassicFileLine && begins_with_keyword(lines[0], "Area") &&
      begins_with_keyword(lines[kClassicFileLine - 1], "File"))
    read_by_position(lines, reading);
  else
    read_by_keyword(lines, reading);
  reading.size = stated(lines, "Size", parse_size_value);
  reading.crc = stated(lines, "Crc", parse_crc_value);
  return reading;
}

std::string why_not_taken(const TicketReading& reading) {
  // Comes before the other reasons: in a ticket cut short, a missing line may merely lie beyond
  // the cut.
  if (reading.over_long)
    return "it is longer than a ticket is read to (" + std::to_string(kMostTicketLines) +
           " lines, " + std::to_string(kMostTicketBytes) + " bytes)";
  std::string why;
  if (reading.area != Presence::kPresent) why = lack_of("Area", reading.area, reading.tag_line);
  if (reading.file != Presence::kPresent) {
    why += why.empty() ? "" : " and ";
    why += lack_of("File", reading.file, reading.file_line);
  }
  return why.empty() ? why : "it has " + why;
}

std::string how_it_was_read(const TicketReading& reading) {
  if (reading.layout == TicketLayout::kByPosition) return "by position (lines 1 and 4)";
  auto where = [](std::string_view keyword, std::size_t line) {
    return std::string(keyword) + (line == 0 ? " on no line" : " on line " + std::to_string(line));
  };
  return "by keyword (" + where("Area", reading.tag_line) + ", " +
         where("File", reading.file_line) + ")";
}

}  // namespace jorlu
