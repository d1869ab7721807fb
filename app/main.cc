// Jorlu: processes the file-echo tickets of the inbound directory.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/check.h"
#include "app/frame.h"
#include "app/job.h"
#include "config/config_file.h"
#include "sys/commands/commands.h"
#include "sys/console/console.h"
#include "sys/files/channels.h"
#include "sys/host/host_system.h"

namespace {

// The interpreter this executable was installed with: in an installed tree
// it is jorlu's own helper under ../libexec/jorlu, in a build tree it lies
// beside the executable (also the answer when neither is there).
std::string installed_interpreter(jorlu::HostSystem& system) {
  const std::string directory = system.executable_directory();
  const std::string libexec =
      std::filesystem::path(directory + "/../libexec/jorlu/command.com").lexically_normal();
  const std::string dos_libexec = system.dos_path_of(libexec);
  jorlu::FileInfo info;
  if (system.file_info(dos_libexec, info) == jorlu::dos::kOk && info.is_regular) return dos_libexec;
  return system.dos_path_of(directory + "/command.com");
}

// As a DOS boot sets COMSPEC to the shell it loaded, as a DOS path with its
// drive letter.
void set_boot_comspec(jorlu::HostSystem& system) {
  for (const std::string& variable : system.environment())
    if (variable.rfind("COMSPEC=", 0) == 0) return;
  system.set_environment_variable("COMSPEC", installed_interpreter(system));
}

void report_drive_problems(jorlu::HostSystem& system) {
  for (const std::string& problem : system.drive_table_problems())
    system.write_out(jorlu::kStdErr, "jorlu: " + problem + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  jorlu::HostSystem system;
  // From here on termination and hang-up wait for a ticket boundary.
  system.hold_stop_signals();
  report_drive_problems(system);
  set_boot_comspec(system);
  // jorlu --check: what a run here would do, touching nothing.
  if (argc == 2 && std::string_view(argv[1]) == "--check") return jorlu::run_check(system);

  jorlu::Console console(system);
  jorlu::Channels channels(system);
  jorlu::ConfigFile config(channels);
  jorlu::Frame frame(system, console);
  // The channels need no reset action: every operation selects its channel
  // for its own course only (the print destination of write_line lives for
  // that one line), so a failure leaves none selected, and a line being
  // written ends where it failed, without its line end.
  frame.register_stop_action([&] { channels.close_all(); });
  // A run that ends in the trap or at the failure report lets the next run
  // on its inbound go before any key wait.
  frame.register_stop_action([&] { system.unlock_directory(); });
  jorlu::JobEnd end = jorlu::JobEnd::kListDone;
  int status = frame.run([&] { end = jorlu::run_job(system, console, channels, config); });
  // After the stop, so that the line falls below the screen the run left.
  if (end == jorlu::JobEnd::kStopped)
    system.write_out(jorlu::kStdErr,
                     "jorlu: stopped on a termination signal; the remaining tickets wait for the "
                     "next run\n");
  return status;
}
