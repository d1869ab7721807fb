/*
 * Checks how the text of a ticket turns into the area tags and file name a run acts on, from
 * single string helpers up to files on disk. Text is split into lines, the lines are read into a
 * TicketReading either by position or by keyword, and the reading then tells whether it is
 * complete, how it was read and why it is not taken. The TicketFile fixture sends bytes through a
 * real file and channel to the same reading, and looks the tags up in a jorlu.cfg. Most tests are
 * tables of literal cases, streamed into the message so that a failing row can be told.
 */
#include "app/run/ticket_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run/ticket_file.h"
#include "config/config_file.h"
#include "sys/failure_numbers.h"
#include "sys/files/channels.h"
#include "sys/text.h"
#include "tests/support/failure_of.h"
#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// A classic ticket with this line 1 and line 4.
Lines classic(const std::string& line1, const std::string& line4 = "File NAME.ZIP") {
  return {line1, "Origin 2:292/854", "From 2:292/854", line4, "Desc A file", "Crc 3A6B1F0C"};
}

// The cut comes first and the blanks go second: "Area GAMES" has 10 characters, so its last eight
// are "ea GAMES", while "Area     GAMES" leaves three blanks and GAMES, which gives GAMES.
// Trailing blanks count among the eight, so "Area ABCDEFGH " loses its A. A tab is not a blank
// here.
TEST(TicketReading, AreaTagIsTheLastEightCharactersLessLeadingBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"Area ABCDEFGH", "ABCDEFGH"},
      {"Area ABCDEFGHIJ", "CDEFGHIJ"},
      {"Area GAMES", "ea GAMES"},
      {"Area SDS", "Area SDS"},
      {"   GAMES", "GAMES"},
      {"Area ABCDEFGH ", "BCDEFGH "},
      {"", ""},
      {"\tGAMES", "\tGAMES"},
      {"Area     GAMES", "GAMES"},
  };
  for (const auto& [line, tag] : cases) EXPECT_EQ(area_tag_of(line), tag) << line;
}

// The whole run of blanks after the keyword is skipped, but trailing blanks stay in the name. A
// line with no blank is returned whole, so "File" names itself, while "File " gives an empty name.
// A tab does not separate.
TEST(TicketReading, FileNameIsTheTextAfterTheFirstBlank) {
  const std::pair<const char*, const char*> cases[] = {
      {"File NAME.ZIP", "NAME.ZIP"},
      {"File   NAME.ZIP", "NAME.ZIP"},
      {"File NAME.ZIP ", "NAME.ZIP "},
      {"NAME.ZIP", "NAME.ZIP"},
      {"File", "File"},
      {"File ", ""},
      {"", ""},
      {"File\tNAME.ZIP", "File\tNAME.ZIP"},
      {"File A B", "A B"},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(file_name_of(line), name) << line;
}

TEST(TicketReading, LinesEndAtCrLfCrOrLfAlone) {
  // CR LF counts as one end, but LF CR as two, which is why "A\n\rB" has an empty line in the
  // middle. An end closes the line before it and opens none after it, so "A\r\n" is one line and
  // empty text is no line at all. Blanks and tabs within a line are kept.
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"A\n\rB", {"A", "", "B"}},  // LF, then a CR alone
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\r\n\nB", {"A", "", "B"}},
      {"", {}},
      {"\r\n", {""}},
      {"A", {"A"}},
      {"A\tB \r\n", {"A\tB "}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_ticket_text(c.text), c.lines) << c.text;
  // The second argument caps the number of lines returned: C is dropped here, and a text of
  // exactly two lines comes back whole.
  EXPECT_EQ(split_ticket_text("A\nB\nC\n", 2), (Lines{"A", "B"}));
  EXPECT_EQ(split_ticket_text("A\nB", 2), (Lines{"A", "B"}));
}

