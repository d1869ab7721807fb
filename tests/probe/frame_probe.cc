// The run frame with a seam the program does not have: the failure number
// given as the last argument is raised among the unprotected steps (before
// the trap is installed), inside the job with "job N", or by the first stop
// action with "stop N" (once, as a channel that cannot be written at its
// close is released all the same). "memory" runs out of memory in the job.
// "locked N" holds the lock on the working directory in the job, as the
// program holds its inbound's, and fails there with N; the first stop action
// fails too, so that the run ends at the failure report, and the next one lets
// the lock go, as the program's does.
#include <cstdlib>
#include <new>
#include <string>

#include "app/run/frame.h"
#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/failure.h"
#include "sys/linux/linux_host.h"

int main(int argc, char** argv) {
  jorlu::LinuxHost host;
  jorlu::System system(host, host);
  system.hold_stop_signals();  // as the program does at start
  jorlu::Console console(system.terminal());
  jorlu::Frame frame(system, system.terminal(), console);
  std::string mode = argc > 2 ? argv[1] : "";
  int number = argc > 1 ? std::atoi(argv[argc - 1]) : 0;
  auto fail = [number] {
    if (number) jorlu::raise_failure(number, "fail as asked");
  };
  if (mode == "job") return frame.run(fail);
  if (mode == "stop") {
    bool failed = false;
    frame.register_stop_action([&failed, number] {
      if (failed) return;
      failed = true;
      jorlu::raise_failure(number, "fail as asked");
    });
    return frame.run([] {});
  }
  if (mode == "locked") {
    bool failed = false;
    frame.register_stop_action([&failed, number] {
      if (failed) return;
      failed = true;
      jorlu::raise_failure(number, "fail as asked");
    });
    frame.register_stop_action([&system] { system.unlock_directory(); });
    return frame.run([&system, &fail] {
      if (system.lock_directory(".") == jorlu::dos::kOk) fail();
    });
  }
  if (argc > 1 && std::string(argv[1]) == "memory")
    return frame.run([] { throw std::bad_alloc(); });
  return frame.run([] {}, fail);
}
