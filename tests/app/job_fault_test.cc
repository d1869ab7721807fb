// The job in this process over the fault-injecting system layer: the faults a
// real disk can rarely be made to show on cue. Each ends in the failure the
// trap takes, with the announced file whole in the inbound directory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/job.h"
#include "config/config_file.h"
#include "sys/failure.h"
#include "tests/support/faulty_system.h"
#include "sys/host/host_system.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/launch_place.h"

namespace jorlu::test {
namespace {

// One BBS tree with one ticket, and the job run on it in this process.
class JobRun {
 public:
  JobRun() {
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
  }

  // The failure number the job ends with, 0 when it completes.
  int run() {
    // Started in the home directory, on C: as jorlu.cfg's host paths want.
    LaunchPlace launch(bbs.home());
    HostSystem host;
    host.set_environment_variable("COMSPEC", command_com_path());
    faulty = std::make_unique<FaultySystem>(host);
    arm(*faulty);
    Console console(*faulty);
    Channels channels(*faulty);
    ConfigFile config(channels);
    int number = 0;
    try {
      run_job(*faulty, console, channels, config);
    } catch (const Failure& failure) {
      number = failure.number();
    }
    channels.close_all();
    faulty.reset();
    return number;
  }

  std::function<void(FaultySystem&)> arm = [](FaultySystem&) {};
  BbsTree bbs;
  std::unique_ptr<FaultySystem> faulty;
};

class JobFaults : public ::testing::Test, public JobRun {};

TEST_F(JobFaults, CompletesWithoutFaults) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

TEST_F(JobFaults, TheMoveBatchCannotBeWritten) {
  const struct {
    const char* what;
    std::function<void(FaultySystem&)> arm;
    int failure;
  } cases[] = {
      {"full disk", [](FaultySystem& f) { f.set_disk_space(0); }, 61},
      {"write-protected",
       [](FaultySystem& f) { f.refuse(Operation::kCreate, dos::kWriteProtect, "JOTEMP.BAT"); }, 70},
      {"access denied",
       [](FaultySystem& f) { f.refuse(Operation::kCreate, dos::kAccessDenied, "JOTEMP.BAT"); }, 75},
      {"general failure",
       [](FaultySystem& f) { f.refuse(Operation::kWrite, dos::kGeneralFailure, "JOTEMP.BAT"); },
       57},
  };
  for (const auto& c : cases) {
    JobRun fresh;
    fresh.arm = c.arm;
    EXPECT_EQ(fresh.run(), c.failure) << c.what;
    EXPECT_EQ(fresh.bbs.tree().read("BBS/IN/ONE.ZIP"), "one") << c.what;
    EXPECT_FALSE(fresh.bbs.tree().exists("BBS/IN/A.TIC")) << c.what;
    EXPECT_EQ(fresh.bbs.tree().list("FILES/AREA"), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(JobFaults, NoHandleLeftForTheTicket) {
  // jorlu.cfg and jotemp take the first two; the ticket finds none.
  arm = [](FaultySystem& f) { f.set_handles_left(2); };
  EXPECT_EQ(run(), 53);
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/A.TIC"));
  EXPECT_EQ(bbs.tree().read("BBS/IN/ONE.ZIP"), "one");
}

TEST_F(JobFaults, TheInterpreterCannotBeStarted) {
  const std::pair<DosError, int> cases[] = {{dos::kNotEnoughMemory, 7}, {dos::kAccessDenied, 5}};
  for (const auto& [error, failure] : cases) {
    JobRun fresh;
    fresh.arm = [error = error](FaultySystem& f) { f.refuse(Operation::kExecute, error); };
    EXPECT_EQ(fresh.run(), failure);
    EXPECT_EQ(fresh.bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  }
}

TEST_F(JobFaults, TheTicketCannotBeDeleted) {
  arm = [](FaultySystem& f) { f.refuse(Operation::kDelete, dos::kWriteProtect, "A.TIC"); };
  EXPECT_EQ(run(), 70);
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/A.TIC"));
  EXPECT_EQ(bbs.tree().read("BBS/IN/ONE.ZIP"), "one");
}

}  // namespace
}  // namespace jorlu::test