TEST(TicketReading, KeywordValues) {
  // An empty value and no value differ: "Area" alone is the keyword without a value, while
  // "Areadesc ..." and " Area GAMES" are not that keyword at all. The keyword must start the line
  // and be followed by a blank, a tab or the line's end. Blanks and tabs are trimmed from both
  // ends of the value and kept inside it.
  const struct {
    const char* line;
    const char* keyword;
    std::optional<std::string> value;
  } cases[] = {
      {"Area GAMES", "Area", "GAMES"},
      {"area GAMES", "Area", "GAMES"},
      {"AREA\tGAMES", "Area", "GAMES"},
      {"Area \t  GAMES \t ", "Area", "GAMES"},
      {"Area GAMES DOS", "Area", "GAMES DOS"},
      {"Area", "Area", ""},
      {"Area   ", "Area", ""},
      {"Areadesc Weekly Infopacks", "Area", std::nullopt},
      {" Area GAMES", "Area", std::nullopt},
      {"Are", "Area", std::nullopt},
      {"Fullname A Long Name.zip", "File", std::nullopt},
      {"File a b.zip", "File", "a b.zip"},
      {"crc 1a2b", "Crc", "1a2b"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> value = keyword_value(c.line, c.keyword);
    EXPECT_EQ(value.has_value(), c.value.has_value()) << c.line;
    // Both sides must hold a value before either is dereferenced; a mismatch has already been
    // reported by the check above.
    if (value && c.value) {
      EXPECT_EQ(*value, *c.value) << c.line;
    }
  }
}

// Line 1 of a classic ticket: the positional tag, as it always was, then
// the mends (an Area value longer than 8 characters is the only tag; a
// value that differs is tried after the positional tag).
TEST(TicketReading, ClassicTagsInTheOrderTheyAreLookedUp) {
  // "Area GAMES" gives the positional "ea GAMES" and then the value GAMES, in that order; with
  // more blanks both come out as GAMES and it is listed once. "Area ABCDEFGHIJ" has a value of 10
  // characters, so its positional tail CDEFGHIJ, which might name some other area, is not tried.
  // Where the value is empty, as in "Area ", the positional tag stands alone.
  const struct {
    const char* line1;
    Lines tags;
  } cases[] = {
      {"Area ABCDEFGH", {"ABCDEFGH"}},
      {"Area ABCDEFGHIJ", {"ABCDEFGHIJ"}},
      {"Area AGORA_NODEDIFF", {"AGORA_NODEDIFF"}},
      {"Area PDF_FIDONEWS", {"PDF_FIDONEWS"}},
      {"Area GAMES", {"ea GAMES", "GAMES"}},
      {"Area SDS", {"Area SDS", "SDS"}},
      {"Area     GAMES", {"GAMES"}},
      {"Area ABCDEFGH ", {"BCDEFGH ", "ABCDEFGH"}},
      {"Area NODEDIFF ", {"ODEDIFF ", "NODEDIFF"}},
      {"Area gamesdos", {"gamesdos"}},
      {"Area   Gamesdos", {"Gamesdos"}},
      {"AREA games", {"EA games", "games"}},
      {"Area\tGAMES", {"ea\tGAMES", "GAMES"}},
      {"Area ", {"Area "}},
      {"Area \t", {"Area \t"}},
  };
  for (const auto& c : cases) {
    TicketReading reading = read_ticket_lines(classic(c.line1));
    EXPECT_EQ(reading.layout, TicketLayout::kByPosition) << c.line1;
    EXPECT_EQ(reading.tags, c.tags) << c.line1;
    EXPECT_EQ(reading.tag_line, 1u) << c.line1;
    EXPECT_EQ(reading.file_name, "NAME.ZIP") << c.line1;
    EXPECT_EQ(reading.file_line, 4u) << c.line1;
    EXPECT_TRUE(reading.complete()) << c.line1;
  }
}

// Line 4 of a classic ticket: by position, trailing blanks and all, except
// where a tab after the keyword would keep it (or the tab) in the name.
TEST(TicketReading, ClassicFileByPosition) {
  // The tab matters only next to the keyword: "File \tNAME.ZIP\t" is trimmed at both ends, whereas
  // the tab inside "NAME\t.ZIP" stays and "NAME.ZIP " keeps its trailing blank. An empty name does
  // not move the ticket to the keyword layout.
  const std::pair<const char*, const char*> cases[] = {
      {"File NAME.ZIP", "NAME.ZIP"},
      {"File   NAME.ZIP", "NAME.ZIP"},
      {"File NAME.ZIP ", "NAME.ZIP "},
      {"FILE name.zip", "name.zip"},
      {"File A B", "A B"},
      {"File ", ""},
      {"File\tNAME.ZIP", "NAME.ZIP"},
      {"File \tNAME.ZIP\t", "NAME.ZIP"},
      {"File\t", ""},
      {"File NAME\t.ZIP", "NAME\t.ZIP"},
  };
  for (const auto& [line4, file] : cases) {
    TicketReading reading = read_ticket_lines(classic("Area ABCDEFGH", line4));
    EXPECT_EQ(reading.layout, TicketLayout::kByPosition) << line4;
    EXPECT_EQ(reading.file_name, file) << line4;
  }
}

TEST(TicketReading, LayoutTagAndFileOfWholeTickets) {
  const struct {
    const char* what;
    Lines lines;
    TicketLayout layout;
    Lines tags;
    std::size_t tag_line;
    const char* file;
    std::size_t file_line;
  } cases[] = {
      {"the classic layout",
       {"Area NODEDIFF", "Origin 2:292/854", "From 2:292/854", "File NODEDIFF.Z23"},
       TicketLayout::kByPosition,
       {"NODEDIFF"},
       1,
       "NODEDIFF.Z23",
       4},
      {"lower-case keywords in the classic layout",
       {"area nodediff", "origin 2:292/854", "from 2:292/854", "file nodediff.z23"},
       TicketLayout::kByPosition,
       {"nodediff"},
       1,
       "nodediff.z23",
       4},
      {"a Created by line first",
       {"Created by a ticker, written by its author", "File fsxinfo.zip", "Area fsx_info",
        "Areadesc Weekly Infopacks", "Desc Weekly infopack", "From 21:1/100"},
       TicketLayout::kByKeyword,
       {"fsx_info"},
       3,
       "fsxinfo.zip",
       2},
      {"To before File",
       {"Area NODEDIFF", "Origin 2:292/854", "From 2:292/854", "To A Sysop, 2:292/1",
        "File NODEDIFF.Z23"},
       TicketLayout::kByKeyword,
       {"NODEDIFF"},
       1,
       "NODEDIFF.Z23",
       5},
      {"Areadesc on line 2",
       {"Area NODEDIFF", "Areadesc The nodelist's weekly differences", "Origin 2:292/854",
        "From 2:292/854", "File NODEDIFF.Z23"},
       TicketLayout::kByKeyword,
       {"NODEDIFF"},
       1,
       "NODEDIFF.Z23",
       5},
      {"three lines",
       {"Area NODEDIFF", "Origin 2:292/854", "File NODEDIFF.Z23"},
       TicketLayout::kByKeyword,
       {"NODEDIFF"},
       1,
       "NODEDIFF.Z23",
       3},
      {"lower-case keywords, tabs, trailing blanks",
       {"created by someone", "file\tfsxinfo.zip \t", "area\t\tfsx_info  ", "desc x"},
       TicketLayout::kByKeyword,
       {"fsx_info"},
       3,
       "fsxinfo.zip",
       2},
      {"a 12-character tag, the first of two Area lines",
       {"Created by x", "Areadesc Not the area", "Area PDF_FIDONEWS", "Area OTHER", "Fullname x",
        "File FNEWS.PDF", "File OTHER.ZIP"},
       TicketLayout::kByKeyword,
       {"PDF_FIDONEWS"},
       3,
       "FNEWS.PDF",
       6},
      {"line 4 is File alone: not the classic layout",
       {"Area NODEDIFF", "Origin 2:292/854", "From 2:292/854", "File", "File NODEDIFF.Z23"},
       TicketLayout::kByKeyword,
       {"NODEDIFF"},
       1,
       "",
       4},
      {"line 1 holds blanks before the keyword",
       {" Area NODEDIFF", "Origin 2:292/854", "From 2:292/854", "File NODEDIFF.Z23"},
       TicketLayout::kByKeyword,
       {},
       0,
       "NODEDIFF.Z23",
       4},
  };
  for (const auto& c : cases) {
    TicketReading reading = read_ticket_lines(c.lines);
    EXPECT_EQ(reading.layout, c.layout) << c.what;
    EXPECT_EQ(reading.tags, c.tags) << c.what;
    EXPECT_EQ(reading.tag_line, c.tag_line) << c.what;
    EXPECT_EQ(reading.file_name, c.file) << c.what;
    EXPECT_EQ(reading.file_line, c.file_line) << c.what;
    EXPECT_EQ(reading.line_count, c.lines.size()) << c.what;
  }
}

TEST(TicketReading, WhatATicketThatIsNotTakenLacks) {
  const struct {
    Lines lines;
    Presence area, file;
    const char* why;
    const char* how;
  } cases[] = {
      {{"Created by x", "File A.ZIP", "Desc y"},
       Presence::kNoLine,
       Presence::kPresent,
       "it has no Area line",
       "by keyword (Area on no line, File on line 2)"},
      {{"Area NODEDIFF", "Origin 2:292/854", "Desc y"},
       Presence::kPresent,
       Presence::kNoLine,
       "it has no File line",
       "by keyword (Area on line 1, File on no line)"},
      {{},
       Presence::kNoLine,
       Presence::kNoLine,
       "it has no Area line and no File line",
       "by keyword (Area on no line, File on no line)"},
      {{"Created by x", "Area", "File A.ZIP"},
       Presence::kNoValue,
       Presence::kPresent,
       "it has no value on its Area line (line 2)",
       "by keyword (Area on line 2, File on line 3)"},
      {{"Area NODEDIFF", "Origin", "From", "To x", "File \t ", "File A.ZIP"},
       Presence::kPresent,
       Presence::kNoValue,
       "it has no value on its File line (line 5)",
       "by keyword (Area on line 1, File on line 5)"},
  };
  for (const auto& c : cases) {
    TicketReading reading = read_ticket_lines(c.lines);
    EXPECT_FALSE(reading.complete()) << c.why;
    EXPECT_EQ(reading.area, c.area) << c.why;
    EXPECT_EQ(reading.file, c.file) << c.why;
    EXPECT_EQ(why_not_taken(reading), c.why);
    EXPECT_EQ(how_it_was_read(reading), c.how);
    // Tags are empty exactly when the area is not present, so in these cases a lookup would have
    // nothing to try.
    EXPECT_EQ(reading.tags.empty(), c.area != Presence::kPresent) << c.why;
  }
  TicketReading whole = read_ticket_lines(classic("Area NODEDIFF"));
  EXPECT_EQ(why_not_taken(whole), "");
  EXPECT_EQ(how_it_was_read(whole), "by position (lines 1 and 4)");
  // The flag is set by hand on a reading that was complete, to show that length alone is enough to
  // refuse it and that this reason is the one given.
  whole.over_long = true;
  EXPECT_FALSE(whole.complete());
  EXPECT_EQ(why_not_taken(whole),
            "it is longer than a ticket is read to (65536 lines, 1048576 bytes)");
}

TEST(TicketReading, StatedSizeAndCrc) {
  // Only decimal digits are taken, with no sign, blank or prefix; leading zeros do no harm.
  // 18446744073709551615 is the largest value 64 bits hold, so one more must be reported as too
  // large and not wrap round to 0.
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
    const char* malformed;
  } sizes[] = {
      {"123456", 123456, ""},
      {"0", 0, ""},
      {"000123", 123, ""},
      {"18446744073709551615", 18446744073709551615u, ""},
      {"18446744073709551616", std::nullopt, "too large for a size"},
      {"99999999999999999999999", std::nullopt, "too large for a size"},
      {"", std::nullopt, "no value"},
      {"12a", std::nullopt, "not a decimal number of bytes"},
      {"-1", std::nullopt, "not a decimal number of bytes"},
      {"+1", std::nullopt, "not a decimal number of bytes"},
      {"1 234", std::nullopt, "not a decimal number of bytes"},
      {"0x10", std::nullopt, "not a decimal number of bytes"},
  };
  for (const auto& c : sizes) {
    StatedNumber number = parse_size_value(c.text);
    EXPECT_EQ(number.value, c.value) << c.text;
    EXPECT_EQ(number.malformed, c.malformed) << c.text;
    // The text is kept as it stood even when it is malformed, so that it can still be quoted.
    EXPECT_EQ(number.text, c.text);
  }
  // One to eight digits in either case are taken, and fewer than eight read as if zeros led them:
  // B3C4D is 0xB3C4D. A wrong character outweighs the length: "1A2B 3C4D" has nine characters but
  // is reported as not hexadecimal, not as too long.
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
    const char* malformed;
  } crcs[] = {
      {"1A2B3C4D", 0x1A2B3C4D, ""},
      {"1a2b3c4d", 0x1A2B3C4D, ""},
      {"B3C4D", 0xB3C4D, ""},
      {"FFFFFFFF", 0xFFFFFFFF, ""},
      {"00000000", 0, ""},
      {"0", 0, ""},
      {"123456789", std::nullopt, "more than 8 hexadecimal digits for a CRC-32"},
      {"0x1A2B", std::nullopt, "not a hexadecimal CRC-32"},
      {"G1", std::nullopt, "not a hexadecimal CRC-32"},
      {"1A2B 3C4D", std::nullopt, "not a hexadecimal CRC-32"},
      {"", std::nullopt, "no value"},
  };
  for (const auto& c : crcs) {
    StatedNumber number = parse_crc_value(c.text);
    EXPECT_EQ(number.value, c.value) << c.text;
    EXPECT_EQ(number.malformed, c.malformed) << c.text;
  }

  // From a ticket of either layout: the first line of each keyword, which
  // may be anywhere, in any case, after a blank or a tab.
  TicketReading keyword = read_ticket_lines(
      {"Created by x", "File A.ZIP", "Area GAMES", "size\t2048", "CRC 1a2b3c4d", "Size 1"});
  EXPECT_EQ(keyword.size.line, 4u);
  EXPECT_EQ(keyword.size.value, 2048u);
  EXPECT_EQ(keyword.crc.line, 5u);
  EXPECT_EQ(keyword.crc.value, 0x1A2B3C4Du);
  TicketReading positional =
      read_ticket_lines({"Area GAMES", "Origin 1", "From 1", "File A.ZIP", "Crc 12 34", "Sizes 7"});
  // "Sizes" is another word than Size, so no size is stated. The Crc line is stated although its
  // value cannot be read: stated() tells of the line, value of the number, and a caller has to
  // tell the two apart.
  EXPECT_FALSE(positional.size.stated());
  EXPECT_TRUE(positional.crc.stated());
  EXPECT_EQ(positional.crc.line, 5u);
  EXPECT_EQ(positional.crc.text, "12 34");
  EXPECT_FALSE(positional.crc.value.has_value());
  EXPECT_EQ(positional.crc.malformed, "not a hexadecimal CRC-32");
  EXPECT_FALSE(read_ticket_lines({"Area GAMES", "File A.ZIP", "Crc"}).crc.value.has_value());
}

