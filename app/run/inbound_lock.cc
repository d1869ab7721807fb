/*
 * Takes the lock that keeps runs on one inbound directory apart, and turns the DOS answer into the
 * outcome run_job switches on. lock_inbound hands lock_directory a bounded wait and a callback
 * that writes the waiting note, then asks for the holders again and words its later notes from
 * that answer. The small helpers above it only build text for those notes. The lock is not
 * released here: run_job does that at its end, and a stop action of the frame does it for a run
 * that ended early.
 */
#include "app/run/inbound_lock.h"

#include <cstdio>
#include <string>

namespace jorlu {

namespace {

// The inbound directory is current and so exists: notes name its host path.
std::string host_path_of(System& system, std::string_view inbound_directory) {
  FileInfo info;
  if (system.file_info(inbound_directory, info) == dos::kOk) return info.host_path;
  // A failed lookup falls back to the name as given, so a note still says which directory it
  // means.
  return std::string(inbound_directory);
}

// "process 1234 (ftn)", or "another process" where the host cannot tell.
std::string process_text(System& system, const LockHolder& holder) {
  if (holder.pid <= 0) return "another process";
  std::string text = "process " + std::to_string(holder.pid);
  if (holder.user) text += " (" + system.user_name(*holder.user) + ")";
  return text;
}

// "1 h 02 min 03 s", "4 min 05 s", "6 s".
std::string duration_text(std::int64_t ms) {
  // Whole seconds only, the rest is cut off: 3723999 ms gives 3723 s, shown as "1 h 02 min 03 s",
  // and 999 ms gives "0 s".
  std::int64_t seconds = ms / 1000;
  char text[64];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  else if (seconds >= 60)
    std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
  return text;
}

std::string held_text(System& system, const LockHolder& holder) {
  std::string text = process_text(system, holder);
  // A negative time means the age of the lock is not known, and the clause is left out; zero is a
  // real age and prints "0 s".
  if (holder.held_ms >= 0) text += ", which has held it for " + duration_text(holder.held_ms);
  return text;
}

std::string mode_text(std::uint32_t mode) {
  char text[8];
  // The mask drops the file type bits and keeps the twelve mode bits, so 0100664 prints as "0664"
  // and the text never exceeds four digits.
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// One line for each mark the run did not obey: whose it is, why, who holds
// it, and that only the sysop removes it.
void name_set_aside(System& system, const LockHolders& holders, const std::string& host,
                    OperatorLog& log) {
  for (const SetAsideMark& mark : holders.set_aside) {
    std::string owner = system.user_name(mark.owner);
    std::string line = "the lock mark " + mark.path + " belongs to " + owner + " (mode " +
                       mode_text(mark.mode) + "), ";
    line +=
        mark.owner_may_write
            ? "and its mode lets users who may not write the inbound directory " + host + " hold it"
            : "who may not write the inbound directory " + host;
    // Without a known pid process_text would say "another process" and so claim a holder; the
    // clause is left out instead.
    if (mark.holder.pid > 0) line += "; it is held by " + process_text(system, mark.holder);
    line += "; runs do not obey it and use the next name; remove it: rm " + mark.path;
    log.write(Priority::kWarning, line);
  }
}

}  // namespace

InboundLock lock_inbound(System& system, std::string_view inbound_directory,
                         std::int64_t wait_seconds, OperatorLog& log) {
  std::string host;
  // Captures by reference: the host path it finds stays in `host` for the notes after the wait.
  auto waiting = [&] {
    host = host_path_of(system, inbound_directory);
    log.write(Priority::kInfo,
              "the inbound directory " + host + " is locked by " +
                  held_text(system, system.directory_lock_holder(inbound_directory).lock) +
                  "; this run waits for it, at most " + std::to_string(wait_seconds) + " s");
  };
  // Compared in seconds before multiplying, so that a huge wait cannot overflow: it becomes the
  // unbounded wait. A negative one becomes 0, and 3600 becomes 3600000 ms.
  const std::int64_t wait_ms = wait_seconds >= kWaitWithoutBound / 1000
                                   ? kWaitWithoutBound
                                   : (wait_seconds < 0 ? 0 : wait_seconds * 1000);
  DosError answer = system.lock_directory(inbound_directory, wait_ms, waiting);
  // A stop ends here, before the set-aside marks are named or any closing note is written.
  if (answer == dos::kLockViolation) return InboundLock::kStopped;
  // Still empty when the callback did not run, as when no wait was needed.
  if (host.empty()) host = host_path_of(system, inbound_directory);
  // Asked afresh after the attempt, since the holder may have changed during the wait; the marks
  // are named whatever the answer, even when the lock was taken.
  LockHolders holders = system.directory_lock_holder(inbound_directory);
  name_set_aside(system, holders, host, log);
  switch (answer) {
    case dos::kOk:
      return InboundLock::kHeld;
    case dos::kSharingViolation:
      log.write(Priority::kInfo, "the inbound directory " + host + " is locked by " +
                                     process_text(system, holders.lock) + ", and " +
                                     process_text(system, holders.waiting) +
                                     " is another run that already waits for it; this run "
                                     "leaves its tickets to that run");
      return InboundLock::kLeftToTheWaitingRun;
    case dos::kTimeout:
      log.write(Priority::kWarning, "gave up waiting for the inbound directory " + host +
                                        " after " + std::to_string(wait_seconds) +
                                        " s: it is locked by " + held_text(system, holders.lock) +
                                        "; the tickets wait for the next run");
      return InboundLock::kGivenUp;
    default:
      log.write(Priority::kWarning, "cannot lock the inbound directory " + host +
                                        "; another run on it may overlap this one");
      return InboundLock::kHeld;
  }
}

}  // namespace jorlu
