// The DOS services over a host and a terminal held in memory, for unit tests:
// the real drive table, case-blind names, 8.3 searches and DOS answers run
// over MemoryHost, so a test needs no temporary tree, changes no working
// directory and sets no environment variable, and the cases of one test
// binary can run side by side. What the program did is on the host's logs
// (`disk.reads`, `disk.runs`, ...), what it showed on `display`.
//
// Files are named by host path ("/d/bbs/jorlu.cfg") on the test's side, by
// DOS name on the program's side.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/dos/system.h"
#include "tests/support/memory_host.h"
#include "tests/support/terminal_fake.h"

namespace jorlu::test {

// The host and the terminal, a base of their own so that they are made
// before the services that refer to them.
struct MemoryMachine {
  // `drives` as DOSDRIVES gives them ("D:=/d;E:=/e"; C: is "/" unless named),
  // handed to the services in the starting environment; the start is in
  // `working_directory`. The drives' roots and the working directory exist.
  MemoryMachine(std::string_view drives, std::string_view working_directory);

  MemoryHost disk;
  TerminalFake display{/*console=*/false};
};

class MemorySystem : public MemoryMachine, public System {
 public:
  // By default C: is current at its root.
  explicit MemorySystem(std::string_view drives = "", std::string_view working_directory = "/")
      : MemoryMachine(drives, working_directory), System(disk, display) {}

  // The test's side, on the host.
  void add_directory(std::string_view host_path) { disk.add_directory(host_path); }
  void add_file(std::string_view host_path, std::string_view bytes, bool read_only = false) {
    disk.add_file(host_path, bytes, read_only);
  }
  bool exists(std::string_view host_path) const { return disk.exists(host_path); }
  bool is_directory(std::string_view host_path) const { return disk.is_directory(host_path); }
  std::string file(std::string_view host_path) const { return disk.file(host_path); }
  std::vector<std::string> list(std::string_view host_path) const { return disk.list(host_path); }
  std::size_t open_handles() const { return disk.open_handles(); }
};

}  // namespace jorlu::test
