// The renderer's bytes on the terminal: colours, glyphs, what it draws and
// when, and the hand-over around a child and at the stop.
#include "sys/console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sys/console/cp437.h"
#include "tests/sys/console/display_test.h"

namespace jorlu::test {
namespace {

using Position = std::pair<int, int>;

// Two hex digits of a byte, for the names of table cases.
std::string hex(std::uint8_t byte) {
  // Two digits and the terminating zero; a byte never needs more.
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", byte);
  return digits;
}

// A PC attribute holds the foreground in its low four bits, the background in the next three and
// blink in the top one. PC colours count blue as 1 and red as 4, the terminal the other way round,
// so 1 becomes 34 and 4 becomes 31. Bright foregrounds use 90 to 97. For 0xB4 that gives
// foreground 4 as 31, background 3 as 46, and blink as 5. The leading 0 clears what an earlier
// attribute set.
struct SgrCase {
  std::uint8_t attribute;
  const char* sgr;
};

class Sgr : public ::testing::TestWithParam<SgrCase> {};

TEST_P(Sgr, PcColoursInTerminalOrder) {
  EXPECT_EQ(sgr_sequence(GetParam().attribute), GetParam().sgr);
}

INSTANTIATE_TEST_SUITE_P(Table, Sgr,
                         ::testing::Values(SgrCase{0x00, "\x1b[0;30m"}, SgrCase{0x01, "\x1b[0;34m"},
                                           SgrCase{0x02, "\x1b[0;32m"}, SgrCase{0x03, "\x1b[0;36m"},
                                           SgrCase{0x04, "\x1b[0;31m"}, SgrCase{0x05, "\x1b[0;35m"},
                                           SgrCase{0x06, "\x1b[0;33m"}, SgrCase{0x07, "\x1b[0;37m"},
                                           SgrCase{0x08, "\x1b[0;90m"}, SgrCase{0x09, "\x1b[0;94m"},
                                           SgrCase{0x0A, "\x1b[0;92m"}, SgrCase{0x0B, "\x1b[0;96m"},
                                           SgrCase{0x0C, "\x1b[0;91m"}, SgrCase{0x0D, "\x1b[0;95m"},
                                           SgrCase{0x0E, "\x1b[0;93m"}, SgrCase{0x0F, "\x1b[0;97m"},
                                           SgrCase{0x8F, "\x1b[0;97;5m"},
                                           SgrCase{0x1E, "\x1b[0;93;44m"},
                                           SgrCase{0xB4, "\x1b[0;31;46;5m"}),
                         [](const auto& info) { return "Attribute" + hex(info.param.attribute); });

// Bytes that a terminal would obey have glyphs of their own: 0x1B draws a left arrow instead of
// starting an escape sequence. Byte 0x00 is drawn as a plain space, 0xFF as a no-break space.
struct GlyphCase {
  std::uint8_t byte;
  const char* glyph;
};

class Glyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Glyphs, AreCodePage437) {
  EXPECT_EQ(cp437_glyph(GetParam().byte), GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(Table, Glyphs,
                         ::testing::Values(GlyphCase{0x00, " "}, GlyphCase{0x01, "\u263A"},
                                           GlyphCase{0x07, "\u2022"}, GlyphCase{0x0A, "\u25D9"},
                                           GlyphCase{0x0D, "\u266A"}, GlyphCase{0x1B, "\u2190"},
                                           GlyphCase{0x1F, "\u25BC"}, GlyphCase{'A', "A"},
                                           GlyphCase{0x7F, "\u2302"}, GlyphCase{0x80, "\u00C7"},
                                           GlyphCase{0x9E, "\u20A7"}, GlyphCase{0xB3, "\u2502"},
                                           GlyphCase{0xDB, "\u2588"}, GlyphCase{0xE1, "\u00DF"},
                                           GlyphCase{0xFE, "\u25A0"}, GlyphCase{0xFF, "\u00A0"}),
                         [](const auto& info) { return "Byte" + hex(info.param.byte); });

// The bytes that are not part of an escape sequence (ESC [ ... final byte).
std::string outside_sequences(const std::string& out) {
  std::string rest;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // An ESC without a following bracket is kept in the result, so a stray one still shows up as a
    // control byte.
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      // The bracket must be skipped first because it lies in the range of final bytes itself and
      // would end the scan at once. The loop stops on the final byte and the outer loop's
      // increment steps over it.
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
      continue;
    }
    rest += out[i];
  }
  return rest;
}

TEST(Render, EveryCellByteIsDrawnAsItsGlyphAndNoneAsAControl) {
  OnDisplay d;
  d.console.clear_screen();
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    // Lays the bytes out 64 to a row on rows 1 to 4; byte 65 goes to row 2, column 2. The explicit
    // length of 1 lets byte 0 through, which would otherwise end a C string.
    d.console.screen().put(1 + b / 64, 1 + b % 64, std::string_view(&byte, 1), 7);
  }
  d.console.flush();
  const std::string out = d.terminal.out();
  for (int b = 0; b < 256; ++b)
    EXPECT_NE(out.find(cp437_glyph(static_cast<std::uint8_t>(b))), std::string::npos) << b;
  const std::string rest = outside_sequences(out);
  // The cast keeps the bytes of multi-byte glyphs above 0x7F; as a signed char they would be
  // negative and count as below 0x20.
  EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  }));
}

