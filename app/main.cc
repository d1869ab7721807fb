// Jorlu: processes the file-echo tickets of the inbound directory.
#include <string>

#include "app/account/exit_status.h"
#include "app/account/operator_log.h"
#include "app/account/run_record.h"
#include "app/arguments/arguments.h"
#include "app/check/dry_run.h"
#include "app/run/inbound_lock.h"
#include "app/run/run_path.h"
#include "app/watch/status.h"
#include "sys/dos/system.h"
#include "sys/linux/linux_host.h"

int main(int argc, char** argv) {
  // Before anything is read or touched: a word that asks about the program
  // gets its answer, any other is refused.
  const jorlu::Arguments arguments = jorlu::read_arguments(argc, argv);
  jorlu::LinuxHost host;
  jorlu::System system(host, host);
  jorlu::OperatorLog log(system.terminal(), host.standard_error_is_journal());
  jorlu::RunCourse course;
  course.executable_directory = host.executable_directory();
  course.lock_wait_seconds = arguments.lock_wait_seconds.value_or(jorlu::kDefaultLockWaitSeconds);
  course.metrics_file = arguments.metrics_file;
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
      // What a run here would do: the run itself, over a host that changes
      // nothing.
      course.write_metrics = false;
      return jorlu::check_by_dry_run(host, host, course, host.standard_error_is_journal());
    case jorlu::Command::kRun:
      break;
  }

  jorlu::RunRecord record;
  return jorlu::run_tickets(system, log, course, record);
}
