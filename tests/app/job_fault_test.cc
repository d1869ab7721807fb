// The job in this process over the fault-injecting system layer on memory: the faults a
// real disk can rarely be made to show on cue. Each ends in the failure the
// trap takes, with the announced file whole in the inbound directory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/job.h"
#include "config/config_file.h"
#include "shell/interpreter.h"
#include "sys/failure.h"
#include "tests/support/faulty_system.h"
#include "tests/support/memory_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminal_fake.h"

namespace jorlu::test {
namespace {

// One BBS tree with one ticket in memory, and the job run on it in this
// process. The interpreter the job starts is the real one, run in this process
// on the same memory (as a child, it sees none of the faults).
class JobRun {
 public:
  JobRun() {
    memory.add_directory("/FILES/AREA");
    memory.add_file("/BBS/jorlu.cfg",
                    crlf_lines({"/BBS", "/BBS/IN", "N", "ABCDEFGH", "/FILES/AREA"}));
    memory.add_file(
        "/BBS/IN/A.TIC",
        crlf_lines({"Area ABCDEFGH", "Origin 2:292/854", "From 2:292/854", "File ONE.ZIP",
                    "Desc A file for the area", "Crc 3A6B1F0C", "Path 2:292/854 1766456400"}));
    memory.add_file("/BBS/IN/ONE.ZIP", "one");
    memory.add_file("/bin/command.com", "");
    memory.set_environment_variable("COMSPEC", "C:\\bin\\command.com");
    memory.on_execute = [](System& system, const MemorySystem::Execution& run) {
      shell::Interpreter interpreter(system);
      interpreter.run_invocation(run.tail);
      return dos::kOk;
    };
  }

  // The failure number the job ends with, 0 when it completes.
  int run() {
    faulty = std::make_unique<FaultySystem>(memory);
    arm(*faulty);
    TerminalFake terminal(false);
    Console console(terminal);
    Channels channels(*faulty);
    ConfigFile config(channels);
    int number = 0;
    try {
      RunTally tally;
      OperatorLog log(terminal, false);
      run_job(*faulty, console, channels, config, tally, log);
    } catch (const Failure& failure) {
      number = failure.number();
    }
    channels.close_all();
    faulty.reset();
    return number;
  }

  std::function<void(FaultySystem&)> arm = [](FaultySystem&) {};
  // Started in the home directory, on C: as jorlu.cfg's host paths want.
  MemorySystem memory{"", "/BBS"};
  std::unique_ptr<FaultySystem> faulty;
};

class JobFaults : public ::testing::Test, public JobRun {};

TEST_F(JobFaults, CompletesWithoutFaults) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(memory.file("/FILES/AREA/ONE.ZIP"), "one");
  EXPECT_EQ(memory.list("/BBS/IN"), std::vector<std::string>{});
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
    EXPECT_EQ(fresh.memory.file("/BBS/IN/ONE.ZIP"), "one") << c.what;
    EXPECT_FALSE(fresh.memory.exists("/BBS/IN/A.TIC")) << c.what;
    EXPECT_EQ(fresh.memory.list("/FILES/AREA"), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(JobFaults, NoHandleLeftForTheTicket) {
  // jorlu.cfg and jotemp take the first two; the ticket finds none.
  arm = [](FaultySystem& f) { f.set_handles_left(2); };
  EXPECT_EQ(run(), 53);
  EXPECT_TRUE(memory.exists("/BBS/IN/A.TIC"));
  EXPECT_EQ(memory.file("/BBS/IN/ONE.ZIP"), "one");
}

TEST_F(JobFaults, TheInterpreterCannotBeStarted) {
  const std::pair<DosError, int> cases[] = {{dos::kNotEnoughMemory, 7}, {dos::kAccessDenied, 5}};
  for (const auto& [error, failure] : cases) {
    JobRun fresh;
    fresh.arm = [error = error](FaultySystem& f) { f.refuse(Operation::kExecute, error); };
    EXPECT_EQ(fresh.run(), failure);
    EXPECT_EQ(fresh.memory.list("/BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  }
}

TEST_F(JobFaults, TheTicketCannotBeDeleted) {
  arm = [](FaultySystem& f) { f.refuse(Operation::kDelete, dos::kWriteProtect, "A.TIC"); };
  EXPECT_EQ(run(), 70);
  EXPECT_TRUE(memory.exists("/BBS/IN/A.TIC"));
  EXPECT_EQ(memory.file("/BBS/IN/ONE.ZIP"), "one");
}

}  // namespace
}  // namespace jorlu::test
