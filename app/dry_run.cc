/*
 * Carries out a whole run against a host and a terminal that stand in for the real ones, then
 * prints what they gathered. The run's own code is called unchanged through System; programs it
 * starts go to an in-process interpreter, provided own_interpreter recognises them. Whatever had
 * to be assumed on the way is printed as guess lines after the screen and the error lines.
 */
#include "app/dry_run.h"

#include <filesystem>

#include "app/operator_log.h"
#include "app/run_path.h"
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
  // The name alone is enough here, in upper or lower case and in any directory, and the disk is
  // not asked.
  if (equal_ignoring_case(host_last_component(program), "command.com")) return true;
  HostResult<HostStat> asked = disk.stat(program);
  if (!asked) return false;
  // For an executable in /usr/bin the first candidate is /usr/libexec/jorlu/command.com, the
  // second /usr/bin/command.com.
  for (const std::string& installed :
       {std::filesystem::path(executable_directory + "/../libexec/jorlu/command.com")
            .lexically_normal()
            .string(),
        executable_directory + "/command.com"}) {
    HostResult<HostStat> facts = disk.stat(installed);
    // Equal device and inode mean the same file, so a link under another name is recognised too.
    if (facts && facts->device == asked->device && facts->inode == asked->inode) return true;
  }
  return false;
}

std::string guess_line(const DryHost::Guess& guess) {
  switch (guess.kind) {
    case DryHost::Guess::Kind::kLockHeld:
      return "jorlu --check: " + guess.subject + " is locked by " +
             (guess.process > 0 ? "process " + std::to_string(guess.process) : "another process") +
             ": a run would wait for it\n";
    case DryHost::Guess::Kind::kProgramNotRun:
      return "jorlu --check: a run would start " + guess.subject +
             ", which is not jorlu's interpreter: what it would do is not known, and it is "
             "taken to do nothing\n";
    case DryHost::Guess::Kind::kProgramFailed:
      return "jorlu --check: the interpreter failed in-process on " + guess.subject + "\n";
  }
  return {};
}

}  // namespace

int check_by_dry_run(Host& disk, Terminal& terminal, const RunCourse& course, bool journal) {
  DryTerminal screen(terminal);
  DryHost dry(disk, screen);
  dry.set_runner(shell::in_process_interpreter(screen, journal, [&](const std::string& program) {
    return own_interpreter(disk, course.executable_directory, program);
  }));
  int status;
  {
    // The inner block ends the life of System and the log before the screen is read, so anything
    // they still do on destruction is in the report and in the guesses.
    System system(dry, screen);
    OperatorLog log(screen, journal);
    RunRecord record;
    status = run_tickets(system, log, course, record);
  }
  terminal.write_out(kStdOut, screen.screen());
  terminal.write_out(kStdErr, screen.errors());
  for (const DryHost::Guess& guess : dry.guesses()) terminal.write_out(kStdOut, guess_line(guess));
  terminal.write_out(kStdOut, "jorlu --check: a run here would end with exit status " +
                                  std::to_string(status) + "\n");
  return status;
}

}  // namespace jorlu
