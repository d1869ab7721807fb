// command.com: `command.com "/C LINE"` runs one line; without /C it reads
// lines from standard input. The exit status is the last ERRORLEVEL.
#include <string>

#include "shell/interpreter.h"
#include "sys/dos/system.h"
#include "sys/linux/linux_host.h"

int main(int argc, char** argv) {
  // A tail typed by hand may come split over several arguments.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  jorlu::LinuxHost host;
  jorlu::System system(host, host);
  jorlu::shell::Interpreter interpreter(system);
  interpreter.set_journal(host.standard_error_is_journal());
  return interpreter.run_invocation(tail);
}
