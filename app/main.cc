// Jorlu: processes the file-echo tickets of the inbound directory.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/arguments.h"
#include "app/check.h"
#include "app/exit_status.h"
#include "app/foreign_tree.h"
#include "app/frame.h"
#include "app/inbound_lock.h"
#include "app/job.h"
#include "app/metrics_file.h"
#include "app/operator_lines.h"
#include "app/operator_log.h"
#include "app/run_record.h"
#include "app/status.h"
#include "config/config_file.h"
#include "sys/commands/commands.h"
#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/files/channels.h"
#include "sys/linux/linux_host.h"

namespace {

// The interpreter this executable was installed with: in an installed tree
// it is jorlu's own helper under ../libexec/jorlu, in a build tree it lies
// beside the executable (also the answer when neither is there).
std::string installed_interpreter(jorlu::System& system, const std::string& directory) {
  const std::string libexec =
      std::filesystem::path(directory + "/../libexec/jorlu/command.com").lexically_normal();
  const std::string dos_libexec = system.dos_path_of(libexec);
  jorlu::FileInfo info;
  if (system.file_info(dos_libexec, info) == jorlu::dos::kOk && info.is_regular) return dos_libexec;
  return system.dos_path_of(directory + "/command.com");
}

// As a DOS boot sets COMSPEC to the shell it loaded, as a DOS path with its
// drive letter.
void set_boot_comspec(jorlu::System& system, const std::string& executable_directory) {
  for (const std::string& variable : system.environment())
    if (variable.rfind("COMSPEC=", 0) == 0) return;
  system.set_environment_variable("COMSPEC", installed_interpreter(system, executable_directory));
}

void report_drive_problems(jorlu::System& system, jorlu::OperatorLog& log) {
  for (const std::string& problem : system.drive_table_problems())
    log.write(jorlu::Priority::kWarning, problem);
}

// What the record learns once the frame has stopped: how the run ended, the
// failure that ended it, the ticket then in hand and the tickets the list
// still held, and whether standard output took every byte.
void close_record(jorlu::System& system, const jorlu::Frame& frame, jorlu::RunRecord& record) {
  record.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - record.started_at).count();
  record.output_error = system.terminal().output_error();
  if (frame.end() == jorlu::RunEnding::kCompleted) return;
  record.ending = frame.end();
  record.failure = frame.failure();
  if (jorlu::TicketRecord* ticket = record.in_hand()) ticket->outcome = jorlu::TicketOutcome::kTrap;
  record.listed_beyond = jorlu::tickets_listed_beyond(system, record);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is read or touched: a word that asks about the program
  // gets its answer, any other is refused.
  const jorlu::Arguments arguments = jorlu::read_arguments(argc, argv);
  jorlu::LinuxHost host;
  jorlu::System system(host, host);
  jorlu::OperatorLog log(system.terminal(), host.standard_error_is_journal());
  switch (arguments.command) {
    case jorlu::Command::kHelp:
      system.terminal().write_out(jorlu::kStdOut, jorlu::usage_text());
      return 0;
    case jorlu::Command::kVersion:
      system.terminal().write_out(jorlu::kStdOut, jorlu::version_text());
      return 0;
    case jorlu::Command::kRefused:
      log.write(jorlu::Priority::kError, arguments.refusal);
      return jorlu::exit_status::kRefusedArgument;
    case jorlu::Command::kStatus:
      return jorlu::run_status(system, arguments);
    case jorlu::Command::kCheck:
      // What a run here would do, touching nothing: with the drive table and
      // the interpreter a run would have, and root refused as the run would be.
      report_drive_problems(system, log);
      {
        jorlu::Channels channels(system);
        jorlu::ConfigFile config(channels);
        if (std::optional<std::string> refusal = jorlu::root_refusal(system, config)) {
          log.write(jorlu::Priority::kError, *refusal);
          return jorlu::exit_status::kRefusedForTree;
        }
      }
      set_boot_comspec(system, host.executable_directory());
      return jorlu::run_check(system);
    case jorlu::Command::kRun:
      break;
  }

  // From here on termination and hang-up wait for a ticket boundary.
  system.hold_stop_signals();
  report_drive_problems(system, log);
  jorlu::Channels channels(system);
  jorlu::ConfigFile config(channels);
  // Before the console takes the terminal: a refused run shows nothing. The
  // header read for it is the one the run works on.
  if (std::optional<std::string> refusal = jorlu::root_refusal(system, config)) {
    log.write(jorlu::Priority::kError, *refusal);
    return jorlu::exit_status::kRefusedForTree;
  }
  set_boot_comspec(system, host.executable_directory());

  jorlu::Console console(system.terminal());
  jorlu::Frame frame(system, system.terminal(), console);
  // The channels need no reset action: every operation selects its channel
  // for its own course only (the print destination of write_line lives for
  // that one line), so a failure leaves none selected, and a line being
  // written ends where it failed, without its line end.
  frame.register_stop_action([&] { channels.close_all(); });
  // A run that ends in the trap or at the failure report lets the next run
  // on its inbound go before any key wait.
  frame.register_stop_action([&] { system.unlock_directory(); });
  jorlu::RunRecord record;
  record.started = system.terminal().now();
  const std::int64_t lock_wait =
      arguments.lock_wait_seconds.value_or(jorlu::kDefaultLockWaitSeconds);
  frame.run([&] { jorlu::run_job(system, console, channels, config, record, log, lock_wait); });
  close_record(system, frame, record);
  // After the stop, so that the lines fall below the screen the run left.
  jorlu::write_run_lines(system, log, record);
  jorlu::write_metrics(system, log, arguments.metrics_file, record);
  return record.exit_status();
}
