/*
 * Turns a finished run record into the operator's lines. write_run_lines is the driver: it asks
 * ticket_line for each recorded ticket, adds the notes, then the two lines about a failure, and
 * ends with summary_line. An empty string from a line maker means there is nothing to say, which
 * is how a quiet ticket stays out of the log. The record is only read here, so it must be
 * complete, its ending and duration included, before the lines are made.
 */
#include "app/account/operator_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/account/host_text.h"
#include "app/run/ticket_shape.h"
#include "sys/dos/dos_error_meaning.h"
#include "sys/failure_numbers.h"
#include "sys/seam/host_call.h"

namespace jorlu {

namespace {

// Why a failure happened, in the host's words where the host said it.
std::string reason_of(const Failure& failure) {
  // The host's error comes first as the most exact, then the DOS answer, and the failure number's
  // own message only where neither is there.
  if (const HostError* host = failure.host_error()) return host_reason(*host);
  if (failure.answer() != dos::kOk) return dos_error_meaning(failure.answer());
  return failure_message(failure.number());
}

// What failed: its DOS name and the host path the failed call was made on,
// or the one the name maps to now.
std::string subject_of(System& system, const Failure& failure) {
  const HostError* host = failure.host_error();
  // The host's subject counts as a path only when it starts with '/'; with no DOS name and no such
  // path the subject is empty, and cause_line then leaves it out.
  if (failure.name().empty())
    return host && !host->subject.empty() && host->subject.front() == '/' ? host->subject
                                                                          : std::string();
  // The path stored with the host error is taken before a new mapping, because it is the one the
  // call was made on. A name equal to that path is shown once, not repeated in parentheses.
  if (host && !host->subject.empty() && host->subject.front() == '/')
    return host->subject == failure.name() ? failure.name()
                                           : failure.name() + " (" + host->subject + ")";
  return name_and_host_path(system, failure.name());
}

// What became of the ticket in hand when the run ended there.
std::string fate_of(const TicketRecord& ticket) {
  std::string fate = "; ticket " + ticket.name;
  // Without put_back the ticket is reported as still lying there; put_back together with a
  // put_back_failure means that writing it back was tried and failed.
  if (!ticket.put_back) return fate + " stays in the inbound with its file";
  if (ticket.put_back_failure.empty())
    return fate + " was put back as it was and waits in the inbound with its file";
  return fate + " could not be put back (" + ticket.put_back_failure +
         "): its file waits in the inbound without it";
}

// The local time with its offset from UTC, as ISO 8601 writes it.
std::string local_time(const Clock& clock) {
  char text[40];
  int offset = clock.utc_offset_minutes;
  char sign = offset < 0 ? '-' : '+';
  // The sign is taken before this, since / and % on a negative offset would give negative parts:
  // -90 minutes is written as '-', then 90 / 60 and 90 % 60, so "-01:30".
  offset = std::abs(offset);
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", clock.year,
                clock.month, clock.day, clock.hours, clock.minutes, clock.seconds, sign,
                offset / 60, offset % 60);
  return text;
}

// Meant for a ticket whose line is not empty. A simply moved ticket would also come out as a
// warning here, but ticket_line gives it no line, so write_run_lines never asks.
Priority priority_of(const TicketRecord& ticket) {
  switch (ticket.outcome.value_or(TicketOutcome::kTrap)) {
    case TicketOutcome::kNotDelivered:
    case TicketOutcome::kWaiting:
      return Priority::kWarning;
    case TicketOutcome::kMoved:
    case TicketOutcome::kReplaced:
      // Delivered, but its inbound file stayed behind.
      return Priority::kWarning;
    default:
      return Priority::kInfo;
  }
}

}  // namespace

std::string cause_line(System& system, const RunRecord& record) {
  if (!record.failure) return {};
  // A reference into the record's optional, valid only while the record keeps its failure; the
  // check above has to come first.
  const Failure& failure = *record.failure;
  std::string line = "cannot " + failure.operation();
  if (std::string subject = subject_of(system, failure); !subject.empty()) line += " " + subject;
  line += ": " + reason_of(failure);
  line += record.ending == RunEnding::kTrap ? "; the run ended in the trap"
                                            : "; the run ended with the failure report";
  // A ticket is in hand when it has no outcome yet or was marked as a trap; the others have lines
  // of their own from ticket_line or need none.
  for (const TicketRecord& ticket : record.tickets)
    if (!ticket.outcome || ticket.outcome == TicketOutcome::kTrap) line += fate_of(ticket);
  return line;
}

std::string cause_details(System& system, const RunRecord& record) {
  if (!record.failure) return {};
  const Failure& failure = *record.failure;
  // The parenthesis opened here stays open while the DOS answer and the host call are added, and
  // is closed after them. With neither it reads "(failure N)".
  std::string line = "while " + record.phase + ": " + failure_message(failure.number()) +
                     " (failure " + std::to_string(failure.number());
  if (failure.answer() != dos::kOk)
    line += ", DOS answer " + std::to_string(failure.answer()) + ": " +
            dos_error_meaning(failure.answer());
  if (const HostError* host = failure.host_error())
    line += ", from the host's " + std::string(host_call_name(host->call));
  line += ")";
  // Contexts follow in the order the failure holds them, each set off by "; ".
  for (const std::string& context : failure.context()) line += "; " + context;
  // A file whose lines end in LF alone reads as one line: say so where a read
  // ran past its end.
  if (failure.number() == failure::kInputPastEnd && !failure.name().empty() &&
      lines_end_in_lf_alone(system, failure.name()))
    line += "; its lines end in LF alone, and only CR or CR LF ends a line";
  return line;
}

