// The job in this process over faults armed at the host seam of memory: the faults a
// real disk can rarely be made to show on cue. Each ends in the failure the
// trap takes, with the announced file whole in the inbound directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "app/run/job.h"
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
                    "Desc A file for the area", "Path 2:292/854 1766456400"}));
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
    record = RunRecord{};
    try {
      OperatorLog log(terminal, false);
      run_job(system, console, channels, config, record, log);
    } catch (const Failure& failure) {
      number = failure.number();
    }
    channels.close_all();
    return number;
  }

  std::function<void(FaultyHost&)> arm = [](FaultyHost&) {};
  RunRecord record;  // what the last run recorded
  // Started in the home directory, on C: as jorlu.cfg's host paths want.
  MemoryMachine memory{"", "/BBS"};
};

class JobFaults : public ::testing::Test, public JobRun {};

TEST_F(JobFaults, CompletesWithoutFaults) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(memory.disk.file("/FILES/AREA/ONE.ZIP"), "one");
  EXPECT_EQ(memory.disk.list("/BBS/IN"), std::vector<std::string>{});
}

// The ticket, deleted before its batch, is put back as it was, unless the
// disk has no room even for that; the record says which.
TEST_F(JobFaults, TheMoveBatchCannotBeWritten) {
  const struct {
    const char* what;
    std::function<void(FaultyHost&)> arm;
    int failure;
    bool ticket_back;
  } cases[] = {
      {"full disk", [](FaultyHost& f) { f.set_disk_space(0); }, 61, false},
      {"write-protected", [](FaultyHost& f) { f.refuse(Call::kCreate, EROFS, "JOTEMP.BAT"); }, 70,
       true},
      {"access denied", [](FaultyHost& f) { f.refuse(Call::kCreate, EACCES, "JOTEMP.BAT"); }, 75,
       true},
      {"general failure", [](FaultyHost& f) { f.refuse(Call::kWrite, EIO, "JOTEMP.BAT"); }, 57,
       true},
  };
  for (const auto& c : cases) {
    JobRun fresh;
    const std::string ticket = fresh.memory.disk.file("/BBS/IN/A.TIC");
    fresh.arm = c.arm;
    EXPECT_EQ(fresh.run(), c.failure) << c.what;
    EXPECT_EQ(fresh.memory.disk.file("/BBS/IN/ONE.ZIP"), "one") << c.what;
    EXPECT_EQ(fresh.memory.disk.list("/FILES/AREA"), std::vector<std::string>{}) << c.what;
    ASSERT_EQ(fresh.record.tickets.size(), 1u) << c.what;
    EXPECT_TRUE(fresh.record.tickets[0].put_back) << c.what;
    if (c.ticket_back) {
      EXPECT_EQ(fresh.memory.disk.file("/BBS/IN/A.TIC"), ticket) << c.what;
      EXPECT_EQ(fresh.record.tickets[0].put_back_failure, "") << c.what;
    } else {
      EXPECT_FALSE(fresh.memory.disk.exists("/BBS/IN/A.TIC")) << c.what;
      EXPECT_NE(fresh.record.tickets[0].put_back_failure, "") << c.what;
    }
  }
}

// A ticket that cannot be opened (no handle left for it) is left as it is,
// and the run goes its course.
TEST_F(JobFaults, NoHandleLeftForTheTicket) {
  arm = [](FaultyHost& f) { f.refuse(Call::kOpen, EMFILE, "A.TIC"); };
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(memory.disk.exists("/BBS/IN/A.TIC"));
  EXPECT_EQ(memory.disk.file("/BBS/IN/ONE.ZIP"), "one");
  ASSERT_EQ(record.tickets.size(), 1u);
  EXPECT_EQ(record.tickets[0].outcome, TicketOutcome::kWaiting);
  EXPECT_EQ(record.exit_status(), 3);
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
