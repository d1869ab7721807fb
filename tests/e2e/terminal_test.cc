// jorlu on a real terminal: a tmux pane of 80 x 25.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/tmux_pane.h"

namespace jorlu::test {
namespace {

TEST(Terminal, RunEndedByTheTrapShowsRowsColoursAndTheCursor) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree empty;
  TmuxPane pane(jorlu_path(), empty.path());
  ASSERT_EQ(pane.wait_end(), 1);
  std::vector<std::string> screen = pane.rows();
  ASSERT_GE(screen.size(), 8u);
  EXPECT_EQ(screen[0], "Jorlu! v1.0");
  EXPECT_EQ(screen[1], "TIC Processor for Bulletin Boards - written by the Jorlu developers");
  EXPECT_EQ(screen[2], "Free software for sysops: no warranty, use at your own risk.");
  EXPECT_EQ(screen[3], "");
  EXPECT_EQ(screen[4].size(), 22u);
  EXPECT_EQ(screen[4].substr(10, 4), "    ");
  EXPECT_EQ(screen[5], "");
  EXPECT_EQ(screen[6], "Make sure Jorlu.cfg is configured correctly!");

  // PC colours 15, 11, 9, 12 and 14 as the bright terminal colours.
  std::string coloured = pane.coloured_screen();
  for (const char* sgr : {"97m", "96m", "94m", "91m", "93m"})
    EXPECT_NE(coloured.find(sgr), std::string::npos) << sgr << "\n" << coloured;
  // Shown after the stop, at the start of the row after the message, where
  // the operator's lines (standard error, the same terminal) follow it.
  EXPECT_EQ(screen[7].rfind("jorlu: cannot open for input jorlu.cfg", 0), 0u) << screen[7];
  EXPECT_EQ(pane.cursor().substr(0, 4), "1 0 ");
  EXPECT_GT(std::atoi(pane.cursor().substr(4).c_str()), 8);
}

// A whole run on the terminal: the interpreter's own line stands where it
// wrote it, between the program's lines, and the cursor follows.
TEST(Terminal, InterpreterOutputFallsInPlaceAmongTheLines) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  {
    TmuxPane pane(jorlu_path(), bbs.home());
    ASSERT_EQ(pane.wait_end(), 0);
    std::vector<std::string> screen = pane.rows();
    ASSERT_GE(screen.size(), 10u);
    EXPECT_EQ(screen[6], "No TIC's to Process...");
    EXPECT_EQ(screen[7], "File not found");  // the listing's, on standard error
    EXPECT_EQ(screen[8], "-----------");
    EXPECT_EQ(screen[9], "Jorlu! v1.0 - Done!");
    EXPECT_EQ(screen[10].rfind("jorlu: ", 0), 0u);  // the summary, on standard error
    // Below the summary, which may take more than one row.
    EXPECT_EQ(pane.cursor().substr(0, 4), "1 0 ");
    EXPECT_GT(std::atoi(pane.cursor().substr(4).c_str()), 10);
  }
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  TmuxPane pane(jorlu_path(), bbs.home());
  ASSERT_EQ(pane.wait_end(), 0);
  std::vector<std::string> screen = pane.rows();
  ASSERT_GE(screen.size(), 12u);
  EXPECT_EQ(screen[6], "File: ONE.ZIP");
  EXPECT_EQ(screen[7], "Area: ABCDEFGH");
  EXPECT_EQ(screen[8], "Moving to " + bbs.area("AREA"));
  EXPECT_EQ(screen[9], "");
  EXPECT_EQ(screen[10], "-----------");
  EXPECT_EQ(screen[11], "Jorlu! v1.0 - Done!");
  EXPECT_EQ(screen[12].rfind("jorlu: ", 0), 0u);  // the summary, on standard error
  EXPECT_EQ(pane.cursor().substr(0, 4), "1 0 ");
  EXPECT_GT(std::atoi(pane.cursor().substr(4).c_str()), 12);
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
}

// The one foreground of a row's visible characters; 0 for a row with none,
// -1 for a row in more than one.
int colour_of(const ScreenRow& row) {
  int colour = 0;
  for (std::size_t i = 0; i < row.text.size() && i < row.foreground.size(); ++i) {
    if (row.text[i] == ' ') continue;
    if (colour != 0 && colour != row.foreground[i]) return -1;
    colour = row.foreground[i];
  }
  return colour;
}

// Every row of a ticket run in its own colour: the PC colours as the bright
// terminal colours (15 white 97, 14 yellow 93, 12 red 91, 11 cyan 96, 10 green
// 92, 9 blue 94).
TEST(Terminal, EachLineOfATicketRunInItsColour) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // Both orphan lines: one run with the switch off, one with it on.
  const std::pair<std::string, std::string> runs[] = {{"N", "Orphan File Not Deleted..."},
                                                      {"Y", "Orphan File Deleted!"}};
  for (const auto& [orphan_switch, orphan_line] : runs) {
    SCOPED_TRACE("orphan switch " + orphan_switch);
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure(orphan_switch, {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.ticket("B.TIC", "Area NOSUCHAR", "File TWO.ZIP");
    bbs.announce("ONE.ZIP", "one");
    bbs.announce("TWO.ZIP", "two");
    TmuxPane pane(jorlu_path(), bbs.home());
    ASSERT_EQ(pane.wait_end(), 0);
    std::vector<ScreenRow> screen = pane.screen_rows();
    struct Row {
      std::string text;  // "" for the date line, whose text changes
      int colour;
    };
    const std::vector<Row> expected = {
        {"Jorlu! v1.0", 97},
        {"TIC Processor for Bulletin Boards - written by the Jorlu developers", 96},
        {"Free software for sysops: no warranty, use at your own risk.", 94},
        {"", 0},
        {"", 91},
        {"", 0},
        {"File: ONE.ZIP", 93},
        {"Area: ABCDEFGH", 92},
        {"Moving to " + bbs.area("AREA"), 97},
        {"", 0},
        {"File: TWO.ZIP", 93},
        {"Area: ABCDEFGH", 92},
        {orphan_line, 91},
        {"", 0},
        {"-----------", 91},
        {"Jorlu! v1.0 - Done!", 97},
    };
    ASSERT_GE(screen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i != 4) {
        EXPECT_EQ(screen[i].text, expected[i].text) << "row " << i;
      }
      EXPECT_EQ(colour_of(screen[i]), expected[i].colour) << "row " << i << ": " << screen[i].text;
    }
    EXPECT_EQ(screen[4].text.size(), 22u);  // the date and time line
    EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
    EXPECT_EQ(bbs.tree().exists("BBS/IN/TWO.ZIP"), orphan_switch == "N");
  }
}

TEST(Terminal, FailureReportWaitsForAKey) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree empty;
  TmuxPane pane(std::string(JORLU_TEST_BIN_DIR) + "/frame_probe 7", empty.path());
  ASSERT_TRUE(pane.wait_for("Hit any key to return to system"));
  std::vector<std::string> screen = pane.rows();
  ASSERT_GE(screen.size(), 8u);
  EXPECT_EQ(screen[6],
            "Out of memory in line No line number in module JORLU    at address 0001:0007");
  EXPECT_EQ(screen[7], "Hit any key to return to system");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(pane.has_ended()) << "the probe must wait for the key";
  pane.send_keys("x");
  ASSERT_EQ(pane.wait_end(), 2);
  EXPECT_EQ(pane.rows()[7], "Hit any key to return to system");
  // The key was read without echo; the cursor is shown on the next row.
  EXPECT_EQ(pane.cursor(), "1 0 8");
}

}  // namespace
}  // namespace jorlu::test
