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
  ASSERT_EQ(pane.wait_end(), 0);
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
  // Shown after the stop, at the start of the row after the message.
  EXPECT_EQ(pane.cursor(), "1 0 7");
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
    EXPECT_EQ(pane.cursor(), "1 0 10");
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
  EXPECT_EQ(pane.cursor(), "1 0 12");
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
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
  ASSERT_EQ(pane.wait_end(), 0);
  EXPECT_EQ(pane.rows()[7], "Hit any key to return to system");
  // The key was read without echo; the cursor is shown on the next row.
  EXPECT_EQ(pane.cursor(), "1 0 8");
}

}  // namespace
}  // namespace jorlu::test