std::string ticket_line(const TicketRecord& ticket, const RunRecord& record) {
  // A ticket still in hand gets no line here; where a failure ended the run, cause_line tells its
  // fate.
  if (!ticket.outcome) return {};
  switch (*ticket.outcome) {
    case TicketOutcome::kMoved:
    case TicketOutcome::kReplaced:
      // The reason decides whether a delivered ticket is worth a line: empty means simply moved. A
      // reason set on such a ticket therefore always brings a line, and settle_last_ticket keeps
      // its record for the same cause.
      if (ticket.reason.empty()) return {};
      return std::string(outcome_word(*ticket.outcome)) + ": " + ticket.file + " into " +
             ticket.destination + ", but " + ticket.reason + ": " + ticket.subject;
    case TicketOutcome::kOrphanDeleted:
    case TicketOutcome::kOrphanKept:
      return std::string(outcome_word(*ticket.outcome)) + ": " + ticket.subject + " of ticket " +
             ticket.name + ", whose area tag \"" + ticket.tag + "\" jorlu.cfg does not name";
    case TicketOutcome::kNotDelivered: {
      std::string line = "not delivered: " + ticket.file + " of ticket " + ticket.name + ": " +
                         ticket.reason + ": " + ticket.subject;
      // An empty put_back_failure is read as success, so whoever sets this outcome must fill that
      // field when the ticket could not be restored, or the line tells the operator the opposite.
      if (ticket.put_back_failure.empty())
        return line + "; the ticket is put back and waits in the inbound with its file";
      return line + "; the ticket could not be put back (" + ticket.put_back_failure +
             "): its file waits in the inbound " + record.inbound_host + " without it";
    }
    case TicketOutcome::kWaiting: {
      std::string line = "waiting: ticket " + ticket.name + ": " + ticket.reason;
      // The subject is optional for a waiting ticket, unlike in the cases above, which print it
      // unasked.
      if (!ticket.subject.empty()) line += ": " + ticket.subject;
      // The closing words claim only what is there: nothing for a vanished ticket, the ticket
      // alone when no file was announced or it is absent, and both otherwise.
      if (!ticket.ticket_there) return line;
      if (ticket.file.empty() || !ticket.file_there)
        return line + "; the ticket stays in the inbound";
      return line + "; ticket and file stay in the inbound";
    }
    case TicketOutcome::kTrap:
    case TicketOutcome::kNotReached:
      return {};
  }
  // Reached only by a value outside the enumeration, as each named outcome returns above. A new
  // outcome needs its own case, or its tickets pass without a line.
  return {};
}

std::string ending_words(const RunRecord& record) {
  switch (record.ending) {
    case RunEnding::kCompleted:
      // left_undone() splits the first two endings in the same way as it splits exit statuses 0
      // and 3, so the words and the status agree.
      return record.left_undone() ? "went its course, work left undone" : "completed";
    case RunEnding::kStopped:
      return record.left_undone() ? "stopped by a signal, work left undone" : "stopped by a signal";
    case RunEnding::kLeftToTheWaitingRun:
      return "left to the run waiting for the inbound";
    case RunEnding::kLockGivenUp:
      return "gave up waiting for the inbound's lock";
    case RunEnding::kTrap:
      return "ended in the trap";
    case RunEnding::kFailureReport:
      return "failure report";
  }
  return "completed";
}

std::string summary_line(const RunRecord& record) {
  // Counts are worked out once, so the fields of the line agree with each other: found is the sum
  // of taken, not delivered, waiting and not reached.
  RunCounts c = record.counts();
  std::string line = local_time(record.started);
  line += " found " + std::to_string(c.found);
  line += ", taken " + std::to_string(c.taken);
  line += ", moved " + std::to_string(c.moved);
  line += ", replaced " + std::to_string(c.replaced);
  line += ", orphans deleted " + std::to_string(c.orphans_deleted);
  line += ", orphans kept " + std::to_string(c.orphans_kept);
  line += ", not delivered " + std::to_string(c.not_delivered);
  line += ", waiting " + std::to_string(c.waiting);
  line += ", not reached " + std::to_string(c.not_reached);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "; %.3f s; ", record.seconds);
  line += seconds;
  line += ending_words(record);
  // The name from the configuration stands in when no host path was found, so the field is filled
  // whenever either is known.
  line += "; inbound " + (record.inbound_host.empty() ? record.inbound : record.inbound_host);
  return line;
}

void write_run_lines(System& system, OperatorLog& log, const RunRecord& record) {
  // Tickets come in the order they were recorded, ahead of the notes and the cause, so the log
  // reads in the order of the run.
  for (const TicketRecord& ticket : record.tickets)
    if (std::string line = ticket_line(ticket, record); !line.empty())
      log.write(priority_of(ticket), line);
  if (!record.list_problem.empty())
    log.write(Priority::kWarning, "the list of tickets may not be whole: " + record.list_problem);
  if (record.output_error != 0)
    log.write(Priority::kWarning, std::string("standard output could not be written: ") +
                                      std::strerror(record.output_error));
  if (record.failure) {
    // Both are written as errors and in this order: the cause in short, then the details that
    // explain it.
    log.write(Priority::kError, cause_line(system, record));
    log.write(Priority::kError, cause_details(system, record));
  }
  if (record.ending == RunEnding::kStopped)
    log.write(Priority::kInfo,
              "stopped on a termination signal; the remaining tickets wait for the next run");
  // The failure is tested by itself because left_undone() does not look at it: a run that fails
  // before any ticket has nothing undone, yet its summary must be a warning.
  log.write(record.left_undone() || record.failure ? Priority::kWarning : Priority::kInfo,
            summary_line(record));
}

}  // namespace jorlu
