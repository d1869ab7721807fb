// Breaks and stop signals never strand a file: the real jorlu on a real tree
// gets Ctrl-C and Ctrl-\ on a terminal during its copies, and SIGTERM or
// SIGHUP to its process group at seeded moments. After each, every announced
// file is whole in its area or still ticketed in the inbound directory, and a
// run that was asked to stop ends through the normal stop, not the trap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/tmux_pane.h"

namespace jorlu::test {
namespace {

constexpr const char* kStopLine =
    "jorlu: stopped on a termination signal; the remaining tickets wait for the next run\n";

std::set<std::string> tickets_in(const BbsTree& bbs) {
  std::set<std::string> tickets;
  for (const std::string& name : bbs.tree().list("BBS/IN"))
    if (name.ends_with(".TIC")) tickets.insert(name);
  return tickets;
}

// Whole in its area, or whole in the inbound directory with its ticket there
// too; nothing else in the areas but a copy's own hidden temporary.
void expect_none_stranded(const BbsTree& bbs, const std::vector<Announced>& files,
                          const std::string& when) {
  std::set<std::string> tickets = tickets_in(bbs);
  for (const Announced& file : files) {
    std::string in = "BBS/IN/" + file.name;
    std::string there = "FILES/" + file.area + "/" + file.name;
    bool in_area = bbs.tree().exists(there) && bbs.tree().read(there) == file.bytes;
    bool ticketed = bbs.tree().exists(in) && bbs.tree().read(in) == file.bytes &&
                    tickets.count(file.name.substr(0, 5) + ".TIC") == 1;
    EXPECT_TRUE(in_area || ticketed) << file.name << " " << when;
  }
}

TEST(StopSignals, BreaksOnTheTerminalDuringCopiesChangeNothing) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  BbsTree bbs;
  // Copies that take a while: each file is flushed to the disk before its
  // inbound copy goes.
  std::vector<Announced> files = fill_areas(bbs, 6, 2, 1, 24 << 20);
  // The shell of the pane survives a break (a handler, which jorlu does not
  // inherit); jorlu starts with break and quit as a terminal gives them.
  // Once jorlu has ended the shell ignores them, so that a press still under
  // way cannot end the pane before it is read.
  TmuxPane pane("trap : INT QUIT; " + shell_quote(jorlu_path()) +
                    "; status=$?; trap '' INT QUIT; (exit $status)",
                bbs.home());
  ASSERT_TRUE(pane.wait_for("Moving to"));
  int presses = 0;
  while (!pane.has_ended() && presses < 400 &&
         pane.tmux("capture-pane -p -t 0").find("Done!") == std::string::npos) {
    pane.send_keys(presses % 3 == 2 ? "'C-\\'" : "C-c");
    ++presses;
  }
  // At its stop jorlu hands break and quit back as it found them: a press
  // still under way then may end it there, with all its work done.
  int status = pane.wait_end();
  EXPECT_TRUE(status == 0 || status == 128 + SIGINT || status == 128 + SIGQUIT) << status;
  EXPECT_GT(presses, 3);
  std::vector<std::string> screen = pane.rows();
  std::string shown;
  for (const std::string& row : screen) shown += row + "\n";
  EXPECT_NE(shown.find("Jorlu! v1.0 - Done!"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Make sure"), std::string::npos) << shown;
  // Every file arrived and left the inbound directory; no copy was cut short.
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  for (const Announced& file : files) {
    std::string there = "FILES/" + file.area + "/" + file.name;
    EXPECT_TRUE(bbs.tree().exists(there) && bbs.tree().read(there) == file.bytes) << there;
  }
  for (const char* area : {"FILES/AREA0000", "FILES/AREA0001"})
    EXPECT_EQ(bbs.tree().list(area).size(), 3u) << area;
}

// Waits for every process of the group; orphans come to this process, the
// subreaper.
void reap_group(pid_t group, int& status_of_leader) {
  int status;
  pid_t pid;
  while ((pid = waitpid(-group, &status, 0)) > 0 || errno == EINTR)
    if (pid == group) status_of_leader = status;
}

struct Captured {
  TempTree files;
  std::string out_path = files.at("out"), err_path = files.at("err");
  StandardHandles handles() const {
    StandardHandles h;
    h.out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    h.err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return h;
  }
};

TEST(StopSignals, TerminationAndHangUpEndTheRunAtATicketBoundary) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  constexpr int kTickets = 30, kAreas = 3, kBigEvery = 5;
  constexpr std::size_t kBig = 4 << 20;
  constexpr int kSignals = 16;
  std::mt19937 random(20261224);

  // How long one whole run takes here, to spread the signals over it.
  auto timed = std::make_unique<BbsTree>();
  fill_areas(*timed, kTickets, kAreas, kBigEvery, kBig);
  auto started = std::chrono::steady_clock::now();
  RunResult whole = timed->run();
  auto whole_run = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(whole.out.ends_with(closing_bytes()));
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());

