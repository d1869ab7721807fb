// The run's record keeps what its lines name and counts the rest: a run of
// many tickets holds no record of a ticket simply moved, and its counts are
// the same as if it did.
#include <gtest/gtest.h>

#include "app/account/run_record.h"

namespace jorlu::test {
namespace {

RunCounts counts_after(bool keeps_every_ticket, std::vector<std::size_t>& kept) {
  RunRecord record;
  record.keeps_every_ticket = keeps_every_ticket;
  const struct {
    TicketOutcome outcome;
    const char* reason;
  } tickets[] = {
      {TicketOutcome::kMoved, ""},
      {TicketOutcome::kReplaced, ""},
      {TicketOutcome::kMoved, "its inbound file could not be deleted"},  // a line names it
      {TicketOutcome::kWaiting, "its file has not arrived"},
      {TicketOutcome::kOrphanKept, ""},
  };
  for (const auto& [outcome, reason] : tickets) {
    TicketRecord& ticket = record.add_ticket("T.TIC");
    ticket.outcome = outcome;
    ticket.reason = reason;
    record.settle_last_ticket();
  }
  // The ticket in hand when a run ends is never let go.
  record.add_ticket("HAND.TIC");
  record.settle_last_ticket();
  kept.push_back(record.tickets.size());
  EXPECT_EQ(record.handled(), 6);
  return record.counts();
}

TEST(RunRecord, ATicketSimplyMovedIsCountedNotKeptUnlessEveryTicketIs) {
  std::vector<std::size_t> kept;
  const RunCounts run = counts_after(false, kept);
  const RunCounts check = counts_after(true, kept);
  EXPECT_EQ(kept, (std::vector<std::size_t>{4, 6}));
  for (const RunCounts& c : {run, check}) {
    EXPECT_EQ(c.found, 6);
    EXPECT_EQ(c.moved, 2);
    EXPECT_EQ(c.replaced, 1);
    EXPECT_EQ(c.orphans_kept, 1);
    EXPECT_EQ(c.waiting, 2);  // the one in hand counts as waiting
    EXPECT_EQ(c.taken, 4);
  }
}

}  // namespace
}  // namespace jorlu::test
