// The operator's lines after the screen's last line, all made from the run's
// record: the cause of a failed run, one line for each ticket that was not
// simply moved (not delivered, waiting, an orphan, a file left behind), the
// notes, and the summary that ends every run past the banner.
#pragma once

#include <string>

#include "app/account/operator_log.h"
#include "app/account/run_record.h"
#include "sys/dos/system.h"

namespace jorlu {

// Writes the lines of `record` to `log`. Names are mapped to host paths
// against the current directories, which a failure left as they were.
void write_run_lines(System& system, OperatorLog& log, const RunRecord& record);

// The cause of the failure that ended the run: what failed and why, its
// subject, and what became of the ticket in hand; then the details (the
// failure, the DOS answer, what the run was doing). Empty when none.
std::string cause_line(System& system, const RunRecord& record);
std::string cause_details(System& system, const RunRecord& record);

// The line of one ticket, without "jorlu: "; empty for a ticket simply moved.
std::string ticket_line(const TicketRecord& ticket, const RunRecord& record);

// "2026-12-25T02:09:06+01:00 found 3, taken 3, moved 2, replaced 0, orphans
// deleted 0, orphans kept 1, not delivered 0, waiting 0, not reached 0;
// 0.214 s; completed; inbound /var/spool/ftn/inb": every field always there,
// the inbound last.
std::string summary_line(const RunRecord& record);

// How the run ended, in the summary's words.
std::string ending_words(const RunRecord& record);

}  // namespace jorlu
