// Runs on one inbound directory take turns: overlapping runs while files keep
// arriving lose nothing, a killed run never blocks the next, and a batch
// still running after its run was killed keeps the next run from listing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/other_user.h"
#include "tests/support/tmux_pane.h"

namespace jorlu::test {
namespace {

const std::vector<std::string> kTags{"NODEDIFF", "GAMESARE", "TOOLSDOS"};

void configure_areas(BbsTree& bbs) {
  std::vector<std::pair<std::string, std::string>> areas;
  for (const std::string& tag : kTags) {
    bbs.tree().mkdir("FILES/" + tag);
    areas.push_back({tag, bbs.area(tag)});
  }
  bbs.configure("N", areas);
}

void expect_all_arrived(const BbsTree& bbs, const std::vector<Pair>& pairs) {
  for (const Pair& pair : pairs)
    EXPECT_EQ(read_host_file(bbs.area(pair.area_tag) + "/" + pair.file_name), pair.bytes)
        << pair.file_name;
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

// The names of a directory but its dot names, which no run lists: the lock's
// marks among them.
std::vector<std::string> listed(const BbsTree& bbs, const std::string& relative) {
  std::vector<std::string> names;
  for (std::string& name : bbs.tree().list(relative))
    if (name[0] != '.') names.push_back(std::move(name));
  return names;
}

// Standard error without the summary and the notes of the lock: a run that
// waits names the holder, one that leaves its tickets to the waiting run says so.
std::string without_lock_notes(const std::string& err) {
  std::istringstream lines(without_summary(err));
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("; this run waits for it, at most ") == std::string::npos &&
        line.find(" is another run that already waits for it; this run leaves its tickets to "
                  "that run") == std::string::npos)
      kept += line + "\n";
  return kept;
}

std::string read_or_empty(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? read_host_file(path) : "";
}

// An interpreter in front of the real one: it logs each command line it is
// handed and, for a line holding $HOLD, marks that it got there and waits for
// the file $GO (at most 20 s) before it lets the real interpreter run it.
std::string write_logging_interpreter(const TempTree& scratch) {
  std::string path = scratch.write("logcom.sh", R"(#!/bin/sh
echo "$TAG start $1" >> "$LOCKLOG"
if [ -n "$HOLD" ]; then
  case "$1" in
    *"$HOLD"*)
      : > "$HELD"
      i=0
      while [ ! -e "$GO" ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done
      ;;
  esac
fi
"$REAL" "$1"
status=$?
echo "$TAG end $1" >> "$LOCKLOG"
exit $status
)");
  ::chmod(path.c_str(), 0755);
  return path;
}

RunOptions logged_run(const BbsTree& bbs, const TempTree& scratch, const std::string& tag,
                      const std::string& hold) {
  return bbs.run_options("", {{"COMSPEC", "C:" + write_logging_interpreter(scratch)},
                              {"REAL", command_com_path()},
                              {"LOCKLOG", scratch.at("log")},
                              {"TAG", tag},
                              {"HOLD", hold},
                              {"HELD", scratch.at("held-" + tag)},
                              {"GO", scratch.at("go")}});
}

TEST(OneRunAtATime, OverlappingRunsWhileFilesKeepArrivingLoseNothing) {
  BbsTree bbs;
  configure_areas(bbs);
  TempTree scratch;
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };

  std::vector<Pair> pairs = make_pairs("f", 60, kTags);
  std::size_t arrived = 0;
  auto arrive_some = [&](int count) {
    for (int i = 0; i < count && arrived < pairs.size(); ++i)
      arrive(bbs.inbound(), pairs[arrived++]);
  };
  arrive_some(12);

