// The console's renderer on a real terminal: console_probe in a tmux pane of
// 80 x 25, read back with capture-pane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tmux_pane.h"

namespace jorlu::test {
namespace {

std::string probe() {
  return std::string(JORLU_TEST_BIN_DIR) + "/console_probe";
}

TEST(ConsoleTerminal, ScriptShowsRowsGlyphsColoursAndTheCursor) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane(probe());
  ASSERT_EQ(pane.wait_end(), 0);
  std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), 25u);
  // 30 lines, the child's line and six more: the window scrolled 14 times.
  EXPECT_EQ(rows[0], "line 14");
  EXPECT_EQ(rows[16], "line 30");
  EXPECT_EQ(rows[17], "child was here");
  EXPECT_EQ(rows[18], "white");
  EXPECT_EQ(rows[19], "blue red");
  EXPECT_EQ(rows[20], "blinking yellow");
  EXPECT_EQ(rows[21],
            "\u263A\u263B\u2665\u2666\u2663\u2660\u266B\u263C\u25BA\u25C4\u2302\u2502\u2588");
  EXPECT_EQ(rows[22], "a       b     zone");
  EXPECT_EQ(rows[23], "end");
  EXPECT_EQ(rows[24], "reserved");

  std::vector<std::string> coloured = pane.coloured_rows();
  ASSERT_EQ(coloured.size(), 25u);
  EXPECT_NE(coloured[18].find("97m"), std::string::npos) << coloured[18];
  EXPECT_NE(coloured[19].find("34mblue"), std::string::npos) << coloured[19];
  EXPECT_NE(coloured[19].find("31m red"), std::string::npos) << coloured[19];
  EXPECT_NE(coloured[20].find("\x1b[5m"), std::string::npos) << coloured[20];
  EXPECT_NE(coloured[20].find("93mblinking"), std::string::npos) << coloured[20];

  EXPECT_EQ(pane.cursor(), "1 3 23");
}

TEST(ConsoleTerminal, StartsAtTheTerminalsCursorAndKeepsWhatIsAbove) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane("i=1; while [ $i -le 30 ]; do echo pre$i; i=$((i+1)); done; " + probe() + " start");
  ASSERT_EQ(pane.wait_end(), 0);
  std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), 25u);
  // The cursor was on the bottom row: the window scrolled once before "first".
  EXPECT_EQ(rows[0], "pre9");
  EXPECT_EQ(rows[21], "pre30");
  EXPECT_EQ(rows[22], "first");
  EXPECT_EQ(rows[23], "second");
  EXPECT_EQ(rows[24], "");
  EXPECT_EQ(pane.cursor(), "1 6 23");
}

}  // namespace
}  // namespace jorlu::test
