// The run frame with a seam the program does not have: the failure number
// given as the first argument is raised among the unprotected steps (before
// the trap is installed), or inside the job with "job N".
#include <cstdlib>
#include <string>

#include "app/frame.h"
#include "sys/console/console.h"
#include "sys/failure.h"
#include "sys/host/host_system.h"

int main(int argc, char** argv) {
  jorlu::HostSystem system;
  jorlu::Console console(system);
  jorlu::Frame frame(system, console);
  bool in_job = argc > 2 && std::string(argv[1]) == "job";
  int number = argc > 1 ? std::atoi(argv[argc - 1]) : 0;
  auto fail = [number] {
    if (number) jorlu::raise_failure(number);
  };
  if (in_job) return frame.run(fail);
  return frame.run([] {}, fail);
}
