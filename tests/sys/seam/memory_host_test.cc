// What the memory host gives a test beyond the seam's contract: its logs, the
// standard handles, runs, and the switches that stand for hosts that lack
// something.
#include "tests/support/memory_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace jorlu::test {
namespace {

TEST(MemoryHost, LogsWhatWasOpenedMadeAndRemoved) {
  MemoryHost host;
  host.add_file("/d/in.txt", "in");
  // Opened through a doubled slash and a dot, yet logged below as plain "/d/in.txt": the logs hold
  // normalized paths, whatever spelling the caller used.
  int r = *host.open("/d//./in.txt", {});
  int w = *host.open("/d/out.txt", {.access = OpenAccess::kWrite, .create_new = true});
  // An unnamed file has no path of its own, so it is logged in writes under its directory, "/d",
  // and the listing further down shows only out.txt.
  int u = *host.open_unnamed("/d");
  EXPECT_EQ(host.open_handles(), 3u);
  for (int h : {r, w, u}) EXPECT_TRUE(host.close(h));
  EXPECT_TRUE(host.unlink("/d/in.txt"));
  EXPECT_EQ(host.reads, std::vector<std::string>{"/d/in.txt"});
  EXPECT_EQ(host.writes, (std::vector<std::string>{"/d/out.txt", "/d"}));
  EXPECT_EQ(host.removed, std::vector<std::string>{"/d/in.txt"});
  EXPECT_EQ(host.list("/d"), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(MemoryHost, StandardHandlesAreOutputErrorAndAnEmptyInput) {
  MemoryHost host;
  char byte;
  // Success with a count of zero is how end of input is told, so an empty standard input is not an
  // error.
  EXPECT_EQ(host.read(0, &byte, 1).value(), 0u);
  EXPECT_EQ(host.write(1, "out", 3).value(), 3u);
  EXPECT_EQ(host.write(2, "err", 3).value(), 3u);
  EXPECT_EQ(host.out, "out");
  EXPECT_EQ(host.err, "err");
  EXPECT_EQ(host.write(0, "x", 1).error_number(), EBADF);
  EXPECT_EQ(host.seek(1, 0).error_number(), ESPIPE);
}

TEST(MemoryHost, RunsTheProgramsOnRunStandsFor) {
  MemoryHost host;
  host.add_program("/usr/bin/tool");
  host.add_directory("/work");
  // The callback gets the host itself, so it can leave behind the files a real program would have
  // made. Here arguments.at(1) is "bytes", which ends up as the content of "/work/made".
  host.on_run = [](MemoryHost& h, const MemoryHost::Run& run) -> HostStatus {
    h.add_file(run.working_directory + "/made", run.arguments.at(1));
    return {};
  };
  EXPECT_TRUE(host.run("/usr/bin/tool", {"tool", "bytes"}, {"A=1"}, "/work"));
  EXPECT_EQ(host.file("/work/made"), "bytes");
  // The callback is not reached for a missing program: at(1) would throw on this one-element
  // argument list. The attempt is still logged, hence two runs below.
  EXPECT_EQ(host.run("/usr/bin/none", {"none"}, {}, "/work").error_number(), ENOENT);
  ASSERT_EQ(host.runs.size(), 2u);
  EXPECT_EQ(host.runs[0].environment, std::vector<std::string>{"A=1"});
  EXPECT_EQ(host.runs[1].program, "/usr/bin/none");
}

TEST(MemoryHost, StandsForHostsWithoutUnnamedFilesOrNotices) {
  MemoryHost host;
  host.add_directory("/d");
  host.refuse_unnamed_files = true;
  HostResult<int> unnamed = host.open_unnamed("/d");
  EXPECT_EQ(unnamed.error_number(), EOPNOTSUPP);
  EXPECT_EQ(unnamed.error().call, HostCall::kOpen);
  host.gives_notices = false;
  EXPECT_FALSE(host.watch("/d"));
}

TEST(MemoryHost, NoticesWhatTheTestMakesAsWhatTheProgramDoes) {
  MemoryHost host;
  host.add_directory("/d");
  ASSERT_TRUE(host.watch("/d"));
  host.add_file("/d/new", "x");
  host.add_file("/d/new", "again");  // there already: nothing new
  // Two directories are made, but only "sub" lies directly in the watched one; "deeper" gives no
  // notice, which keeps the count at two.
  host.add_directory("/d/sub/deeper");
  std::vector<Notice> told = host.take_notices();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].name, "new");
  EXPECT_EQ(told[1].name, "sub");
}

TEST(MemoryHost, LocksADirectoryThatIsThere) {
  MemoryHost host;
  host.add_file("/d/file", "");
  EXPECT_TRUE(host.lock_directory("/d/", kWaitWithoutBound, {}));
  EXPECT_EQ(host.locked, "/d");
  // A failed attempt does not keep the earlier hold: locked goes from "/d" to empty.
  EXPECT_EQ(host.lock_directory("/d/file", kWaitWithoutBound, {}).error_number(), ENOTDIR);
  EXPECT_EQ(host.locked, "");
  EXPECT_EQ(host.lock_holder("/d").lock.pid, 0);
}

// Another process's hold, as a test arranges it: the wait runs its bound out
// on the host's clock, after the one call that says it waits; a taken waiting
// place sends the caller off at once, and a stop ends the wait.
TEST(MemoryHost, AHoldOfAnotherProcessIsWaitedForUpToTheBound) {
  MemoryHost host;
  host.add_directory("/d");
  host.others.lock = LockHolder{42, 1000, 5000};
  int waits = 0;
  auto waiting = [&] { ++waits; };
  // A bound of zero gives up at once, so the callback is never called.
  EXPECT_EQ(host.lock_directory("/d", 0, waiting).error_number(), ETIMEDOUT);
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(host.lock_directory("/d", 1000, waiting).error_number(), ETIMEDOUT);
  EXPECT_EQ(waits, 1);
  host.stop_pending = true;
  EXPECT_EQ(host.lock_directory("/d", 1000, waiting).error_number(), ECANCELED);
  host.others.waiting = LockHolder{43, 1000, 10};
  EXPECT_EQ(host.lock_directory("/d", 1000, waiting).error_number(), EADDRINUSE);
  // The four attempts add 0, 1, 1 and 0 calls: the stopped one had begun to wait, while the one
  // that found the waiting place taken had not.
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(host.locked, "");
  EXPECT_EQ(host.lock_holder("/d").waiting.pid, 43);
}

}  // namespace
}  // namespace jorlu::test
