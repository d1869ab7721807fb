/*
 * Keeps the account of a run and derives its counts and exit status. A ticket enters through
 * add_ticket, is in hand until its outcome is set, and may then be reduced to a bare count by
 * settle_last_ticket. counts() joins recorded and let-go tickets, left_undone() judges the result,
 * and exit_status() builds on that.
 */
#include "app/account/run_record.h"

#include "app/account/exit_status.h"

namespace jorlu {

std::string_view outcome_word(TicketOutcome outcome) {
  switch (outcome) {
    case TicketOutcome::kMoved:
      return "moved";
    case TicketOutcome::kReplaced:
      return "replaced";
    case TicketOutcome::kOrphanDeleted:
      return "orphan deleted";
    case TicketOutcome::kOrphanKept:
      return "orphan kept";
    case TicketOutcome::kNotDelivered:
      return "not delivered";
    case TicketOutcome::kWaiting:
      return "waiting";
    case TicketOutcome::kTrap:
      return "trap";
    case TicketOutcome::kNotReached:
      return "not reached";
  }
  return "not reached";
}

TicketRecord* RunRecord::in_hand() {
  if (tickets.empty() || tickets.back().outcome) return nullptr;
  // Points into the vector: adding or settling a ticket can leave it dangling.
  return &tickets.back();
}

TicketRecord& RunRecord::add_ticket(std::string name) {
  TicketRecord& ticket = tickets.emplace_back();
  ticket.name = std::move(name);
  return ticket;
}

void RunRecord::settle_last_ticket() {
  if (keeps_every_ticket || tickets.empty()) return;
  const TicketRecord& last = tickets.back();
  // A reason means a line will name this ticket, so its record must stay.
  if (!last.reason.empty() || !last.outcome) return;
  if (*last.outcome == TicketOutcome::kMoved)
    ++moved_and_let_go;
  else if (*last.outcome == TicketOutcome::kReplaced)
    ++replaced_and_let_go;
  else
    return;
  // The counter raised above replaces the record, so handled() is unchanged.
  tickets.pop_back();
}

int RunRecord::handled() const {
  return static_cast<int>(tickets.size()) + moved_and_let_go + replaced_and_let_go;
}

RunCounts RunRecord::counts() const {
  RunCounts counts;
  counts.not_reached = static_cast<int>(listed_beyond.size());
  counts.found = handled() + counts.not_reached;
  counts.moved = moved_and_let_go;
  counts.replaced = replaced_and_let_go;
  // The earlier search wins only when it saw more. With 3 handled, 2 listed beyond and 7 there
  // before, found goes from 5 to 7 and not_reached from 2 to 4.
  if (there_before > counts.found) {
    counts.not_reached += there_before - counts.found;
    counts.found = there_before;
  }
  for (const TicketRecord& ticket : tickets) {
    // A ticket still without an outcome counts as waiting, as a trap does.
    switch (ticket.outcome.value_or(TicketOutcome::kTrap)) {
      case TicketOutcome::kMoved:
        ++counts.moved;
        break;
      case TicketOutcome::kReplaced:
        ++counts.replaced;
        break;
      case TicketOutcome::kOrphanDeleted:
        ++counts.orphans_deleted;
        break;
      case TicketOutcome::kOrphanKept:
        ++counts.orphans_kept;
        break;
      case TicketOutcome::kNotDelivered:
        ++counts.not_delivered;
        break;
      case TicketOutcome::kWaiting:
      case TicketOutcome::kTrap:
        ++counts.waiting;
        break;
      case TicketOutcome::kNotReached:
        ++counts.not_reached;
        break;
    }
  }
  counts.taken = counts.moved + counts.replaced + counts.orphans_deleted + counts.orphans_kept;
  return counts;
}

bool RunRecord::left_undone() const {
  if (ending == RunEnding::kLockGivenUp) return true;
  if (!list_problem.empty() || output_error != 0) return true;
  RunCounts c = counts();
  // Orphans and tickets not reached do not count as undone, so a run stopped early can still exit
  // with 0.
  return c.not_delivered > 0 || c.waiting > 0;
}

int RunRecord::exit_status() const {
  // Tested first, because a refused run still has the default ending, kCompleted.
  if (!refusal.empty()) return exit_status::kRefusedForTree;
  switch (ending) {
    case RunEnding::kTrap:
      return exit_status::kTrap;
    case RunEnding::kFailureReport:
      return exit_status::kFailureReport;
    case RunEnding::kCompleted:
    case RunEnding::kStopped:
    case RunEnding::kLeftToTheWaitingRun:
    case RunEnding::kLockGivenUp:
      break;
  }
  return left_undone() ? exit_status::kUndone : exit_status::kCompleted;
}

}  // namespace jorlu
