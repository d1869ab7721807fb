// Display output as the screen model shows it: zones, fit and wrap, control
// bytes, scrolling, colours and the start state.
#include "tests/sys/console/display_test.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sys/failure.h"

namespace jorlu::test {
namespace {

using Position = std::pair<int, int>;

// Turns the exception into a number that can be compared in one line; 0 stands for a call that did
// not throw.
int failure_of(Console& console, int colour) {
  try {
    console.set_colour(colour);
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

// Zones are 14 columns wide and start at 1, 15, 29, 43 and 57. A start whose zone would run past
// the edge is not used: at width 80 the next one would cover 71 to 84, at width 40 the third would
// cover 29 to 42, so from the zone before it the separator ends the line.
struct ZoneCase {
  int width;
  int column;      // cursor column before the zone separator
  Position after;  // cursor afterwards, starting on row 5
};

class Zones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(Zones, NextZoneMovesToAZoneStartOrEndsTheLine) {
  const ZoneCase& z = GetParam();
  OnDisplay d(z.width);
  d.at(5, z.column);
  // The empty item places no bytes, so the cursor movement comes from the separator alone. Column
  // 81 is the state after a full row of 80, and it too moves down by one row only.
  d.console.print_item("", Separator::kNextZone);
  EXPECT_EQ(d.cursor(), z.after);
}

INSTANTIATE_TEST_SUITE_P(Table, Zones,
                         ::testing::Values(ZoneCase{80, 1, {5, 15}}, ZoneCase{80, 2, {5, 15}},
                                           ZoneCase{80, 14, {5, 15}}, ZoneCase{80, 15, {5, 29}},
                                           ZoneCase{80, 29, {5, 43}}, ZoneCase{80, 43, {5, 57}},
                                           ZoneCase{80, 56, {5, 57}}, ZoneCase{80, 57, {6, 1}},
                                           ZoneCase{80, 70, {6, 1}}, ZoneCase{80, 81, {6, 1}},
                                           ZoneCase{40, 1, {5, 15}}, ZoneCase{40, 14, {5, 15}},
                                           ZoneCase{40, 15, {6, 1}}, ZoneCase{40, 30, {6, 1}}),
                         [](const auto& info) {
                           return "Width" + std::to_string(info.param.width) + "FromColumn" +
                                  std::to_string(info.param.column);
                         });

// The screen is cleared before the colour changes, so the cells from 3 to 14 would keep the old
// attribute if the separator merely moved the cursor. This plain test can share the name Zones
// with the fixture because the table's prefix registers those cases as Table/Zones.
TEST(Zones, BlanksTakeTheCurrentAttribute) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.set_colour(12);
  d.console.print_item("ab", Separator::kNextZone);
  for (int c = 3; c <= 14; ++c) EXPECT_EQ(d.cell(1, c), (Cell{' ', 0x0C})) << c;
  EXPECT_EQ(d.cursor(), Position(1, 15));
}

TEST(Zones, DateAndTimeLineIs22Characters) {
  OnDisplay d;
  d.terminal.clock = Clock{1999, 12, 31, 23, 59, 58, 0};
  d.console.clear_screen();
  // The date fills columns 1 to 10 and the separator blanks 11 to 14, so the time starts at 15 and
  // ends at 22.
  d.console.print_item(d.console.date_text(), Separator::kNextZone);
  d.console.print_item(d.console.time_text(), Separator::kLineEnd);
  EXPECT_EQ(d.row(1), "12-31-1999    23:59:58");
  EXPECT_EQ(d.cursor(), Position(2, 1));
}

// A text fits when its last byte lands on or before the edge: from column 75, 6 bytes end at 80
// and stay, 7 would end at 81 and start on the next row. A text longer than a row that already
// starts in column 1 stays there and wraps: 100 bytes leave 20 on row 6, hence column 21.
struct FitCase {
  const char* name;
  int width;
  int column;  // cursor column before, on row 5
  std::string text;
  Separator separator;
  Position first;  // where the first byte goes
  Position after;  // cursor afterwards
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, TextIsPlacedAndWraps) {
  const FitCase& f = GetParam();
  OnDisplay d(f.width);
  d.at(5, f.column);
  d.console.print_item(f.text, f.separator);
  EXPECT_EQ(d.cursor(), f.after);
  // An empty text has no first or last byte to look up, and back() on it would be undefined. The
  // table's first position is not checked in those rows.
  if (f.text.empty()) return;
  EXPECT_EQ(d.cell(f.first.first, f.first.second).byte, static_cast<std::uint8_t>(f.text[0]));
  // Only without a separator does the cursor still stand right behind the last byte; a line end
  // has already moved it to the next row.
  if (f.separator == Separator::kNone) {
    EXPECT_EQ(d.cell(f.after.first, f.after.second - 1).byte,
              static_cast<std::uint8_t>(f.text.back()));
  }
}

// Cycles through the alphabet so that the first and last bytes of a wrapped text can usually be
// told apart: letters(7) ends in G, letters(100) in V.
std::string letters(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fit,
    ::testing::Values(
        FitCase{"FitsToTheEdge", 80, 75, letters(6), Separator::kNone, {5, 75}, {5, 81}},
        FitCase{"TooLongStartsTheNextRow", 80, 75, letters(7), Separator::kNone, {6, 1}, {6, 8}},
        FitCase{"HundredBytesWrap", 80, 1, letters(100), Separator::kNone, {5, 1}, {6, 21}},
        FitCase{"FortyColumnsWrap", 40, 1, letters(50), Separator::kNone, {5, 1}, {6, 11}},
        FitCase{"FullLineTakesNothing", 80, 81, "x", Separator::kNone, {6, 1}, {6, 2}},
        FitCase{
            "EndsInColumnWThenLineEnd", 80, 71, letters(10), Separator::kLineEnd, {5, 71}, {6, 1}},
        FitCase{"ControlByteTextWrapsByteByByte",
                80,
                1,
                "abc\x01" + letters(81),
                Separator::kNone,
                {5, 1},
                {6, 6}},
        FitCase{
            "EmptyWithLineEndLeavesAnEmptyLine", 80, 1, "", Separator::kLineEnd, {5, 1}, {6, 1}},
        FitCase{"EmptyWithNoneChangesNothing", 80, 1, "", Separator::kNone, {5, 1}, {5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// After 80 letters the cursor waits in column 81 and the row has not been left yet. The line end
// must use up that pending wrap; if it moved down a second time, the next text would land on row
// 3.
TEST(Fit, FullLineShowsNoEmptyRowBeforeTheNext) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.print_item(letters(80), Separator::kNone);
  EXPECT_EQ(d.cursor(), Position(1, 81));
  d.console.print_item("", Separator::kLineEnd);
  d.console.print_item("next", Separator::kLineEnd);
  EXPECT_EQ(d.row(2), "next");
}

// The cases that start from a full line (column W + 1) write 80 letters first:
// a control byte printed on its own there would meet the fit check's line end.
struct ControlCase {
  std::string text;
  Position before;
  Position after;
};

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, MoveTheCursor) {
  const ControlCase& c = GetParam();
  OnDisplay d;
  d.at(c.before.first, c.before.second);
  d.console.print_item(c.text, Separator::kNone);
  EXPECT_EQ(d.cursor(), c.after);
  const std::string out = d.terminal.out();
  // The comparison yields 1 for the lone bell and 0 for the other rows, so the bell must reach the
  // terminal exactly once and no cursor movement may sound it.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.text == "\a");
}

// Tab stops lie 8 columns apart, at 9, 17 and so on. After 80 letters the cursor is in column 81:
// a tab first wraps and then stops at column 9 of row 4, right goes to the start of row 4, and
// left steps back to column 80. At the corners and edges of the window right, left, up and down
// leave the cursor where it is, while a line feed on row 24 returns to column 1 of that row.
INSTANTIATE_TEST_SUITE_P(
    Table, Controls,
    ::testing::Values(ControlCase{"\a", {3, 5}, {3, 5}}, ControlCase{"\t", {3, 1}, {3, 9}},
                      ControlCase{"\t", {3, 8}, {3, 9}}, ControlCase{"\t", {3, 9}, {3, 17}},
                      ControlCase{"\t", {3, 80}, {3, 81}},
                      ControlCase{letters(80) + "\t", {3, 1}, {4, 9}},
                      ControlCase{"\n", {3, 5}, {4, 1}}, ControlCase{"\r", {3, 5}, {4, 1}},
                      ControlCase{"\n", {24, 5}, {24, 1}}, ControlCase{"\v", {3, 5}, {1, 1}},
                      ControlCase{"\f", {3, 5}, {1, 1}}, ControlCase{"\x1c", {3, 5}, {3, 6}},
                      ControlCase{"\x1c", {3, 80}, {4, 1}},
                      ControlCase{letters(80) + "\x1c", {3, 1}, {4, 1}},
                      ControlCase{"\x1c", {24, 80}, {24, 80}}, ControlCase{"\x1d", {3, 5}, {3, 4}},
                      ControlCase{"\x1d", {3, 1}, {2, 80}}, ControlCase{"\x1d", {1, 1}, {1, 1}},
                      ControlCase{letters(80) + "\x1d", {3, 1}, {3, 80}},
                      ControlCase{"\x1e", {3, 5}, {2, 5}}, ControlCase{"\x1e", {1, 5}, {1, 5}},
                      ControlCase{"\x1f", {3, 5}, {4, 5}}, ControlCase{"\x1f", {24, 5}, {24, 5}}),
    [](const auto& info) {
      const std::string& text = info.param.text;
      std::string name = text.size() > 1 ? "After80Letters" : "";
      // The last byte is the control byte under test, with or without the 80 letters before it. A
      // control byte new to the table needs its own case here, or its name would lack the part
      // that tells it from others starting at the same position.
      switch (text.back()) {
        case '\a':
          name += "Bell";
          break;
        case '\t':
          name += "Tab";
          break;
        case '\n':
          name += "LineFeed";
          break;
        case '\r':
          name += "Return";
          break;
        case '\v':
          name += "VerticalTab";
          break;
        case '\f':
          name += "FormFeed";
          break;
        case '\x1c':
          name += "Right";
          break;
        case '\x1d':
          name += "Left";
          break;
        case '\x1e':
          name += "Up";
          break;
        case '\x1f':
          name += "Down";
          break;
      }
      return name + "FromRow" + std::to_string(info.param.before.first) + "Column" +
             std::to_string(info.param.before.second);
    });

TEST(Controls, TabWritesBlanks) {
  OnDisplay d;
  d.console.set_colour(10);
  d.at(3, 1);
  // The tab runs from column 2 to 8 and b lands on 9. Checking the attribute in column 5 shows
  // that the gap was written in the current colour and not just skipped.
  d.console.print_item("a\tb", Separator::kNone);
  EXPECT_EQ(d.row(3), "a       b");
  EXPECT_EQ(d.cell(3, 5), (Cell{' ', 0x0A}));
}

TEST(Controls, OtherBytesBelow32AreShownAsCharacters) {
  OnDisplay d;
  std::string shown;
  // Leaves out 7, 9 to 13 and 28 to 31, the bytes that act as controls. The other 22, with 0x7F
  // and 0xFF added, take one cell each, so the cursor ends in column 25.
  for (int b = 0; b < 32; ++b)
    if (b <= 6 || b == 8 || (b >= 14 && b <= 27)) shown += static_cast<char>(b);
  shown += "\x7f\xff";
  d.at(3, 1);
  d.console.print_item(shown, Separator::kNone);
  EXPECT_EQ(d.cursor(), Position(3, static_cast<int>(shown.size()) + 1));
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(d.cell(3, static_cast<int>(i) + 1).byte, static_cast<std::uint8_t>(shown[i])) << i;
}

TEST(Controls, FormFeedBlanksWindowAndReservedRow) {
  OnDisplay d;
  d.console.print_item("text", Separator::kLineEnd);
  // Printing stays within rows 1 to 24, so the reserved row is filled through the screen model
  // directly.
  d.console.screen().put(25, 1, "reserved", 7);
  d.console.set_colour(14);
  d.at(10, 10);
  d.console.print_item("\f", Separator::kNone);
  // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(d.cell(r, c), (Cell{' ', 0x0E})) << r << "," << c;
  EXPECT_EQ(d.cursor(), Position(1, 1));
}

TEST(Scrolling, LineEndOnRowHMinus1ScrollsTheWindowOnly) {
  OnDisplay d;
  d.console.clear_screen();
  d.console.screen().put(25, 1, "reserved", 7);
  for (int i = 1; i <= 24; ++i)
    d.console.print_item("line " + std::to_string(i), Separator::kLineEnd);
  EXPECT_EQ(d.console.screen().scroll_count(), 1u);
  d.console.set_colour(9);
  // Printed on row 24, x moves up to row 23 with the second scroll. The row that opens below it is
  // blanked in the current colour 9, which the far cell in column 80 shows.
  d.console.print_item("x", Separator::kLineEnd);
  EXPECT_EQ(d.console.screen().scroll_count(), 2u);
  EXPECT_EQ(d.row(1), "line 3");
  EXPECT_EQ(d.row(22), "line 24");
  EXPECT_EQ(d.row(23), "x");
  EXPECT_EQ(d.row(24), "");
  EXPECT_EQ(d.cell(24, 80), (Cell{' ', 0x09}));
  EXPECT_EQ(d.row(25), "reserved");
  EXPECT_EQ(d.cursor(), Position(24, 1));
}

TEST(Scrolling, ClearBlanksEverythingInTheCurrentAttribute) {
  OnDisplay d;
  d.console.print_item("text", Separator::kLineEnd);
  d.console.set_colour(11);
  d.console.clear_screen();
  EXPECT_EQ(d.cell(1, 1), (Cell{' ', 0x0B}));
  // The last cell of row 25 is included because a clear covers the reserved row as well as the
  // window.
  EXPECT_EQ(d.cell(25, 80), (Cell{' ', 0x0B}));
  EXPECT_EQ(d.cursor(), Position(1, 1));
}

struct ColourCase {
  int colour;
  std::uint8_t attribute;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, GiveTheAttribute) {
  OnDisplay d;
  d.console.set_colour(GetParam().colour);
  d.console.print_item("A", Separator::kNone);
  EXPECT_EQ(d.cell(1, 1).attribute, GetParam().attribute);
}

// Colours from 16 to 31 are the 16 base colours with the top attribute bit set: 23 is 16 + 7 and
// gives 0x87. Stored unchanged, 16 would be 0x10, which sets a background bit instead.
INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(ColourCase{0, 0x00}, ColourCase{7, 0x07}, ColourCase{9, 0x09},
                      ColourCase{10, 0x0A}, ColourCase{11, 0x0B}, ColourCase{12, 0x0C},
                      ColourCase{14, 0x0E}, ColourCase{15, 0x0F}, ColourCase{16, 0x80},
                      ColourCase{23, 0x87}, ColourCase{31, 0x8F}),
    [](const auto& info) { return "Colour" + std::to_string(info.param.colour); });

TEST(Colours, OutsideZeroTo31FailWith5AndChangeNothing) {
  OnDisplay d;
  d.console.set_colour(12);
  // 32 and -1 lie just outside the range and 31, tried next, is the highest colour accepted.
  for (int colour : {32, -1, 255}) EXPECT_EQ(failure_of(d.console, colour), 5) << colour;
  EXPECT_EQ(failure_of(d.console, 31), 0);
  d.console.set_colour(12);
  d.console.print_item("A", Separator::kNone);
  EXPECT_EQ(d.cell(1, 1).attribute, 0x0C);
}

TEST(Start, TheConsoleTakesTheTerminalsCursorInColour7) {
  OnDisplay d;
  // OnDisplay has already built its own console by now, so a second one is made on the same
  // terminal to take this answer.
  d.terminal.cursor_answers = {std::pair(10, 5)};
  Console console(d.terminal);
  EXPECT_EQ(console.screen().row(), 10);
  EXPECT_EQ(console.column(), 5);
  console.print_item("x", Separator::kNone);
  EXPECT_EQ(std::as_const(console.screen()).cell(10, 5), (Cell{'x', 7}));
  EXPECT_EQ(console.screen().scroll_count(), 0u);
}

TEST(Start, CursorOnTheReservedRowScrollsTheWindowAtTheFirstWrite) {
  // Covers a cursor reported on row 25 and a terminal that gives no answer. Both start on row 24;
  // a reported column is kept, and without an answer it is column 1.
  for (auto answer : {std::optional(std::pair(25, 3)), std::optional<std::pair<int, int>>()}) {
    OnDisplay d;
    d.terminal.cursor_answers = {answer};
    Console console(d.terminal);
    EXPECT_EQ(console.screen().row(), 24);
    EXPECT_EQ(console.screen().scroll_count(), 0u);
    console.print_item("x", Separator::kNone);
    console.print_item("y", Separator::kNone);
    // The scroll is put off until something is written and comes before x is placed, so x still
    // stands on row 24. The second item shows that it happens once only.
    EXPECT_EQ(console.screen().scroll_count(), 1u);
    EXPECT_EQ(std::as_const(console.screen()).cell(24, answer ? 3 : 1).byte, 'x');
  }
}

TEST(Start, NothingIsWrittenBeforeTheFirstOperation) {
  OnDisplay d;
  EXPECT_EQ(d.terminal.out(), "");
}

}  // namespace
}  // namespace jorlu::test
