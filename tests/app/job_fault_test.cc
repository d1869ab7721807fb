// The job in this process over faults armed at the host seam of memory: the faults a
// real disk can rarely be made to show on cue. Each ends in the failure the
// trap takes, with the announced file whole in the inbound directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "app/job.h"
#include "config/config_file.h"
#include "shell/interpreter.h"
#include "sys/failure.h"
#include "tests/support/faulty_host.h"
#include "tests/support/memory_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminal_fake.h"

namespace jorlu::test {
namespace {

// The interpreter as the program run: the real one, in this process, on the
// memory host itself (as a child, it sees none of the faults), started where
// the run puts it with the environment it hands down.
HostStatus run_interpreter(MemoryHost& disk, const MemoryHost::Run& run) {
  std::vector<std::string> environment = std::exchange(disk.environment, run.environment);
  std::string cwd = std::exchange(disk.cwd, run.working_directory);
  TerminalFake terminal(false);
  System child(disk, terminal);
  disk.environment = std::move(environment);
  disk.cwd = std::move(cwd);
  shell::Interpreter interpreter(child);
  interpreter.run_invocation(run.arguments.size() > 1 ? run.arguments[1] : "");
  return {};
}

// One BBS tree with one ticket in memory, and the job run on it in this
// process.
class JobRun {
 public:
  JobRun() {
    memory.disk.add_directory("/FILES/AREA");
    memory.disk.add_file("/BBS/jorlu.cfg",
                         crlf_lines({"/BBS", "/BBS/IN", "N", "ABCDEFGH", "/FILES/AREA"}));
    memory.disk.add_file(
        "/BBS/IN/A.TIC",
        crlf_lines({"Area ABCDEFGH", "Origin 2:292/854", "From 2:292/854", "File ONE.ZIP",
                    "Desc A file for the area", "Crc 3A6B1F0C", "Path 2:292/854 1766456400"}));
    memory.disk.add_file("/BBS/IN/ONE.ZIP", "one");
    memory.disk.add_program("/bin/command.com");
    memory.disk.environment.push_back("COMSPEC=C:\\bin\\command.com");
    memory.disk.on_run = run_interpreter;
  }

  // The failure number the job ends with, 0 when it completes.
  int run() {
    FaultyHost faulty(memory.disk);
    arm(faulty);
    TerminalFake terminal(false);
    System system(faulty, terminal);
    Console console(terminal);
    Channels channels(system);
    ConfigFile config(channels);
    int number = 0;
    try {
      RunTally tally;
      OperatorLog log(terminal, false);
      run_job(system, console, channels, config, tally, log);
    } catch (const Failure& failure) {
      number = failure.number();
    }
    channels.close_all();
    return number;
  }

  std::function<void(FaultyHost&)> arm = [](FaultyHost&) {};
  // Started in the home directory, on C: as jorlu.cfg's host paths want.
  MemoryMachine memory{"", "/BBS"};
};

class JobFaults : public ::testing::Test, public JobRun {};

TEST_F(JobFaults, CompletesWithoutFaults) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(memory.disk.file("/FILES/AREA/ONE.ZIP"), "one");
  EXPECT_EQ(memory.disk.list("/BBS/IN"), std::vector<std::string>{});
}

TEST_F(JobFaults, TheMoveBatchCannotBeWritten) {
  const struct {
    const char* what;
    std::function<void(FaultyHost&)> arm;
    int failure;
  } cases[] = {
      {"full disk", [](FaultyHost& f) { f.set_disk_space(0); }, 61},
      {"write-protected", [](FaultyHost& f) { f.refuse(Call::kCreate, EROFS, "JOTEMP.BAT"); }, 70},
      {"access denied", [](FaultyHost& f) { f.refuse(Call::kCreate, EACCES, "JOTEMP.BAT"); }, 75},
      {"general failure", [](FaultyHost& f) { f.refuse(Call::kWrite, EIO, "JOTEMP.BAT"); }, 57},
  };
  for (const auto& c : cases) {
    JobRun fresh;
    fresh.arm = c.arm;
    EXPECT_EQ(fresh.run(), c.failure) << c.what;
    EXPECT_EQ(fresh.memory.disk.file("/BBS/IN/ONE.ZIP"), "one") << c.what;
    EXPECT_FALSE(fresh.memory.disk.exists("/BBS/IN/A.TIC")) << c.what;
    EXPECT_EQ(fresh.memory.disk.list("/FILES/AREA"), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(JobFaults, NoHandleLeftForTheTicket) {
  // jorlu.cfg and jotemp take the first two; the ticket finds none.
  arm = [](FaultyHost& f) { f.set_handles_left(2); };
  EXPECT_EQ(run(), 53);
  EXPECT_TRUE(memory.disk.exists("/BBS/IN/A.TIC"));
  EXPECT_EQ(memory.disk.file("/BBS/IN/ONE.ZIP"), "one");
}

TEST_F(JobFaults, TheInterpreterCannotBeStarted) {
  const std::pair<int, int> cases[] = {{ENOMEM, 7}, {EACCES, 5}};
  for (const auto& [error_number, failure] : cases) {
    JobRun fresh;
    fresh.arm = [error_number = error_number](FaultyHost& f) {
      f.refuse(Call::kRun, error_number);
    };
    EXPECT_EQ(fresh.run(), failure);
    EXPECT_EQ(fresh.memory.disk.list("/BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  }
}

TEST_F(JobFaults, TheTicketCannotBeDeleted) {
  arm = [](FaultyHost& f) { f.refuse(Call::kUnlink, EROFS, "A.TIC"); };
  EXPECT_EQ(run(), 70);
  EXPECT_TRUE(memory.disk.exists("/BBS/IN/A.TIC"));
  EXPECT_EQ(memory.disk.file("/BBS/IN/ONE.ZIP"), "one");
}

}  // namespace
}  // namespace jorlu::test