// Position holds columns and rows here, in that order, not a row and a column as elsewhere.
class Region : public ::testing::TestWithParam<Position> {};

TEST_P(Region, FirstDrawSetsThePrintWindowAndHidesTheCursor) {
  OnDisplay d(GetParam().first, GetParam().second);
  d.console.clear_screen();
  d.console.print_item("", Separator::kLineEnd);
  // rfind with start 0 matches at the beginning only. With 25 rows the output has to open with a
  // scroll region of rows 1 to 24, which keeps the reserved row out of terminal scrolls, followed
  // by the sequence that hides the cursor.
  EXPECT_EQ(
      d.terminal.out().rfind("\x1b[1;" + std::to_string(GetParam().second - 1) + "r\x1b[?25l", 0),
      0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Region,
                         ::testing::Values(Position(80, 25), Position(40, 25), Position(80, 50)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "ColumnsBy" +
                                  std::to_string(info.param.second) + "Rows";
                         });

TEST(Render, CellsGoOutAtTheLineEndAndOnlyThoseWritten) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.print_item("abc", Separator::kNone);
  // Neither the clear nor an item without a line end sends anything; both wait in the model for a
  // line end or a flush.
  EXPECT_EQ(d.terminal.take(), "");
  d.console.print_item("", Separator::kLineEnd);
  EXPECT_NE(d.terminal.take().find("abc"), std::string::npos);
  d.console.print_item("d", Separator::kNone);
  d.console.flush();
  // One changed cell costs a cursor move and its byte. No colour sequence is expected because the
  // colour is the same as in the last output.
  EXPECT_EQ(d.terminal.take(), "\x1b[2;1Hd");
}

TEST(Render, AScrollIsOneTerminalScrollNotARedraw) {
  OnDisplay d;
  d.console.clear_screen();
  for (int i = 1; i <= 30; ++i)
    d.console.print_item("line " + std::to_string(i), Separator::kLineEnd);
  d.terminal.take();
  d.console.print_item("line 31", Separator::kLineEnd);
  // The line feed on row 24, the bottom of the scroll region, moves the window up first. The text
  // is drawn afterwards on row 23, where the model has it once the line end has scrolled.
  EXPECT_EQ(d.terminal.take(), "\x1b[24;1H\n\x1b[23;1Hline 31");
}

TEST(Render, ThousandsOfLinesCostTheirOwnCellsOnly) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.flush();
  d.terminal.take();
  const int lines = 3000;
  for (int i = 0; i < lines; ++i) {
    d.console.set_colour(14);
    // A line holds at most 20 characters of text, which leaves about 40 of the 60 bytes allowed
    // for cursor moves and the scroll.
    d.console.print_item("File: ", Separator::kNone);
    d.console.print_item("TICKET" + std::to_string(i) + ".ZIP", Separator::kLineEnd);
  }
  // A redraw of the window would be some 1900 bytes a line.
  EXPECT_LT(d.terminal.take().size(), lines * 60u);
}