  const int runs = between(2, 6);
  std::vector<Started> started;
  auto start_run = [&] {
    started.push_back(start_in_background(jorlu_path(), bbs.run_options(),
                                          scratch.at("run" + std::to_string(started.size()))));
  };
  {
    // The first two runs meet at a held inbound: one waits there, writing
    // nothing beyond the banner, and the other leaves it its tickets at once,
    // with its closing lines.
    DirectoryHold hold(bbs.inbound());
    start_run();
    start_run();
    const std::string banner = banner_bytes();
    for (const Started& run : started)
      ASSERT_TRUE(
          wait_until([&] { return read_or_empty(run.out_path).size() >= banner.size(); }, 10));
    ASSERT_TRUE(wait_until(
        [&] { return still_running(started[0].pid) != still_running(started[1].pid); }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool first_waits = still_running(started[0].pid);
    const Started& waiting = started[first_waits ? 0 : 1];
    const Started& left = started[first_waits ? 1 : 0];
    EXPECT_TRUE(still_running(waiting.pid));
    EXPECT_EQ(mask_clock(read_or_empty(waiting.out_path)), banner);
    EXPECT_EQ(mask_clock(read_or_empty(left.out_path)), banner + closing_bytes());
  }
  while (static_cast<int>(started.size()) < runs || arrived < pairs.size()) {
    arrive_some(between(0, 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 30)));
    if (static_cast<int>(started.size()) < runs && between(0, 1) == 1) start_run();
  }
  for (const Started& run : started) EXPECT_EQ(wait_for_exit(run.pid, 60), 0);
  // One more run for what arrived after the last listing.
  start_run();
  EXPECT_EQ(wait_for_exit(started.back().pid, 60), 0);

  for (const Started& run : started) {
    std::string out = read_host_file(run.out_path);
    EXPECT_EQ(out.find(kTrapBytes), std::string::npos) << out;
    EXPECT_NE(out.find(closing_bytes()), std::string::npos) << out;
    // Nothing but the summary and the notes of the lock: the holder a run
    // waited for, and for a run that found another waiting, that it left its
    // tickets to that one.
    std::string err = without_lock_notes(read_host_file(run.err_path));
    EXPECT_EQ(err.find("jorlu:"), std::string::npos) << err;
  }
  expect_all_arrived(bbs, pairs);
}

TEST(OneRunAtATime, AKilledRunDoesNotBlockTheNext) {
  BbsTree bbs;
  configure_areas(bbs);
  TempTree scratch;
  std::vector<Pair> pairs = make_pairs("k", 3, kTags);
  for (const Pair& pair : pairs) arrive(bbs.inbound(), pair);

  // Killed, with everything it started, while it holds the lock at its first command line.
  Started killed = start_in_background(jorlu_path(), logged_run(bbs, scratch, "A", "No TIC"),
                                       scratch.at("killed"), true);
  ASSERT_TRUE(wait_until([&] { return file_has_content(scratch.at("log")); }, 10));
  ASSERT_TRUE(wait_until([&] { return ::access(scratch.at("held-A").c_str(), F_OK) == 0; }, 10));
  ::kill(-killed.pid, SIGKILL);
  EXPECT_EQ(wait_for_exit(killed.pid, 10), -1);

  RunResult next = bbs.run();
  EXPECT_EQ(next.out.find(kTrapBytes), std::string::npos) << next.out;
  expect_all_arrived(bbs, pairs);
}

TEST(OneRunAtATime, AKilledRunsBatchKeepsTheNextRunFromListing) {
  BbsTree bbs;
  configure_areas(bbs);
  TempTree scratch;
  std::vector<Pair> first = make_pairs("a", 1, kTags);
  std::vector<Pair> later = make_pairs("b", 4, kTags);
  arrive(bbs.inbound(), first[0]);

  // Only jorlu is killed, while its move batch is held: the interpreter goes on.
  Started killed = start_in_background(jorlu_path(), logged_run(bbs, scratch, "A", "jotemp.bat"),
                                       scratch.at("killed"));
  ASSERT_TRUE(wait_until([&] { return ::access(scratch.at("held-A").c_str(), F_OK) == 0; }, 10));
  ::kill(killed.pid, SIGKILL);
  EXPECT_EQ(wait_for_exit(killed.pid, 10), -1);

  for (const Pair& pair : later) arrive(bbs.inbound(), pair);
  Started next =
      start_in_background(jorlu_path(), logged_run(bbs, scratch, "B", ""), scratch.at("next"));
  ASSERT_TRUE(
      wait_until([&] { return read_or_empty(next.out_path).size() >= banner_bytes().size(); }, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(still_running(next.pid));
  EXPECT_EQ(read_host_file(scratch.at("log")).find("B start"), std::string::npos);

  write_host_file(scratch.at("go"), "go");
  EXPECT_EQ(wait_for_exit(next.pid, 30), 0);
  std::string log = read_host_file(scratch.at("log"));
  std::size_t batch_end = log.find("A end /C command /c jotemp.bat");
  ASSERT_NE(batch_end, std::string::npos) << log;
  EXPECT_LT(batch_end, log.find("B start")) << log;
  std::string out = read_host_file(next.out_path);
  EXPECT_EQ(out.find(kTrapBytes), std::string::npos) << out;
  later.push_back(first[0]);
  expect_all_arrived(bbs, later);
}

TEST(OneRunAtATime, ATerminationWhileWaitingEndsTheRunWithoutTouchingTheInbound) {
  BbsTree bbs;
  configure_areas(bbs);
  TempTree scratch;
  std::vector<Pair> pairs = make_pairs("t", 2, kTags);
  for (const Pair& pair : pairs) arrive(bbs.inbound(), pair);
  const std::vector<std::string> before = listed(bbs, "BBS/IN");
  DirectoryHold hold(bbs.inbound());
  Started run = start_in_background(jorlu_path(), bbs.run_options(), scratch.at("run"));
  ASSERT_TRUE(
      wait_until([&] { return read_or_empty(run.out_path).size() >= banner_bytes().size(); }, 10));
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(wait_for_exit(run.pid, 10), 0);
  EXPECT_EQ(mask_clock(read_host_file(run.out_path)), banner_bytes() + closing_bytes());
  EXPECT_NE(read_host_file(run.err_path).find("stopped on a termination signal"),
            std::string::npos);
  EXPECT_EQ(listed(bbs, "BBS/IN"), before);
  // The waiting place went with the wait.
  EXPECT_FALSE(bbs.tree().exists("BBS/IN/.jorlu-wait"));
}

// The process that holds the one waiter's place for `directory`, 0 for none.
int waiter_of(const std::string& directory) {
  return flock_holder_of(waiting_mark_of(directory));
}

// Under a hung holder, runs would pile up: one waits, every later one leaves
// at once with its closing lines and a note naming the holder, status 0, and
// touches nothing. The waiting run then handles every ticket.
TEST(OneRunAtATime, AtMostOneRunWaitsTheOthersLeaveItTheirTickets) {
  BbsTree bbs;
  configure_areas(bbs);
  TempTree scratch;
  std::vector<Pair> pairs = make_pairs("w", 3, kTags);
  for (const Pair& pair : pairs) arrive(bbs.inbound(), pair);
  const std::vector<std::string> before = listed(bbs, "BBS/IN");
  std::optional<DirectoryHold> hold(std::in_place, bbs.inbound());

  Started waiting = start_in_background(jorlu_path(), bbs.run_options(), scratch.at("waiting"));
  ASSERT_TRUE(wait_until([&] { return waiter_of(bbs.inbound()) == waiting.pid; }, 10));
  for (int i = 0; i < 3; ++i) {
    RunResult left = bbs.run();
    EXPECT_EQ(left.exit_status, 0);
    EXPECT_EQ(mask_clock(left.out), banner_bytes() + closing_bytes());
    EXPECT_EQ(without_summary(left.err),
              "jorlu: the inbound directory " + bbs.inbound() + " is locked by process " +
                  std::to_string(::getpid()) + " (" + user_name_of(::geteuid()) +
                  "), and process " + std::to_string(waiting.pid) + " (" +
                  user_name_of(::geteuid()) +
                  ") is another run that already waits for it; this run leaves its tickets "
                  "to that run\n");
    EXPECT_EQ(summary_of(left.err), summary_counts(0, 0, 0, 0, 0, 0, 0, 0, 0) +
                                        "; left to the run waiting for the inbound")
        << left.err;
    EXPECT_EQ(listed(bbs, "BBS/IN"), before);
  }
  EXPECT_TRUE(still_running(waiting.pid));

  hold.reset();
  EXPECT_EQ(wait_for_exit(waiting.pid, 30), 0);
  // The waiting run named the holder when it began to wait.
  const std::string waited = without_summary(read_host_file(waiting.err_path));
  EXPECT_TRUE(waited.starts_with("jorlu: the inbound directory " + bbs.inbound() +
                                 " is locked by process " + std::to_string(::getpid()) + " (" +
                                 user_name_of(::geteuid()) + "), which has held it for "))
      << waited;
  EXPECT_TRUE(waited.ends_with(" s; this run waits for it, at most 3600 s\n")) << waited;
  EXPECT_EQ(std::count(waited.begin(), waited.end(), '\n'), 1) << waited;
  expect_all_arrived(bbs, pairs);
  // The waiter's place went with the wait, and the lock's mark with the lock.
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

TEST(OneRunAtATime, TheLockIsFreeWhileTheFailureReportWaitsForAKey) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree place;
  TmuxPane pane(std::string(JORLU_TEST_BIN_DIR) + "/frame_probe locked 61", place.path());
  ASSERT_TRUE(pane.wait_for("Hit any key to return to system"));
  EXPECT_FALSE(pane.has_ended());
  EXPECT_TRUE(lock_is_free(place.path()));
  // The key wait empties the type-ahead first: a key sent too early is
  // dropped, so keys go until the run has ended.
  EXPECT_TRUE(wait_until(
      [&] {
        pane.send_keys("x");
        return pane.has_ended();
      },
      10));
}

// The real jorlu lets the lock go before its failure report waits for a key.
// A device error, injected by strace into the writes and the close of the
// move batch (a destination long enough that the batch reaches the disk while
// it is written), ends the run in the trap, and the close of the batch at the
// stop fails again: the failure report, and its key wait on the console. A
// second run started meanwhile takes the lock and handles its ticket.
TEST(OneRunAtATime, TheLockIsFreeWhileJorlusFailureReportWaitsForAKey) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  BbsTree bbs;
  const std::string deep = "FILES/" + std::string(120, 'd') + "/" + std::string(120, 'e');
  bbs.tree().mkdir(deep);
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"DEEPAREA", bbs.tree().at(deep)}, {"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area DEEPAREA", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  const std::string batch = bbs.inbound() + "/jotemp.bat";
  // The leak check of a sanitized build cannot work under a tracer.
  TmuxPane pane("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P " + shell_quote(batch) +
                    " -e trace=write,close -e inject=write:error=EIO -e inject=close:error=EIO " +
                    shell_quote(jorlu_path()),
                bbs.home());
  ASSERT_TRUE(pane.wait_for("Hit any key to return to system"))
      << ::testing::PrintToString(pane.rows());
  EXPECT_TRUE(pane.wait_for("Device I/O error in line No line number in module JORLU"));
  EXPECT_FALSE(pane.has_ended());
  EXPECT_TRUE(lock_is_free(bbs.inbound()));

  bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
  bbs.announce("TWO.ZIP");
  RunOptions second = bbs.run_options();
  second.args = {"--lock-wait", "5"};
  RunResult r = run_program(jorlu_path(), second);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Its own ticket, and the one the first run put back when its batch failed.
  EXPECT_EQ(summary_of(r.err), summary_counts(2, 2, 2, 0, 0, 0, 0, 0, 0) + "; completed") << r.err;
  EXPECT_EQ(bbs.tree().read("FILES/AREA/TWO.ZIP"), "contents of TWO.ZIP");
  EXPECT_EQ(bbs.tree().read(deep + "/ONE.ZIP"), "contents of ONE.ZIP");
  EXPECT_FALSE(pane.has_ended()) << "the first run still waits for its key";

  EXPECT_TRUE(wait_until(
      [&] {
        pane.send_keys("x");
        return pane.has_ended();
      },
      10));
  EXPECT_EQ(pane.wait_end(), 2);
}

}  // namespace
}  // namespace jorlu::test
