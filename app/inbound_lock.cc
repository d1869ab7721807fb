/*
 * Asks for the lock on the inbound directory and turns the DOS answer into what the run does next.
 * Only the cases an operator should know about are logged, with the directory's host path.
 */
#include "app/inbound_lock.h"

#include <string>

namespace jorlu {

namespace {

// The inbound directory is current and so exists: notes name its host path.
std::string host_path_of(System& system, std::string_view inbound_directory) {
  FileInfo info;
  // Falls back to the DOS name, so a note can be written even when the look-up fails.
  if (system.file_info(inbound_directory, info) == dos::kOk) return info.host_path;
  return std::string(inbound_directory);
}

}  // namespace

InboundLock lock_inbound(System& system, std::string_view inbound_directory, OperatorLog& log) {
  DosError answer = system.lock_directory(inbound_directory);
  if (answer == dos::kOk) return InboundLock::kHeld;
  if (answer == dos::kLockViolation) return InboundLock::kStopped;
  std::string host = host_path_of(system, inbound_directory);
  if (answer == dos::kSharingViolation) {
    // A holder that cannot be told comes back as no positive number, and the note then says
    // "another process".
    int holder = system.directory_lock_holder(inbound_directory);
    std::string by = holder > 0 ? "process " + std::to_string(holder) : "another process";
    log.write(Priority::kInfo, "the inbound directory " + host + " is locked by " + by +
                                   " and another run already waits for it; this run leaves "
                                   "its tickets to that run");
    return InboundLock::kLeftToTheWaitingRun;
  }
  log.write(Priority::kWarning, "cannot lock the inbound directory " + host +
                                    "; another run on it may overlap this one");
  return InboundLock::kHeld;
}

}  // namespace jorlu
