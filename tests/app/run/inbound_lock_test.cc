// The job's side of the inbound lock, over faults armed at the host seam: a
// file system that cannot lock is said once on standard error and the run goes
// on; a stop that ended the wait leaves the inbound untouched.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/run/inbound_lock.h"
#include "app/run/job.h"
#include "config/config_file.h"
#include "sys/linux/linux_host.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/faulty_host.h"
#include "tests/support/launch_place.h"
#include "tests/support/memory_system.h"

namespace jorlu::test {
namespace {

struct Outcome {
  std::string err;
  int lock_calls = 0;
  char drive = 0;
  std::string directory;
};

Outcome run_job_with_lock_error(const BbsTree& bbs, int error_number) {
  LaunchPlace launch(bbs.home());
  LinuxHost host;
  FaultyHost faulty(host);
  faulty.refuse(Call::kLockDirectory, error_number);
  System system(faulty, host);
  system.set_environment_variable("COMSPEC", command_com_path());
  Console console(host);
  Channels channels(system);
  ConfigFile config(channels);
  ::testing::internal::CaptureStderr();
  RunRecord record;
  OperatorLog log(host, false);
  run_job(system, console, channels, config, record, log);
  Outcome outcome;
  outcome.err = ::testing::internal::GetCapturedStderr();
  outcome.lock_calls = faulty.calls(Call::kLockDirectory);
  EXPECT_EQ(system.current_directory(0, outcome.directory), dos::kOk);
  return outcome;
}

class InboundLock : public ::testing::Test {
 protected:
  InboundLock() {
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
  }
  BbsTree bbs;
};

TEST_F(InboundLock, AFileSystemThatCannotLockIsSaidOnceAndTheRunGoesOn) {
  // No lock on this file system (1), and the directory refused to this user (5).
  for (int error_number : {ENOLCK, EACCES}) {
    SCOPED_TRACE(error_number);
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
    Outcome outcome = run_job_with_lock_error(bbs, error_number);
    EXPECT_EQ(outcome.lock_calls, 1);
    EXPECT_EQ(outcome.err, "jorlu: cannot lock the inbound directory " + bbs.inbound() +
                               "; another run on it may overlap this one\n");
    EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  }
}

TEST_F(InboundLock, AStopWhileWaitingHandlesNothingAndGoesHome) {
  // A stop requested while the lock was awaited (33).
  Outcome outcome = run_job_with_lock_error(bbs, ECANCELED);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
  EXPECT_EQ(outcome.directory.substr(outcome.directory.size() - 3), "BBS");
}

struct HeldCase {
  const char* name;
  LockHolder waiter;          // the other process in the waiting place, if any
  std::int64_t wait_seconds;  // the bound
  jorlu::InboundLock answer;
  std::string err;  // all of standard error
};

// What a run tells of another process's hold, over the memory host: the
// holder (and its user and how long it has held the lock) when it begins to
// wait, the waiter when it leaves its tickets to it, both when it gives up;
// and every mark it did not obey, whatever came of the lock.
TEST(InboundLockNotes, TheHoldersAndTheMarksSetAsideAreNamed) {
  const std::string waits =
      "jorlu: the inbound directory /in is locked by process 42 (user 1000), which has held it "
      "for 1 h 02 min 03 s; this run waits for it, at most 90 s\n";
  const std::string aside =
      "jorlu: the lock mark /in/.jorlu-lock belongs to user 2000 (mode 0644), who may not "
      "write the inbound directory /in; it is held by process 7 (user 2000); runs do not obey "
      "it and use the next name; remove it: rm /in/.jorlu-lock\n";
  const HeldCase cases[] = {
      {"given up",
       {},
       90,
       jorlu::InboundLock::kGivenUp,
       waits + aside +
           "jorlu: gave up waiting for the inbound directory /in after 90 s: it is locked by "
           "process 42 (user 1000), which has held it for 1 h 02 min 03 s; the tickets wait for "
           "the next run\n"},
      {"given up at once",
       {},
       0,
       jorlu::InboundLock::kGivenUp,
       aside +
           "jorlu: gave up waiting for the inbound directory /in after 0 s: it is locked by "
           "process 42 (user 1000), which has held it for 1 h 02 min 03 s; the tickets wait for "
           "the next run\n"},
      {"left to the waiting run",
       {43, std::nullopt, 61'000},
       90,
       jorlu::InboundLock::kLeftToTheWaitingRun,
       aside + "jorlu: the inbound directory /in is locked by process 42 (user 1000), and process "
               "43 is another run that already waits for it; this run leaves its tickets to that "
               "run\n"},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySystem system;
    system.add_directory("/in");
    system.disk.others.lock = LockHolder{42, 1000, 3'723'000};
    system.disk.others.waiting = c.waiter;
    SetAsideMark mark;
    mark.path = "/in/.jorlu-lock";
    mark.owner = 2000;
    mark.mode = 0644;
    mark.holder = LockHolder{7, 2000, 10};
    system.disk.others.set_aside = {mark};
    OperatorLog log(system.display, false);
    EXPECT_EQ(lock_inbound(system, "/in", c.wait_seconds, log), c.answer);
    EXPECT_EQ(system.display.err, c.err);
  }
}

}  // namespace
}  // namespace jorlu::test
