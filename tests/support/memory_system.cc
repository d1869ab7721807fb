/*
 * Seeds the in-memory disk with the starting environment, the drive roots and the working
 * directory, all of it before the System base of MemorySystem is constructed over that disk.
 */
#include "tests/support/memory_system.h"

#include <array>

#include "sys/dos/drive_table.h"

namespace jorlu::test {

MemoryMachine::MemoryMachine(std::string_view drives, std::string_view working_directory) {
  if (!drives.empty()) disk.environment.push_back("DOSDRIVES=" + std::string(drives));
  std::array<std::string, 26> roots;
  std::vector<std::string> problems;
  parse_dosdrives(drives, roots, problems);
  for (const std::string& root : roots)
    if (!root.empty()) disk.add_directory(root);
  disk.add_directory(working_directory);
  disk.cwd = std::string(working_directory);
}

}  // namespace jorlu::test
