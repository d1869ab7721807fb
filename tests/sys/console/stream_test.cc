// Stream output: the bytes that reach a redirected standard output.
#include <gtest/gtest.h>

#include "sys/console/console.h"
#include "tests/support/terminal_fake.h"

namespace jorlu::test {
namespace {

// Runs a console on a redirected terminal and compares the exact bytes written and the column
// counted. Printed items go out at once, without escape sequences, and the column alone decides
// about zones and fit. The terminal is declared before the console because the console is built on
// it. In the tests, take() hands over the output and empties it, while out() leaves it in place.
struct OnStream {
  TerminalFake terminal{false};
  Console console{terminal};
};

TEST(Stream, BytesGoOutAsTheyArePrinted) {
  OnStream s;
  EXPECT_TRUE(s.console.stream_output());
  s.console.print_item("ab", Separator::kNone);
  EXPECT_EQ(s.terminal.take(), "ab");
  s.console.print_item("cd", Separator::kLineEnd);
  EXPECT_EQ(s.terminal.take(), "cd\r\n");
  EXPECT_EQ(s.console.column(), 1);
}

struct StreamCase {
  const char* name;
  std::string text;
  std::string bytes;  // written to standard output
  int column;         // stream column afterwards
};

class StreamBytes : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamBytes, AreWrittenAndCounted) {
  OnStream s;
  s.console.print_item(GetParam().text, Separator::kNone);
  EXPECT_EQ(s.terminal.out(), GetParam().bytes);
  EXPECT_EQ(s.console.column(), GetParam().column);
}

// A line feed or a return becomes CR LF and sets the column back to 1, so cd ends in column 3.
// Byte zero is dropped and not counted, and needs the length given to get into the string at all.
// The last row is 6 bytes passed on unchanged, hence column 7.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamBytes,
    ::testing::Values(
        StreamCase{"LineFeedAndReturnAsCrLf", "a\nb\rcd", "a\r\nb\r\ncd", 3},
        StreamCase{"ByteZeroDropped", std::string("a\0b", 3), "ab", 3},
        StreamCase{"TabCountsOne", "a\tb", "a\tb", 4},
        StreamCase{"BellInATextCountsOne", "a\ab", "a\ab", 4},
        StreamCase{"VerticalTabAndFormFeedResetTheColumn", "abc\vde\ff", "abc\vde\ff", 2},
        StreamCase{"OtherControlsAsTheyAre", "\x01\x1b[2J\x1f", "\x01\x1b[2J\x1f", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, DateAndTimeLineIs22BytesAndCrLf) {
  OnStream s;
  s.terminal.clock = Clock{1999, 12, 31, 23, 59, 58, 10};
  s.console.print_item(s.console.date_text(), Separator::kNextZone);
  s.console.print_item(s.console.time_text(), Separator::kLineEnd);
  EXPECT_EQ(s.terminal.out(), "12-31-1999    23:59:58\r\n");
}

TEST(Stream, NothingWrapsAndTheFitCheckUsesTheStreamColumn) {
  OnStream s;
  const std::string hundred(100, 'x');
  s.console.print_item(hundred, Separator::kNone);
  EXPECT_EQ(s.console.column(), 101);
  s.console.print_item("next", Separator::kNone);
  // The 100 bytes start in column 1 and go out unbroken. The next item would begin in column 101,
  // so the fit check ends the line first.
  EXPECT_EQ(s.terminal.out(), hundred + "\r\nnext");
  s.console.print_item(std::string(70, 'y'), Separator::kNone);
  s.console.print_item("", Separator::kNextZone);
  // The 70 bytes after next bring the column to 75, where no further zone fits, so the separator
  // ends the line. The offset skips the 100 bytes, the 6 of the line end and next, and these 70.
  EXPECT_EQ(s.terminal.take().substr(hundred.size() + 6 + 70), "\r\n");
}

TEST(Stream, AnEmptyItemBeyondTheWidthEndsTheLineTwiceALineEndOnce) {
  OnStream s;
  const std::string report(84, 'r');
  s.console.print_item(report, Separator::kNone);
  // In column 85 even an empty item fails the fit check, which ends the line before the separator
  // ends it again. line_end() has no item to fit and writes one line end.
  s.console.print_item("", Separator::kLineEnd);
  s.console.print_item(report, Separator::kNone);
  s.console.line_end();
  EXPECT_EQ(s.terminal.out(), report + "\r\n\r\n" + report + "\r\n");
}

TEST(Stream, ClearColourAndTheChildHooksWriteNothingBeepWritesOneByte) {
  OnStream s;
  s.console.print_item("ab", Separator::kNone);
  s.terminal.take();
  s.console.clear_screen();
  s.console.set_colour(14);
  s.console.flush();
  s.console.before_child();
  s.console.after_child();
  EXPECT_EQ(s.terminal.take(), "");
  s.console.beep();
  EXPECT_EQ(s.terminal.take(), "\a");
  // A bell from beep() leaves the column alone, while one inside a printed text counts as a byte.
  EXPECT_EQ(s.console.column(), 3);
  s.console.restore_terminal();
  EXPECT_EQ(s.terminal.take(), "");
}

TEST(Stream, ClearScreenStillBlanksTheModel) {
  OnStream s;
  s.console.screen().put(3, 1, "old", 7);
  s.console.set_colour(12);
  s.console.clear_screen();
  // The model is kept up to date even though a redirected output never shows it.
  EXPECT_EQ(std::as_const(s.console.screen()).cell(3, 1), (Cell{' ', 0x0C}));
}

}  // namespace
}  // namespace jorlu::test
