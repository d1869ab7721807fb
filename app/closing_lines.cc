/*
 * Builds the text of the two closing lines and writes neither: both functions return a string
 * without a line end. One puts a failure's number, DOS answer, subject and context into a single
 * line; the other turns the clock, the tally and the outcome into the summary.
 */
#include "app/closing_lines.h"

#include <cstdio>

#include "app/host_text.h"
#include "sys/dos/dos_error_meaning.h"

namespace jorlu {

namespace {

std::string counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string cause_line(System& system, const Failure& failure, RunEnd end) {
  std::string line = failure_message(failure.number());
  line += " (failure " + std::to_string(failure.number());
  // A failure that carries no DOS answer shows its number alone, as in "(failure 62)".
  if (failure.answer() != dos::kOk)
    line += ", DOS answer " + std::to_string(failure.answer()) + ": " +
            dos_error_meaning(failure.answer());
  line += ")";
  std::string about = failure.operation();
  // The operation and the name may each be missing; the blank goes in only between two that are
  // there, and the colon only before a subject that is not empty.
  if (!failure.name().empty()) {
    if (!about.empty()) about += ' ';
    about += name_and_host_path(system, failure.name());
  }
  if (!about.empty()) line += ": " + about;
  for (const std::string& context : failure.context()) line += "; " + context;
  line += end == RunEnd::kTrap ? "; the run ended in the trap"
                               : "; the run ended with the failure report";
  return line;
}

std::string summary_line(const Clock& clock, const RunTally& tally, Outcome outcome) {
  char time[32];
  // A date with a four-digit year takes 19 characters and the ending zero, well within the 32
  // bytes; snprintf would cut anything longer.
  std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d", clock.year, clock.month,
                clock.day, clock.hours, clock.minutes, clock.seconds);
  std::string line = time;
  line += " " + counted(tally.tickets, "ticket", "tickets") + ": ";
  line += std::to_string(tally.moved) + " moved, ";
  // Orphan counts appear only when above zero, while moved and not delivered are printed even at
  // 0.
  if (tally.orphans_deleted > 0)
    line += counted(tally.orphans_deleted, "orphan", "orphans") + " deleted, ";
  if (tally.orphans_kept > 0) line += counted(tally.orphans_kept, "orphan", "orphans") + " kept, ";
  line += std::to_string(tally.not_delivered) + " not delivered; ";
  switch (outcome) {
    case Outcome::kCompleted:
      line += "completed";
      break;
    case Outcome::kStopped:
      line += "stopped by a signal";
      break;
    case Outcome::kLeftToTheWaitingRun:
      line += "left to the run waiting for the inbound";
      break;
    case Outcome::kLockGivenUp:
      line += "gave up waiting for the inbound's lock";
      break;
    case Outcome::kTrap:
      line += "ended in the trap";
      break;
    case Outcome::kFailureReport:
      line += "failure report";
      break;
  }
  return line;
}

}  // namespace jorlu