  auto bbs = std::make_unique<BbsTree>();
  std::vector<Announced> files = fill_areas(*bbs, kTickets, kAreas, kBigEvery, kBig);
  int stopped_early = 0;
  for (int n = 0; n < kSignals; ++n) {
    if (tickets_in(*bbs).empty()) {
      bbs = std::make_unique<BbsTree>();
      files = fill_areas(*bbs, kTickets, kAreas, kBigEvery, kBig);
    }
    int signal = n % 2 == 0 ? SIGTERM : SIGHUP;
    std::string when =
        std::string(n % 2 == 0 ? "SIGTERM" : "SIGHUP") + " number " + std::to_string(n);
    std::set<std::string> before = tickets_in(*bbs);
    Captured captured;
    StandardHandles handles = captured.handles();
    pid_t pid = start_program(jorlu_path(), bbs->run_options(), handles, /*own_group=*/true);
    ::close(handles.out);
    ::close(handles.err);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(-pid, signal);
    int status = 0;
    reap_group(pid, status);

    std::string out = read_host_file(captured.out_path);
    std::string err = read_host_file(captured.err_path);
    if (WIFSIGNALED(status)) {
      // Only before jorlu held the signals back: then it had touched nothing.
      EXPECT_EQ(WTERMSIG(status), signal) << when;
      EXPECT_EQ(tickets_in(*bbs), before) << when;
      EXPECT_EQ(out, "") << when;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << when;
      EXPECT_TRUE(out.ends_with(closing_bytes())) << when << "\n" << out;
      EXPECT_EQ(out.find(kTrapBytes), std::string::npos) << when;
      // The line says so exactly when tickets were left for the next run.
      bool left = !tickets_in(*bbs).empty();
      EXPECT_EQ(without_summary(err), left ? kStopLine : "") << when;
      if (left) ++stopped_early;
      EXPECT_FALSE(bbs->tree().exists("BBS/IN/jotemp")) << when;
      EXPECT_FALSE(bbs->tree().exists("BBS/IN/jotemp.bat")) << when;
    }
    expect_none_stranded(*bbs, files, when);
    if (HasFailure()) return;
  }
  EXPECT_GT(stopped_early, 0) << "no signal fell inside a run";

  // The next run finishes what was left.
  RunResult r = bbs->run();
  EXPECT_TRUE(r.out.ends_with(closing_bytes()));
  EXPECT_TRUE(tickets_in(*bbs).empty());
  expect_none_stranded(*bbs, files, "after the last run");
}

// Each stop signal on its own, sent once the run is surely holding it (its
// first move is on the log): the run ends at the next ticket boundary through
// the normal stop, says so, and leaves the rest for the next run.
TEST(StopSignals, EachStopSignalHeldBackEndsTheRunAtTheNextTicket) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  constexpr int kTickets = 200;
  for (int signal : {SIGTERM, SIGHUP}) {
    const std::string when = signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    BbsTree bbs;
    std::vector<Announced> files = fill_areas(bbs, kTickets, 4);
    Captured captured;
    StandardHandles handles = captured.handles();
    pid_t pid = start_program(jorlu_path(), bbs.run_options(), handles, /*own_group=*/true);
    ::close(handles.out);
    ::close(handles.err);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read_host_file(captured.out_path).find("Moving to") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, signal);
    int status = 0;
    reap_group(pid, status);

    ASSERT_TRUE(WIFEXITED(status)) << when << " ended it: " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << when;
    const std::string out = read_host_file(captured.out_path);
    EXPECT_TRUE(out.ends_with(closing_bytes())) << when << "\n" << out;
    EXPECT_EQ(out.find(kTrapBytes), std::string::npos) << when;
    const std::string err = read_host_file(captured.err_path);
    EXPECT_NE(err.find(kStopLine), std::string::npos) << when << "\n" << err;
    // Every ticket handled was shown, and most wait for the next run.
    const std::size_t left = tickets_in(bbs).size();
    std::size_t shown = 0;
    for (std::size_t at = out.find("File: "); at != std::string::npos;
         at = out.find("File: ", at + 1))
      ++shown;
    EXPECT_EQ(shown + left, static_cast<std::size_t>(kTickets)) << when;
    EXPECT_GT(left, static_cast<std::size_t>(kTickets / 2)) << when;
    EXPECT_FALSE(bbs.tree().exists("BBS/IN/jotemp")) << when;
    expect_none_stranded(bbs, files, when);
  }
}

// The failure report's key wait ends when termination is asked for: a run
// that is to stop never hangs on a key nobody presses.
TEST(StopSignals, KeyWaitEndsOnTermination) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree place;
  std::string pid_file = place.at("pid");
  TmuxPane pane(
      "sh -c " + shell_quote("echo $$ > " + shell_quote(pid_file) + "; exec " +
                             shell_quote(std::string(JORLU_TEST_BIN_DIR) + "/frame_probe") + " 7"),
      place.path());
  ASSERT_TRUE(pane.wait_for("Hit any key to return to system"));
  pid_t probe = std::atoi(place.read("pid").c_str());
  ASSERT_GT(probe, 0);
  ASSERT_EQ(::kill(probe, SIGTERM), 0);
  ASSERT_EQ(pane.wait_end(), 2);
  EXPECT_EQ(pane.rows()[7], "Hit any key to return to system");
}

// A hang-up the run was started to ignore (as nohup starts it) is no request
// to stop: hang-ups sent all through the run leave every ticket handled.
TEST(StopSignals, IgnoredHangUpLeavesTheRunGoing) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  BbsTree bbs;
  std::vector<Announced> files = fill_areas(bbs, 40, 2);
  Captured captured;
  StandardHandles handles = captured.handles();
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &saved), 0);
  pid_t pid = start_program(jorlu_path(), bbs.run_options(), handles, /*own_group=*/true);
  ::sigaction(SIGHUP, &saved, nullptr);
  ::close(handles.out);
  ::close(handles.err);
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
    ::kill(-pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(ended, pid);
  int ignored = 0;
  reap_group(pid, ignored);
  ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(read_host_file(captured.out_path).ends_with(closing_bytes()));
  EXPECT_EQ(without_summary(read_host_file(captured.err_path)), "");
  EXPECT_TRUE(tickets_in(bbs).empty());
  expect_none_stranded(bbs, files, "after the hang-ups");
}

}  // namespace
}  // namespace jorlu::test
