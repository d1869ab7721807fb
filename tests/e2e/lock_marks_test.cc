// The inbound's lock and its waiting place belong to the users who may write
// the inbound. Tried as another user of the machine who may not (a user
// number no account has), on a node's tree of `nobody` left open to others
// (0755): the old holds (a flock on the directory) do nothing, the marks
// cannot be made, and marks of that user, or marks another user can open,
// are set aside and named, never obeyed: every run handles its tickets. A
// hold of the node's own past the bound ends the run with status 3, naming
// the holder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/other_user.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

struct OpenNode {
  BbsTree bbs;
  ProgramCopies programs;
  uid_t stranger = unused_user();
  TempTree scratch;

  OpenNode() {
    ::chmod(bbs.tree().path().c_str(), 0755);
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    for (const auto& entry : fs::recursive_directory_iterator(bbs.tree().path()))
      ::lchown(entry.path().c_str(), kNobody, kNobody);
    ::chmod(scratch.path().c_str(), 0777);
  }
  void arrive(const std::string& name) {
    bbs.ticket(name + ".TIC", "Area ABCDEFGH", "File " + name + ".ZIP");
    bbs.announce(name + ".ZIP");
    for (const char* kind : {".TIC", ".ZIP"})
      ::lchown(bbs.tree().at("BBS/IN/" + name + kind).c_str(), kNobody, kNobody);
  }
  RunOptions node_run(std::vector<std::string> args = {}) const {
    RunOptions options = bbs.run_options();
    options.args = std::move(args);
    return as_user(kNobody, programs.jorlu(), options);
  }
  RunResult run(std::vector<std::string> args = {}) const {
    return run_program("/usr/bin/setpriv", node_run(std::move(args)));
  }
  // A program of the stranger's, started in the background.
  Started as_stranger(const std::string& name, const std::string& program,
                      std::vector<std::string> args) const {
    RunOptions options;
    options.args = std::move(args);
    return start_in_background("/usr/bin/setpriv", as_user(stranger, program, options),
                               scratch.at(name));
  }
  // A mark of the stranger's, as a past in which they could write the
  // inbound left it, held by them from now on.
  Started strangers_held_mark(const std::string& name, mode_t mode) {
    std::string mark = bbs.tree().write("BBS/IN/" + name, "");
    ::chown(mark.c_str(), stranger, stranger);
    ::chmod(mark.c_str(), mode);
    return hold_as_stranger(mark);
  }
  Started hold_as_stranger(const std::string& mark) {
    Started holder = as_stranger("hold-" + fs::path(mark).filename().string(), "/usr/bin/flock",
                                 {"--exclusive", mark, "sleep", "60"});
    EXPECT_TRUE(wait_until([&] { return flock_holder_of(mark) != 0; }, 10)) << mark;
    return holder;
  }
};

void end(const Started& started) {
  ::kill(started.pid, SIGKILL);
  wait_for_exit(started.pid, 10);
}

