#include "app/check/dry_run.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/account/operator_log.h"
#include "app/check/check_config_faults.h"
#include "app/check/check_report.h"
#include "app/run/run_path.h"
#include "shell/in_process.h"
#include "sys/dos/system.h"
#include "sys/dry/dry_host.h"
#include "sys/dry/dry_terminal.h"
#include "sys/seam/host_path.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// The interpreter a run would start, which the dry run runs in-process: the
// one installed with this executable, or any file named as it is.
bool own_interpreter(Host& disk, const std::string& executable_directory,
                     const std::string& program) {
  if (equal_ignoring_case(host_last_component(program), "command.com")) return true;
  HostResult<HostStat> asked = disk.stat(program);
  if (!asked) return false;
  for (const std::string& installed :
       {std::filesystem::path(executable_directory + "/../libexec/jorlu/command.com")
            .lexically_normal()
            .string(),
        executable_directory + "/command.com"}) {
    HostResult<HostStat> facts = disk.stat(installed);
    if (facts && facts->device == asked->device && facts->inode == asked->inode) return true;
  }
  return false;
}

// The dry run's own note, for the report's "jorlu --check:" lines.
std::string guess_line(const DryHost::Guess& guess) {
  switch (guess.kind) {
    case DryHost::Guess::Kind::kLockHeld:
      return guess.subject + " is locked by " +
             (guess.process > 0 ? "process " + std::to_string(guess.process) : "another process") +
             ": a run would wait for it; this check did not, and went on as a run would once "
             "the lock came free";
    case DryHost::Guess::Kind::kProgramNotRun:
      return "a run would start " + guess.subject +
             ", which is not jorlu's interpreter: what it would do is not known, and it is "
             "taken to do nothing";
    case DryHost::Guess::Kind::kProgramFailed:
      return "the interpreter failed in-process on " + guess.subject +
             ": what follows it is not what a run would do";
  }
  return {};
}

}  // namespace

int check_by_dry_run(Host& disk, Terminal& terminal, const RunCourse& course, bool journal) {
  {
    // The drive table as a run would warn of it, on standard error.
    System reading(disk, terminal);
    OperatorLog warnings(terminal, journal);
    for (const std::string& problem : reading.drive_table_problems())
      warnings.write(Priority::kWarning, problem);
  }
  // What the run would write is kept, not shown: the report tells it.
  DryTerminal screen(terminal, false);
  DryHost dry(disk, screen);
  dry.set_runner(shell::in_process_interpreter(screen, journal, [&](const std::string& program) {
    return own_interpreter(disk, course.executable_directory, program);
  }));
  System system(dry, screen);
  OperatorLog log(screen, journal);
  RunRecord record;
  record.keeps_every_ticket = true;  // the report has a line for each
  const int status = run_tickets(system, log, course, record);
  // What jorlu.cfg can never work with, read from the disk as it stands,
  // which the dry run left as it was; nothing for a run refused before it
  // read anything.
  std::vector<std::string> faults;
  if (record.refusal.empty()) {
    System reading(disk, terminal);
    faults = config_faults(reading);
  }
  std::vector<std::string> notes;
  for (const DryHost::Guess& guess : dry.guesses()) notes.push_back(guess_line(guess));
  terminal.write_out(kStdOut, check_report(system, record, faults, notes));
  return status;
}

}  // namespace jorlu
