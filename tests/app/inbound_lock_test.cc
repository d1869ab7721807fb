// The job's side of the inbound lock, over faults armed at the host seam: a
// file system that cannot lock is said once on standard error and the run goes
// on; a stop that ended the wait leaves the inbound untouched.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/job.h"
#include "config/config_file.h"
#include "sys/linux/linux_host.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/faulty_host.h"
#include "tests/support/launch_place.h"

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
  system.current_directory(0, outcome.directory);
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

}  // namespace
}  // namespace jorlu::test
