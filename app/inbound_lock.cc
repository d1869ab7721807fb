#include "app/inbound_lock.h"

#include <string>

namespace jorlu {

bool lock_inbound(System& system, std::string_view inbound_directory) {
  DosError answer = system.lock_directory(inbound_directory);
  if (answer == dos::kOk) return true;
  if (answer == dos::kLockViolation) return false;
  std::string host;
  if (system.host_path(inbound_directory, host) != dos::kOk) host = inbound_directory;
  system.write_out(kStdErr, "jorlu: cannot lock the inbound directory " + host +
                                "; another run on it may overlap this one\n");
  return true;
}

}  // namespace jorlu
