// Jorlu: processes the file-echo tickets of the inbound directory.
#include "app/frame.h"
#include "app/job.h"
#include "config/config_file.h"
#include "sys/commands/commands.h"
#include "sys/console/console.h"
#include "sys/files/channels.h"
#include "sys/host/host_system.h"

namespace {

// As a DOS boot sets COMSPEC to the shell it loaded: the interpreter installed
// beside this executable, as a DOS path with its drive letter.
void set_boot_comspec(jorlu::HostSystem& system) {
  for (const std::string& variable : system.environment())
    if (variable.rfind("COMSPEC=", 0) == 0) return;
  system.set_environment_variable(
      "COMSPEC", system.dos_path_of(system.executable_directory() + "/command.com"));
}

void report_drive_problems(jorlu::HostSystem& system) {
  for (const std::string& problem : system.drive_table_problems())
    system.write_out(jorlu::kStdErr, "jorlu: " + problem + "\n");
}

}  // namespace

int main() {
  jorlu::HostSystem system;
  report_drive_problems(system);
  set_boot_comspec(system);

  jorlu::Console console(system);
  jorlu::Channels channels(system);
  jorlu::ConfigFile config(channels);
  jorlu::Frame frame(system, console);
  frame.register_reset_action([&] { channels.release_selection(); });
  frame.register_stop_action([&] { channels.close_all(); });
  // A run that ends in the trap or at the failure report lets the next run
  // on its inbound go before any key wait.
  frame.register_stop_action([&] { system.unlock_directory(); });
  return frame.run([&] { jorlu::run_job(system, console, channels, config); });
}