// The reading of a real file on its channel, and the lookups of its tags in
// a real jorlu.cfg.
class TicketFile : public ::testing::Test {
 protected:
  // The ticket and jorlu.cfg are opened by bare name, so the current directory has to be the
  // temporary tree before the first read.
  TicketFile() : channels_(system_) {
    EXPECT_EQ(system_.set_current_directory(system_.dos_path_of(tree_.path())), dos::kOk);
  }

  TicketReading read(const std::string& bytes) {
    tree_.write("A.TIC", bytes);
    return read_ticket_file(channels_, "A.TIC");
  }

  // The order of these members matters: channels_ is built on system_, so it must be declared
  // after it, and is then destroyed before it.
  test::TempTree tree_;
  test::LinuxSystem system_;
  Channels channels_;
};

TEST_F(TicketFile, ReadsEveryLineOfEachLineEnd) {
  // The fourth ticket has a 0x1A byte that ends the text, so the second Area line is never
  // counted. Its literal is split there because the A of "Area" would otherwise be taken into the
  // hex escape. The last one needs the s suffix, since a plain literal would end at its NUL when
  // made into a string.
  const std::string tickets[] = {
      "Area NODEDIFF\r\nOrigin 1\r\nFrom 1\r\nFile N.Z23\r\nSize 5\r\n",
      "Area NODEDIFF\nOrigin 1\nFrom 1\nFile N.Z23\nSize 5\n",
      "Area NODEDIFF\rOrigin 1\rFrom 1\rFile N.Z23\rSize 5",
      "Area NODEDIFF\r\nOrigin 1\nFrom 1\rFile N.Z23\nSize 5\r\n\x1A"
      "Area OTHER\r\n",
      "Area NODE\0DIFF\nOrigin 1\nFrom 1\nFile N.Z23\nSize 5\n"s,  // NUL bytes are dropped
  };
  for (const std::string& bytes : tickets) {
    TicketReading reading = read(bytes);
    EXPECT_EQ(reading.layout, TicketLayout::kByPosition) << bytes;
    EXPECT_EQ(reading.tags, Lines{"NODEDIFF"}) << bytes;
    EXPECT_EQ(reading.file_name, "N.Z23") << bytes;
    EXPECT_EQ(reading.size.value, 5u) << bytes;
    EXPECT_EQ(reading.line_count, 5u) << bytes;
    EXPECT_TRUE(reading.complete()) << bytes;
  }
  // The channel is free again for the next ticket.
  EXPECT_TRUE(read("Created by x\nFile A.ZIP\nArea GAMES\n").complete());
}

