// What jorlu itself asks of the disk per ticket, beside the one interpreter
// run a move needs: a name that is not there is a case-blind search (a read of
// the directory, or a look-up of each case spelling), so a step that looks up
// a missing name for every ticket makes a large run slow where nothing on the
// screen shows it. The counts are jorlu's own calls (strace without -f).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/run_program.h"

namespace jorlu::test {
namespace {

TEST(LookupCost, AMoveSearchesNoDirectoryForNamesThatAreGone) {
  constexpr int kTickets = 60;
  BbsTree bbs;
  fill_areas(bbs, kTickets, 5);
  // A large inbound: a search of it is no longer cheap, and jorlu's own
  // remembered misses cover jotemp.bat there.
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%04d.DAT", i);
    bbs.announce(name);
  }

  TempTree scratch;
  const std::string trace = scratch.at("trace");
  RunOptions options = bbs.run_options();
  options.args = {"-c", "-o", trace, "-e", "trace=getdents64,newfstatat", jorlu_path()};
  // The leak check stops the world with ptrace, which strace holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  RunResult run = run_program("/usr/bin/strace", options);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(summary_of(run.err), summary_counts(60, 60, 60, 0, 0, 0, 0, 0, 0) + "; completed")
      << run.err;

  // strace's table: % time, seconds, usecs/call, calls, [errors,] syscall.
  int directory_reads = 0, missing_names = 0;
  std::istringstream table(read_host_file(trace));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() < 5) continue;
    if (words.back() == "getdents64") directory_reads = std::stoi(words[3]);
    if (words.back() == "newfstatat" && words.size() == 6) missing_names = std::stoi(words[4]);
  }
  // Measured: 5 reads and 3 missing names a ticket (the work files' own
  // names). A search per move, of the inbound after its file is gone or of
  // the area before the copy, adds a read or up to 2^letters look-ups each.
  EXPECT_LE(directory_reads, 12) << read_host_file(trace);
  EXPECT_LE(missing_names, 4 * kTickets + 30) << read_host_file(trace);
}

}  // namespace
}  // namespace jorlu::test
