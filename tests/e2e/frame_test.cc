// The run frame's course with standard output redirected.
#include <gtest/gtest.h>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

// Runs jorlu itself, and a probe whose arguments pick the failure to raise, in fresh empty
// directories, then compares exit status and output with the clock masked. The expected text is
// put together from shared pieces: the banner comes first, the closing lines follow when the work
// was completed, and a failed run ends in the trap text or in a failure report.
std::string probe_path() {
  return std::string(JORLU_TEST_BIN_DIR) + "/frame_probe";
}

RunOptions in(const std::string& cwd, std::vector<std::string> args = {}) {
  RunOptions options;
  options.cwd = cwd;
  options.args = std::move(args);
  options.stdin_bytes = "x";  // a key that no wait may take
  return options;
}

TEST(Frame, EmptyDirectoryEndsInTheTrapWithoutAKeyWait) {
  TempTree empty;
  RunResult r = run_program(jorlu_path(), in(empty.path()));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
  // The time stands in column 15 of the date and time line.
  size_t line = r.out.find("\r\n\r\n") + 4;
  // Offsets count from 0 after the first blank line. A ten-character date fills 0 to 9 and four
  // blanks fill 10 to 13, so the time begins at 14 and the colon after its hour is at 16.
  EXPECT_EQ(r.out[line + 2], '-');
  EXPECT_EQ(r.out.substr(line + 10, 4), "    ");
  EXPECT_EQ(r.out[line + 16], ':');
  EXPECT_EQ(empty.list(), std::vector<std::string>{});
}

TEST(Frame, FailureReports) {
  const std::pair<const char*, const char*> cases[] = {
      {"5", "Illegal function call"},
      {"61", "Disk full"},
      {"76", "Path not found"},
      {"99", "Unprintable error"},
  };
  for (const auto& [number, message] : cases) {
    TempTree empty;
    RunResult r = run_program(probe_path(), in(empty.path(), {number}));
    // A reported failure exits with 2; the runs below that end in the trap exit with 1.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(mask_clock(r.out), banner_bytes() + message +
                                     " in line No line number in module JORLU    at address "
                                     "0001:0007\r\n")
        << number;
  }
}

TEST(Frame, FailureInTheJobGoesToTheTrap) {
  TempTree empty;
  // Number 61 again, but raised inside the job: the trap text replaces the "Disk full" report.
  RunResult r = run_program(probe_path(), in(empty.path(), {"job", "61"}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
}

TEST(Frame, FailureAtTheStopAndOutOfMemoryGoToTheTrap) {
  TempTree empty;
  // A close that fails at the stop of a completed run: the trap takes it.
  RunResult r = run_program(probe_path(), in(empty.path(), {"stop", "61"}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + closing_bytes() + kTrapBytes);
  r = run_program(probe_path(), in(empty.path(), {"memory"}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
}

TEST(Frame, CompletedRun) {
  TempTree empty;
  RunResult r = run_program(probe_path(), in(empty.path()));
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + closing_bytes());
}

}  // namespace
}  // namespace jorlu::test
