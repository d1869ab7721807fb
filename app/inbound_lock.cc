#include "app/inbound_lock.h"

#include <string>

namespace jorlu {

bool lock_inbound(System& system, std::string_view inbound_directory, OperatorLog& log) {
  DosError answer = system.lock_directory(inbound_directory);
  if (answer == dos::kOk) return true;
  if (answer == dos::kLockViolation) return false;
  // The inbound directory is current and so exists: the note names its host path.
  FileInfo info;
  std::string host(inbound_directory);
  if (system.file_info(inbound_directory, info) == dos::kOk) host = info.host_path;
  log.write(Priority::kInfo, "cannot lock the inbound directory " + host +
                                 "; another run on it may overlap this one");
  return true;
}

}  // namespace jorlu
