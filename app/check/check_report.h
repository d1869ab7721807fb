// The report of jorlu --check, made from the record of the run it made over
// a host that changes nothing: what each ticket would meet, in a form a
// script can read, and the summary and exit status a run would give.
//
//   jorlu.cfg: FAULT                         what jorlu.cfg can never work with
//   jorlu --check: NOTE                      what the dry run could not tell
//   TICKET\tTAG\tFILE\tOUTCOME\tDESTINATION\tREASON
//   \tEXPLANATION                            how that ticket was read and looked up
//   SUMMARY                                  in the run's own shape
//   exit status N
//
// For a root run refused for the tree, the refusal takes the place of the
// tickets and the summary, as a run refused shows neither.
// OUTCOME is one of moved, replaced, orphan deleted, orphan kept, not
// delivered, waiting, trap, not reached. DESTINATION is the host path of the
// area's directory, empty where the ticket met no area. Every field has its
// control bytes (a tab among them) written as \xNN, so that each line holds
// exactly six fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account/run_record.h"
#include "sys/dos/system.h"

namespace jorlu {

// The report: `config_faults` first, then `notes` (the dry run's own), the
// tickets in the order the run took them, the summary and the exit status.
// Names are mapped to host paths against `system`'s current directories, as
// the run's own lines are.
std::string check_report(System& system, const RunRecord& record,
                         const std::vector<std::string>& config_faults,
                         const std::vector<std::string>& notes);

// The six fields of one ticket's line, for a reader of the report.
struct CheckLine {
  std::string ticket, tag, file, outcome, destination, reason;
};
// The ticket's line of a report line; none when it is no ticket's line.
std::optional<CheckLine> read_check_line(std::string_view line);

}  // namespace jorlu