TEST(Render, BeforeAChildEverythingIsWrittenAndTheCursorShown) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.print_item("pending", Separator::kNone);
  d.console.before_child();
  const std::string out = d.terminal.take();
  EXPECT_NE(out.find("pending"), std::string::npos);
  // The order matters: resetting the scroll region also sends the terminal's cursor home, so the
  // position has to follow it. Column 8 is the one right after the 7 letters of the text.
  const std::string tail = "\x1b[r\x1b[0m\x1b[1;8H\x1b[?25h";
  // With a shorter output the subtraction below would wrap round and substr would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

struct ChildCase {
  const char* name;
  Position before;                            // console cursor before the child
  std::optional<std::pair<int, int>> answer;  // where the child left the cursor
  Position after;
  bool scrolls;
};

// A child that ends on the reserved row, or gives no answer when the cursor was on row 24, leaves
// no free row in the window, so it scrolls by one. Without an answer the output goes on in column
// 1 of the row after the old cursor.
class AfterChild : public ::testing::TestWithParam<ChildCase> {};

TEST_P(AfterChild, TakesTheCursorTheChildLeft) {
  const ChildCase& c = GetParam();
  OnDisplay d;
  d.console.clear_screen();
  d.at(c.before.first, c.before.second);
  d.console.before_child();
  d.terminal.take();
  d.terminal.cursor_answers = {c.answer};
  d.console.after_child();
  EXPECT_EQ(d.cursor(), c.after);
  // The scroll is done by the time after_child returns, unlike at the start of a console, where it
  // waits for the first write.
  EXPECT_EQ(d.console.screen().scroll_count(), c.scrolls ? 1u : 0u);
  const std::string out = d.terminal.take();
  // Sets the region and hides the cursor again, since before_child had undone both.
  EXPECT_EQ(out.rfind("\x1b[1;24r\x1b[?25l", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.scrolls ? 1 : 0);
  // Only what the program writes from now on is drawn: the child's output stays.
  d.console.print_item("x", Separator::kNone);
  d.console.flush();
  // The colour is sent again although the console still uses colour 7, because before_child reset
  // it and a child may have changed it.
  EXPECT_EQ(d.terminal.take(), "\x1b[" + std::to_string(c.after.first) + ";" +
                                   std::to_string(c.after.second) + "H\x1b[0;37mx");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AfterChild,
    ::testing::Values(ChildCase{"InTheWindow", {5, 3}, std::pair(10, 7), {10, 7}, false},
                      ChildCase{"OnTheReservedRow", {24, 1}, std::pair(25, 1), {24, 1}, true},
                      ChildCase{"NoAnswerNextRow", {5, 3}, std::nullopt, {6, 1}, false},
                      ChildCase{"NoAnswerOnTheLastRow", {24, 3}, std::nullopt, {24, 1}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Render, RestoreWritesRegionColoursAndTheCursorOnly) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.print_item(std::string(80, 'x'), Separator::kNone);
  d.console.flush();
  d.terminal.take();
  d.console.restore_terminal();
  // The model's cursor is in column 81 after a full row, a column the terminal does not have, so
  // the position sent is 80. The text itself is not sent again.
  EXPECT_EQ(d.terminal.take(), "\x1b[r\x1b[0m\x1b[1;80H\x1b[?25h");
}

TEST(Render, RestoreBeforeAnyOutputWritesNothing) {
  OnDisplay d;
  d.console.restore_terminal();
  // No region was set and no cursor hidden yet, so there is nothing to undo.
  EXPECT_EQ(d.terminal.out(), "");
}

TEST(Render, BeepWritesTheBellOnly) {
  OnDisplay d;
  d.console.beep();
  // The bell goes out at once and alone; it does not count as a first draw that would set the
  // region and hide the cursor.
  EXPECT_EQ(d.terminal.out(), "\a");
}

}  // namespace
}  // namespace jorlu::test