TEST_F(TicketFile, ATicketLongerThanTheMostReadIsNotTaken) {
  std::string head = "Area NODEDIFF\r\nOrigin 1\r\nFrom 1\r\nFile N.Z23\r\n";
  // Each CR alone is one empty line. The head has 4 lines, so the first ticket comes to 65540 and
  // is refused, while the second has exactly 65536, which is still allowed.
  EXPECT_FALSE(read(head + std::string(kMostTicketLines, '\r')).complete());
  EXPECT_TRUE(read(head + std::string(kMostTicketLines - 4, '\r')).complete());
  // Each line added is 1009 bytes, so 1040 of them pass the 1048576 bytes. That is far below the
  // limit on lines, so the limit on bytes is tested on its own.
  std::string many;
  while (many.size() <= kMostTicketBytes) many += "Seenby " + std::string(1000, '1') + "\r\n";
  TicketReading reading = read(head + many);
  EXPECT_TRUE(reading.over_long);
  EXPECT_FALSE(reading.complete());
}

TEST_F(TicketFile, FailuresAreTheChannelsOwn) {
  EXPECT_EQ(test::failure_of([&] { read_ticket_file(channels_, "NONE.TIC"); }),
            failure::kFileNotFound);
  // The second line is one character longer than kTextLimit, which fails the read instead of
  // cutting the line short.
  tree_.write("LONG.TIC", "Area X\r\n" + std::string(kTextLimit + 1, 'x') + "\r\n");
  EXPECT_EQ(test::failure_of([&] { read_ticket_file(channels_, "LONG.TIC"); }),
            failure::kIllegalFunctionCall);
  // After failed reads, closing all channels is enough for the next ticket to be read.
  channels_.close_all();
  EXPECT_TRUE(read("Area GAMES\nFile A.ZIP\n").complete());
}

