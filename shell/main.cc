// command.com: `command.com "/C LINE"` runs one line; without /C it reads
// lines from standard input. The exit status is the last ERRORLEVEL.
#include <string>
#include <vector>

#include "shell/command_com.h"
#include "sys/linux/linux_host.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  jorlu::LinuxHost host;
  return jorlu::shell::run_command_com(host, host, jorlu::shell::invocation_tail(arguments),
                                       host.standard_error_is_journal());
}
