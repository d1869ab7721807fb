// The job's side of the inbound lock, over the fault-injecting system layer:
// a file system that cannot lock is said once on standard error and the run
// goes on; a stop that ended the wait leaves the inbound untouched.
#include <gtest/gtest.h>

#include "app/job.h"
#include "config/config_file.h"
#include "tests/support/linux_system.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/faulty_system.h"
#include "tests/support/launch_place.h"

namespace jorlu::test {
namespace {

struct Outcome {
  std::string err;
  int lock_calls = 0;
  char drive = 0;
  std::string directory;
};

Outcome run_job_with_lock_answer(const BbsTree& bbs, DosError answer) {
  LaunchPlace launch(bbs.home());
  test::LinuxSystem host;
  host.set_environment_variable("COMSPEC", command_com_path());
  FaultySystem faulty(host);
  faulty.refuse(Operation::kLockDirectory, answer);
  Console console(faulty.terminal());
  Channels channels(faulty);
  ConfigFile config(channels);
  ::testing::internal::CaptureStderr();
  RunTally tally;
  OperatorLog log(faulty.terminal(), false);
  run_job(faulty, console, channels, config, tally, log);
  Outcome outcome;
  outcome.err = ::testing::internal::GetCapturedStderr();
  outcome.lock_calls = faulty.calls(Operation::kLockDirectory);
  faulty.current_directory(0, outcome.directory);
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
  for (DosError answer : {dos::kInvalidFunction, dos::kAccessDenied}) {
    SCOPED_TRACE(answer);
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
    Outcome outcome = run_job_with_lock_answer(bbs, answer);
    EXPECT_EQ(outcome.lock_calls, 1);
    EXPECT_EQ(outcome.err, "jorlu: cannot lock the inbound directory " + bbs.inbound() +
                               "; another run on it may overlap this one\n");
    EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  }
}

TEST_F(InboundLock, AStopWhileWaitingHandlesNothingAndGoesHome) {
  Outcome outcome = run_job_with_lock_answer(bbs, dos::kLockViolation);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
  EXPECT_EQ(outcome.directory.substr(outcome.directory.size() - 3), "BBS");
}

}  // namespace
}  // namespace jorlu::test
