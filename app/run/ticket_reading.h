// How a ticket's lines are read: which layout it has, the area tags to look
// up, the announced file, and the size and CRC it states. Pure rules over the
// lines; reading them from the file is ticket_file's.
//
// A ticket is in the classic layout when its line 1 begins with the keyword
// Area and its line 4 with the keyword File; it is read by position, as the
// classic tickers wrote it. Any other ticket is read by its keywords, as
// today's writers order them (a "Created by" line first, To before File,
// Areadesc on line 2, ...). A keyword is matched case-blind and is followed by
// one or more blanks or tabs, then its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorlu {

// Line 1 read by position: its last 8 characters, then leading blanks removed.
std::string area_tag_of(std::string_view line);

// Line 4 read by position: the text after the first blank, then leading
// blanks removed; the whole line when it holds no blank. Trailing blanks stay.
std::string file_name_of(std::string_view line);

// A ticket's bytes as lines: each ends at CR LF, CR or LF alone; a line end
// at the end of the text starts no further line. At most `most` lines; the
// text after them is left out.
std::vector<std::string> split_ticket_text(std::string_view text,
                                           std::size_t most = static_cast<std::size_t>(-1));

// The value of a keyword line: the text after the keyword and the blanks and
// tabs that follow it, trailing blanks and tabs removed. None when `line` is
// not a line of `keyword` (Areadesc is no Area line); the keyword alone, or
// followed by blanks only, has an empty value.
std::optional<std::string_view> keyword_value(std::string_view line, std::string_view keyword);

// The most of a ticket that is read: 1 MiB of its lines, 65,536 lines. A
// ticket holds a few kilobytes; a longer file is no ticket to act on.
constexpr std::size_t kMostTicketBytes = std::size_t{1} << 20;
constexpr std::size_t kMostTicketLines = 65536;

enum class TicketLayout { kByPosition, kByKeyword };

// How a ticket carries one of the two values it must have.
enum class Presence {
  kPresent,
  kNoLine,   // no line of the keyword
  kNoValue,  // its first line of the keyword has nothing after the keyword
};

// A number the ticket states (Size in decimal bytes, Crc as up to 8 hex
// digits in either case), or why what it states is no such number.
struct StatedNumber {
  std::size_t line = 0;  // 1-based; 0: the ticket states none
  std::string text;      // the value as written
  std::optional<std::uint64_t> value;
  std::string malformed;  // why `text` is no such number; empty when `value` holds it

  bool stated() const { return line != 0; }
};

// "123456": a decimal size in bytes that fits 64 bits.
StatedNumber parse_size_value(std::string_view text);
// "1A2B3C4D", "1a2b3c4d", "B3C4D": a CRC-32 of 1 to 8 hex digits.
StatedNumber parse_crc_value(std::string_view text);

struct TicketReading {
  TicketLayout layout = TicketLayout::kByKeyword;
  std::size_t line_count = 0;  // the lines read

  // The tags to look up, in order: the first that finds an area is the
  // ticket's. Empty when the ticket lacks an Area value.
  std::vector<std::string> tags;
  std::size_t tag_line = 0;  // the line they came from; 0: none
  Presence area = Presence::kNoLine;
  std::string area_value;  // the Area line's value as keyword_value gives it

  std::string file_name;
  std::size_t file_line = 0;  // 0: none
  Presence file = Presence::kNoLine;

  StatedNumber size;
  StatedNumber crc;

  // The file goes on past the most a ticket is read to (kMostTicketBytes,
  // kMostTicketLines): what was read is not all of it.
  bool over_long = false;

  // Whether the ticket can be taken: read whole, it names an area and a file.
  bool complete() const {
    return !over_long && area == Presence::kPresent && file == Presence::kPresent;
  }
};

// The reading of a ticket whose lines are `lines` (without their line ends).
//
// By position (classic layout): the tag is line 1 by area_tag_of, the file
// line 4 by file_name_of, as they always were, with these mends:
// - an Area value longer than 8 characters is the only tag, since its last
//   8 characters can name another area (AGORA_NODEDIFF is not NODEDIFF);
// - otherwise, when the Area value differs from the positional tag, it is
//   the second tag, tried when the first finds no area (Area GAMES gives
//   the positional tag "ea GAMES", a trailing blank on line 1 is kept in
//   it);
// - when the blanks and tabs after File on line 4 hold a tab, the positional
//   rule would keep the keyword or the tab in the name: the File value is
//   the file.
// By keyword: the first Area line's value is the one tag, the first File
// line's value the file.
// Size and Crc: the first line of each keyword, in either layout.
TicketReading read_ticket_lines(const std::vector<std::string>& lines);

// Why a ticket that is not complete is not taken, for the line that names
// it: "it has no File line", "it has no value on its Area line (line 3)",
// both joined by " and ", or that it is longer than a ticket is read to.
// Empty for a complete ticket.
std::string why_not_taken(const TicketReading& reading);

// "by position (lines 1 and 4)", "by keyword (Area on line 3, File on line 2)".
std::string how_it_was_read(const TicketReading& reading);

}  // namespace jorlu