TEST_F(TicketFile, TagsAreLookedUpInOrderUntilOneFindsAnArea) {
  // Three header lines come first, then pairs of a tag and its directory. Both "ea GAMES" and
  // GAMES are listed, so that the order of the lookup decides which one a ticket gets.
  tree_.write("jorlu.cfg", test::crlf_lines({"home", "inbound", "N", "GAMES", "/games", "ea GAMES",
                                             "/ea", "NODEDIFF", "/nodediff"}));
  ConfigFile config(channels_);
  // On a miss, area_line and destination_directory hold the last pair of the table, here NODEDIFF
  // and /nodediff, so neither may be used unless found is true. AGORA_NODEDIFF misses although its
  // last eight characters are in the table, because a long value is looked up only whole. A match
  // ignores case, and area_line has the spelling of jorlu.cfg.
  const struct {
    Lines lines;
    bool found;
    const char* area_line;
    const char* destination;
  } cases[] = {
      {classic("Area GAMES"), true, "ea GAMES", "/ea"},  // the positional tag first
      {classic("Area NODEDIFF "), true, "NODEDIFF", "/nodediff"},
      {classic("Area AGORA_NODEDIFF"), false, "NODEDIFF", "/nodediff"},
      {{"Created by x", "Area games", "File A.ZIP"}, true, "GAMES", "/games"},
      {{"Created by x", "Area SDSGAMES", "File A.ZIP"}, false, "NODEDIFF", "/nodediff"},
  };
  for (const auto& c : cases) {
    AreaLookup area = look_up_ticket_area(config, read_ticket_lines(c.lines));
    EXPECT_EQ(area.found, c.found) << c.lines[0] << c.lines[1];
    EXPECT_EQ(area.area_line, c.area_line) << c.lines[0] << c.lines[1];
    EXPECT_EQ(area.destination_directory, c.destination) << c.lines[0] << c.lines[1];
  }
}

TEST(TicketReading, WhyATicketIsNotTaken) {
  EXPECT_EQ(why_not_taken(read_ticket_lines({"Created by x", "File fsxinfo.zip"})),
            "it has no Area line");
  // A longer word that begins with the keyword, such as Filedesc or Areadesc, does not stand in
  // for it.
  EXPECT_EQ(why_not_taken(read_ticket_lines({"Area X", "Filedesc y"})), "it has no File line");
  EXPECT_EQ(why_not_taken(read_ticket_lines({"Created by x", "Areadesc"})),
            "it has no Area line and no File line");
  EXPECT_EQ(why_not_taken(read_ticket_lines({"Created by x", "Area X", "File A.ZIP"})), "");
}

}  // namespace
}  // namespace jorlu
