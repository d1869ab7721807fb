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