TEST(LockMarks, TheOldHoldsAndTheMarksAreNotTheStrangersToTake) {
  if (!can_run_as_others()) GTEST_SKIP() << "needs root and setpriv";
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock";
  OpenNode node;
  node.arrive("ONE");
  // The flock on the directory the lock once was.
  Started old_hold = node.as_stranger("old-hold", "/usr/bin/flock",
                                      {"--exclusive", node.bbs.inbound(), "sleep", "60"});
  ASSERT_TRUE(wait_until([&] { return flock_holder_of(node.bbs.inbound()) != 0; }, 10));
  // The marks cannot be made by one who may not write the inbound.
  for (const std::string& mark :
       {lock_mark_of(node.bbs.inbound()), waiting_mark_of(node.bbs.inbound())}) {
    RunOptions options;
    options.args = {"-c", ": > " + mark};
    RunResult made = run_program("/usr/bin/setpriv", as_user(node.stranger, "/bin/sh", options));
    EXPECT_NE(made.exit_status, 0) << mark;
    EXPECT_FALSE(fs::exists(mark)) << mark;
  }
  RunResult r = node.run();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed");
  EXPECT_EQ(node.bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  end(old_hold);
}

struct SetAside {
  const char* name;
  const char* mark;  // the mark set aside
  bool strangers;    // the stranger's own, or the node's with too open a mode
  mode_t mode;
  const char* because;  // what the note says of it
};

// A mark of the stranger's, or one of the node's that the stranger could open
// and holds, is named and set aside; the run takes the next name, handles its
// tickets, and removes the mark it made; the one set aside stays for the sysop.
TEST(LockMarks, MarksOthersCouldHoldAreSetAsideAndNamed) {
  if (!can_run_as_others()) GTEST_SKIP() << "needs root and setpriv";
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock";
  const SetAside cases[] = {
      {"the stranger's lock mark", ".jorlu-lock", true, 0644, ", who may not write"},
      {"the node's lock mark open to others", ".jorlu-lock", false, 0644,
       ", and its mode lets users who may not write the inbound directory"},
      {"the stranger's waiting mark", ".jorlu-wait", true, 0600, ", who may not write"},
  };
  for (const SetAside& c : cases) {
    SCOPED_TRACE(c.name);
    OpenNode node;
    node.arrive("ONE");
    Started squatter;
    const std::string mark = node.bbs.tree().at(std::string("BBS/IN/") + c.mark);
    if (c.strangers) {
      squatter = node.strangers_held_mark(c.mark, c.mode);
    } else {
      node.bbs.tree().write(std::string("BBS/IN/") + c.mark, "");
      ::chown(mark.c_str(), kNobody, kNobody);
      ::chmod(mark.c_str(), c.mode);
      squatter = node.hold_as_stranger(mark);
    }
    const std::string owner = user_name_of(c.strangers ? node.stranger : kNobody);
    RunResult r = node.run();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed")
        << r.err;
    const std::string note = without_summary(r.err);
    EXPECT_TRUE(note.starts_with("jorlu: the lock mark " + mark + " belongs to " + owner +
                                 " (mode 0" + std::to_string(c.mode / 64) +
                                 std::to_string(c.mode / 8 % 8) + std::to_string(c.mode % 8) + ")" +
                                 c.because))
        << note;
    EXPECT_NE(note.find("; it is held by process " + std::to_string(flock_holder_of(mark)) + " (" +
                        user_name_of(node.stranger) + ")"),
              std::string::npos)
        << note;
    EXPECT_TRUE(
        note.ends_with("; runs do not obey it and use the next name; remove it: rm " + mark + "\n"))
        << note;
    EXPECT_EQ(node.bbs.tree().read("FILES/AREA/ONE.ZIP"), "contents of ONE.ZIP");
    EXPECT_EQ(node.bbs.tree().list("BBS/IN"), std::vector<std::string>{c.mark});
    end(squatter);
  }
}

// With the waiting place squatted while the node's own hold keeps the lock,
// one run still waits (in the next place) and the next leaves it its tickets:
// the squatter makes nobody leave, and nobody wait for ever.
TEST(LockMarks, ASquattedWaitingPlaceStillLetsOneRunWait) {
  if (!can_run_as_others()) GTEST_SKIP() << "needs root and setpriv";
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock";
  OpenNode node;
  node.arrive("ONE");
  node.arrive("TWO");
  Started squatter = node.strangers_held_mark(".jorlu-wait", 0600);
  std::optional<DirectoryHold> hold(std::in_place, node.bbs.inbound());
  Started waiting =
      start_in_background("/usr/bin/setpriv", node.node_run(), node.scratch.at("waiting"));
  const std::string place = node.bbs.inbound() + "/.jorlu-wait-1";
  ASSERT_TRUE(wait_until([&] { return flock_holder_of(place) == waiting.pid; }, 10));
  RunResult left = node.run();
  EXPECT_EQ(left.exit_status, 0) << left.err;
  EXPECT_NE(left.err.find(" is another run that already waits for it; this run leaves its "
                          "tickets to that run\n"),
            std::string::npos)
      << left.err;
  hold.reset();
  EXPECT_EQ(wait_for_exit(waiting.pid, 30), 0);
  const std::string err = read_host_file(waiting.err_path);
  EXPECT_EQ(summary_of(err), summary_counts(2, 2, 2, 0, 0, 0, 0, 0, 0) + "; completed") << err;
  EXPECT_NE(err.find("jorlu: the lock mark " + node.bbs.inbound() + "/.jorlu-wait belongs to " +
                     user_name_of(node.stranger)),
            std::string::npos)
      << err;
  EXPECT_EQ(node.bbs.tree().list("BBS/IN"), std::vector<std::string>{".jorlu-wait"});
  end(squatter);
}

// A hold of the node's own that outlasts the bound (--lock-wait): the run
// gives up with status 3, naming the holder and how long it has held the
// lock, and leaves every ticket for the next run.
TEST(LockMarks, AHoldPastTheBoundEndsTheRunWithStatusThree) {
  if (!can_run_as_others()) GTEST_SKIP() << "needs root and setpriv";
  OpenNode node;
  node.arrive("ONE");
  DirectoryHold hold(node.bbs.inbound());
  RunResult r = node.run({"--lock-wait", "1"});
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + closing_bytes());
  const std::string holder = "process " + std::to_string(::getpid()) + " (" +
                             user_name_of(::geteuid()) + "), which has held it for ";
  const std::string err = without_summary(r.err);
  EXPECT_TRUE(err.starts_with("jorlu: the inbound directory " + node.bbs.inbound() +
                              " is locked by " + holder))
      << err;
  EXPECT_NE(err.find("; this run waits for it, at most 1 s\njorlu: gave up waiting for the "
                     "inbound directory " +
                     node.bbs.inbound() + " after 1 s: it is locked by " + holder),
            std::string::npos)
      << err;
  EXPECT_TRUE(err.ends_with(" s; the tickets wait for the next run\n")) << err;
  EXPECT_EQ(summary_of(r.err),
            summary_counts(0, 0, 0, 0, 0, 0, 0, 0, 0) + "; gave up waiting for the inbound's lock");
  EXPECT_EQ(node.bbs.tree().list("BBS/IN"),
            (std::vector<std::string>{".jorlu-lock", "ONE.TIC", "ONE.ZIP"}));
}

}  // namespace
}  // namespace jorlu::test
