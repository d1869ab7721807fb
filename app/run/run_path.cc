#include "app/run/run_path.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/account/operator_lines.h"
#include "app/run/foreign_tree.h"
#include "app/run/frame.h"
#include "app/run/job.h"
#include "app/watch/metrics_file.h"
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

// As a DOS boot sets COMSPEC to the shell it loaded, as a DOS path with its
// drive letter.
void set_boot_comspec(System& system, const std::string& executable_directory) {
  for (const std::string& variable : system.environment())
    if (variable.rfind("COMSPEC=", 0) == 0) return;
  system.set_environment_variable("COMSPEC", installed_interpreter(system, executable_directory));
}

void report_drive_problems(System& system, OperatorLog& log) {
  for (const std::string& problem : system.drive_table_problems())
    log.write(Priority::kWarning, problem);
}

// What the record learns once the frame has stopped: how the run ended, the
// failure that ended it, the ticket then in hand and the tickets the list
// still held, and whether standard output took every byte.
void close_record(System& system, const Frame& frame, RunRecord& record) {
  record.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - record.started_at).count();
  record.output_error = system.terminal().output_error();
  if (frame.end() == RunEnding::kCompleted) return;
  record.ending = frame.end();
  record.failure = frame.failure();
  if (TicketRecord* ticket = record.in_hand()) ticket->outcome = TicketOutcome::kTrap;
  record.listed_beyond = tickets_listed_beyond(system, record);
}

}  // namespace

int run_tickets(System& system, OperatorLog& log, const RunCourse& course, RunRecord& record) {
  // From here on termination and hang-up wait for a ticket boundary.
  system.hold_stop_signals();
  report_drive_problems(system, log);
  Channels channels(system);
  ConfigFile config(channels);
  // Before the console takes the terminal: a refused run shows nothing. The
  // header read for it is the one the run works on.
  if (std::optional<std::string> refusal = root_refusal(system, config)) {
    log.write(Priority::kError, *refusal);
    record.refusal = *refusal;
    return record.exit_status();
  }
  set_boot_comspec(system, course.executable_directory);

  Console console(system.terminal());
  Frame frame(system, system.terminal(), console);
  // The channels need no reset action: every operation selects its channel
  // for its own course only (the print destination of write_line lives for
  // that one line), so a failure leaves none selected, and a line being
  // written ends where it failed, without its line end.
  frame.register_stop_action([&] { channels.close_all(); });
  // A run that ends in the trap or at the failure report lets the next run
  // on its inbound go before any key wait.
  frame.register_stop_action([&] { system.unlock_directory(); });
  record.started = system.terminal().now();
  record.started_at = std::chrono::steady_clock::now();
  frame.run(
      [&] { run_job(system, console, channels, config, record, log, course.lock_wait_seconds); });
  close_record(system, frame, record);
  // After the stop, so that the lines fall below the screen the run left.
  write_run_lines(system, log, record);
  if (course.write_metrics) write_metrics(system, log, course.metrics_file, record);
  return record.exit_status();
}

}  // namespace jorlu
