// The run's own account of what it did: per ticket, what was read, each step
// and its answer, and how the run ended. The job fills it as it goes; every
// line for the operator on standard error, the summary, the exit status, the
// metrics and the report of --check are made from it and from nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/failure.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// How a run ended.
enum class RunEnding {
  kCompleted,            // the list handled to its end, the clean-up done
  kStopped,              // a termination or hang-up ended it at a ticket boundary
  kLeftToTheWaitingRun,  // another run already waits for the inbound and sees every ticket
  kLockGivenUp,          // the inbound's lock stayed held past the bound of the wait
  kTrap,                 // a failure ended it in the trap
  kFailureReport,        // a failure ended it with the failure report
};

// What became of one ticket.
enum class TicketOutcome {
  kMoved,          // its file is in its area, where no file of that name was
  kReplaced,       // its file is in its area, in place of a file of that name
  kOrphanDeleted,  // its area is not configured, and its file was deleted
  kOrphanKept,     // its area is not configured, and its file stays in the inbound
  kNotDelivered,   // its file did not reach its area: ticket and file wait in the inbound
  kWaiting,        // not taken: the ticket was left as it was, with its file
  kTrap,           // in hand when the run ended in the trap or the failure report
  kNotReached,     // listed, but the run ended before it
};

// "moved", "replaced", "orphan deleted", "orphan kept", "not delivered",
// "waiting", "trap", "not reached".
std::string_view outcome_word(TicketOutcome outcome);

// How a ticket's lines were read.
enum class TicketReadingKind { kNotRead, kByPosition, kByKeyword };

struct TicketRecord {
  std::string name;  // as listed in jotemp
  TicketReadingKind reading = TicketReadingKind::kNotRead;
  std::string read_from;  // which lines gave the tag and the file
  std::string tag;        // the tag as read (the one the lookup found, where it found one)
  std::string file;       // the announced file as read
  bool area_found = false;
  std::string area_line;         // the area line the lookup read last
  std::string destination;       // the area's directory, as jorlu.cfg gives it
  std::string destination_host;  // the host path it maps to
  // What the ticket states of its file, and what the inbound holds.
  std::optional<std::uint64_t> stated_size, found_size;
  std::optional<std::uint32_t> stated_crc, found_crc;
  std::optional<TicketOutcome> outcome;  // none while the ticket is in hand
  // Why it was not taken or not delivered, in plain words, the host's reason
  // included: "its file has not arrived", "No space left on device".
  std::string reason;
  // What the reason is about: a DOS name and its host path.
  std::string subject;
  // Whether the announced file was in the inbound when the ticket was looked at.
  bool file_there = true;
  // Whether the ticket itself was, when the run came to it.
  bool ticket_there = true;
  // Set when the ticket was deleted and then written back as it was.
  bool put_back = false;
  // Why a ticket that had to be put back could not be; empty when it was.
  std::string put_back_failure;
  // Explanations of the decisions, for --check.
  std::vector<std::string> notes;
};

// The counts of a record, as the summary and the metrics give them.
struct RunCounts {
  int found = 0;  // tickets listed
  int taken = 0;  // moved, replaced and orphans: gone from the inbound for good
  int moved = 0;
  int replaced = 0;
  int orphans_deleted = 0;
  int orphans_kept = 0;
  int not_delivered = 0;
  int waiting = 0;  // left in the inbound after a look (the one in hand at a trap too)
  int not_reached = 0;
};

struct RunRecord {
  Clock started;  // local time, with its offset from UTC
  std::chrono::steady_clock::time_point started_at = std::chrono::steady_clock::now();
  double seconds = 0;        // the run's duration, set at its end
  std::string inbound;       // as jorlu.cfg gives it
  std::string inbound_host;  // the host path it maps to
  std::vector<TicketRecord> tickets;
  // Whether this run's list file was opened: only then are the tickets it
  // holds this run's.
  bool listed = false;
  // The tickets the list held beyond those handled, where the run ended early.
  std::vector<std::string> listed_beyond;
  // Tickets the inbound held before the listing, as the run's own search
  // found them: the tickets found where the list holds fewer or was never read.
  int there_before = 0;
  RunEnding ending = RunEnding::kCompleted;
  std::optional<Failure> failure;  // the failure that ended the run
  // What the run was doing, for the line about a failure: "reading the header
  // of jorlu.cfg", "looking up the area of ticket X.TIC".
  std::string phase;
  // Why the list of tickets may not hold every ticket of the inbound.
  std::string list_problem;
  // The line that refused a root run on a tree others could change, before
  // anything else was read; empty for a run that was not refused.
  std::string refusal;
  // The host's error number of a write to standard output that failed (0: none).
  int output_error = 0;

  // Whether every ticket's record is kept to the end. Where not (a run), a
  // ticket simply moved, which no line names, is kept as a count only: a run
  // of 100,000 tickets holds records only of those its lines name.
  bool keeps_every_ticket = false;
  int moved_and_let_go = 0;
  int replaced_and_let_go = 0;

  // The ticket in hand: the last one listed that has no outcome yet.
  TicketRecord* in_hand();
  // Called once the last ticket has its outcome: lets its record go where
  // nothing more is said of it.
  void settle_last_ticket();
  // The tickets handled: those recorded and those let go.
  int handled() const;
  TicketRecord& add_ticket(std::string name);
  RunCounts counts() const;
  // Whether the run left something undone: a file not delivered, a ticket
  // waiting, a list not whole, output lost, a lock given up.
  bool left_undone() const;
  int exit_status() const;
};

}  // namespace jorlu
