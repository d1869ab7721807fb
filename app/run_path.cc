#include "app/run_path.h"

#include <filesystem>
#include <optional>

#include "app/closing_lines.h"
#include "app/foreign_tree.h"
#include "app/frame.h"
#include "app/job.h"
#include "config/config_file.h"
#include "sys/console/console.h"
#include "sys/files/channels.h"

namespace jorlu {

namespace {

// The interpreter this executable was installed with: in an installed tree
// it is jorlu's own helper under ../libexec/jorlu, in a build tree it lies
// beside the executable (also the answer when neither is there).
std::string installed_interpreter(System& system, const std::string& directory) {
  const std::string libexec =
      std::filesystem::path(directory + "/../libexec/jorlu/command.com").lexically_normal();
  const std::string dos_libexec = system.dos_path_of(libexec);
  FileInfo info;
  if (system.file_info(dos_libexec, info) == dos::kOk && info.is_regular) return dos_libexec;
  return system.dos_path_of(directory + "/command.com");
}

// The header of jorlu.cfg in the launch directory, read on channels of their
// own so that nothing of it is left open; a header that cannot be read is
// met again, and reported, by the run.
std::optional<std::string> refusal_for_tree(System& system) {
  if (!system.runs_as_root()) return std::nullopt;
  Channels channels(system);
  ConfigFile config(channels);
  if (!Frame::quietly([&] { config.load_header(); })) return std::nullopt;
  return foreign_tree_refusal(system, config.header());
}

Outcome outcome_of(const Frame& frame, JobEnd end) {
  switch (frame.end()) {
    case RunEnd::kTrap:
      return Outcome::kTrap;
    case RunEnd::kFailureReport:
      return Outcome::kFailureReport;
    case RunEnd::kCompleted:
      break;
  }
  switch (end) {
    case JobEnd::kStopped:
      return Outcome::kStopped;
    case JobEnd::kLeftToTheWaitingRun:
      return Outcome::kLeftToTheWaitingRun;
    case JobEnd::kListDone:
      break;
  }
  return Outcome::kCompleted;
}

}  // namespace

void report_drive_problems(System& system, OperatorLog& log) {
  for (const std::string& problem : system.drive_table_problems())
    log.write(Priority::kInfo, problem);
}

void set_boot_comspec(System& system, const std::string& executable_directory) {
  for (const std::string& variable : system.environment())
    if (variable.rfind("COMSPEC=", 0) == 0) return;
  system.set_environment_variable("COMSPEC", installed_interpreter(system, executable_directory));
}

int run_tickets(System& system, OperatorLog& log, const std::string& executable_directory) {
  // From here on termination and hang-up wait for a ticket boundary.
  system.hold_stop_signals();
  report_drive_problems(system, log);
  // Before the console takes the terminal: a refused run shows nothing.
  if (std::optional<std::string> refusal = refusal_for_tree(system)) {
    log.write(Priority::kError, *refusal);
    return kRefusedForTree;
  }
  set_boot_comspec(system, executable_directory);

  Console console(system.terminal());
  Channels channels(system);
  ConfigFile config(channels);
  Frame frame(system, system.terminal(), console);
  // The channels need no reset action: every operation selects its channel
  // for its own course only (the print destination of write_line lives for
  // that one line), so a failure leaves none selected, and a line being
  // written ends where it failed, without its line end.
  frame.register_stop_action([&] { channels.close_all(); });
  // A run that ends in the trap or at the failure report lets the next run
  // on its inbound go before any key wait.
  frame.register_stop_action([&] { system.unlock_directory(); });
  JobEnd end = JobEnd::kListDone;
  RunTally tally;
  int status = frame.run([&] { end = run_job(system, console, channels, config, tally, log); });
  // After the stop, so that the lines fall below the screen the run left.
  for (const std::string& line : tally.undelivered) log.write(Priority::kWarning, line);
  if (frame.failure() && frame.end() != RunEnd::kCompleted)
    log.write(Priority::kError, cause_line(system, *frame.failure(), frame.end()));
  if (end == JobEnd::kStopped && frame.end() == RunEnd::kCompleted)
    log.write(Priority::kInfo,
              "stopped on a termination signal; the remaining tickets wait for the next run");
  log.write(Priority::kInfo, summary_line(system.terminal().now(), tally, outcome_of(frame, end)));
  return status;
}

}  // namespace jorlu
