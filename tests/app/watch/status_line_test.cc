// The --status line made from what was found: the state the worst part
// gives (UNKNOWN above WARNING, CRITICAL above all), each age judged against
// the thresholds, a lock's age where the host tells it, and the performance
// data only for what was measured. And the clock's local time in seconds
// since 1970, which every age and the metrics' end time count in.
#include <gtest/gtest.h>

#include <functional>

#include "app/account/clock_seconds.h"
#include "app/watch/status.h"

namespace jorlu::test {
namespace {

// Fills InboundStatus values by hand, passes each with its thresholds to status_line, and compares
// the resulting state number and the whole text. The listed helper gives the usual starting point,
// an inbound that was read with its lock known and not held; cases then change single fields. A
// file name is set only when its count is not zero. A separate test checks seconds_since_1970
// against fixed clocks.
InboundStatus listed(int tickets, std::int64_t ticket_age, int files, std::int64_t file_age) {
  InboundStatus status;
  status.inbound = "/var/spool/ftn/inb";
  status.listed = true;
  status.lock_known = true;
  status.tickets = {tickets, ticket_age, tickets ? "A.TIC" : ""};
  status.files = {files, file_age, files ? "B.ZIP" : ""};
  return status;
}

// The status is a function so that a case can start from listed and adjust fields before the loop
// asks for it. States are 0 OK, 1 WARNING, 2 CRITICAL and 3 UNKNOWN, so the larger number is not
// always the worse: 2 outranks 3.
struct LineCase {
  const char* what;
  std::function<InboundStatus()> status;
  StatusThresholds thresholds;
  int state;
  const char* text;
};

// Ages are compared in seconds but shown in whole minutes, rounded down: 3600 s and 3601 s both
// read "60 min", yet only the second warns.
TEST(StatusLine, TheWorstPartGivesTheState) {
  const LineCase cases[] = {
      {"at a threshold is not over it",
       [] { return listed(1, 3600, 1, 3599); },
       {},
       0,
       "JORLU OK - 1 ticket waiting, A.TIC for 60 min; 1 file without a ticket, B.ZIP for 59 "
       "min; not locked; inbound /var/spool/ftn/inb | tickets=1;;;0 "
       "oldest_ticket_age=3600s;3600;14400;0 files_without_ticket=1;;;0 "
       "oldest_file_age=3599s;3600;14400;0 locked=0;;;0;1 lock_age=0s;3600;14400;0\n"},
      {"a file over the critical age, a ticket over the warning",
       [] { return listed(3, 3601, 2, 14401); },
       {},
       2,
       "JORLU CRITICAL - 3 tickets waiting, the oldest A.TIC for 60 min (warning: over 60 min); "
       "2 files without a ticket, the oldest B.ZIP for 240 min (critical: over 240 min); not "
       "locked; inbound /var/spool/ftn/inb | tickets=3;;;0 oldest_ticket_age=3601s;3600;14400;0 "
       "files_without_ticket=2;;;0 oldest_file_age=14401s;3600;14400;0 locked=0;;;0;1 "
       "lock_age=0s;3600;14400;0\n"},
      {"a lock held longer than the warning, where the host tells since when",
       [] {
         InboundStatus s = listed(0, 0, 0, 0);
         // 700 s lies between the thresholds of 10 and 20 minutes (600 s and 1200 s), hence a
         // warning; 700 / 60 shows as 11 min.
         s.lock = {4242, 700};
         return s;
       },
       {10, 20},
       1,
       "JORLU WARNING - no ticket waiting; no file without a ticket; locked by process 4242 for "
       "11 min (warning: over 10 min); inbound /var/spool/ftn/inb | tickets=0;;;0 "
       "oldest_ticket_age=0s;600;1200;0 files_without_ticket=0;;;0 oldest_file_age=0s;600;1200;0 "
       "locked=1;;;0;1 lock_age=700s;600;1200;0\n"},
      {"a lock whose age the host does not tell: no age, no lock_age",
       [] {
         InboundStatus s = listed(0, 0, 0, 0);
         // An absent age differs from zero: the lock is still reported, but lock_age is left out,
         // whereas an unheld lock gives lock_age=0s.
         s.lock = {4242, std::nullopt};
         return s;
       },
       {},
       0,
       "JORLU OK - no ticket waiting; no file without a ticket; locked by process 4242; inbound "
       "/var/spool/ftn/inb | tickets=0;;;0 oldest_ticket_age=0s;3600;14400;0 "
       "files_without_ticket=0;;;0 oldest_file_age=0s;3600;14400;0 locked=1;;;0;1\n"},
      {"what it cannot tell outranks a warning",
       [] {
         InboundStatus s = listed(1, 4000, 0, 0);
         s.listed = true;
         // The 4000 s ticket alone would give state 1; this entry raises it to 3 and its message
         // comes first, with the ticket's warning still shown.
         s.unknown = {"cannot read jorlu.cfg in the home directory /srv/bbs: access denied"};
         return s;
       },
       {},
       3,
       "JORLU UNKNOWN - cannot read jorlu.cfg in the home directory /srv/bbs: access denied; 1 "
       "ticket waiting, A.TIC for 66 min (warning: over 60 min); no file without a ticket; not "
       "locked; inbound /var/spool/ftn/inb | tickets=1;;;0 oldest_ticket_age=4000s;3600;14400;0 "
       "files_without_ticket=0;;;0 oldest_file_age=0s;3600;14400;0 locked=0;;;0;1 "
       "lock_age=0s;3600;14400;0\n"},
      {"a fault outranks what it cannot tell",
       [] {
         // Starts from an empty status, not from listed, so the expected line has no ticket, file
         // or lock part and no performance data.
         InboundStatus s;
         s.faults = {"no jorlu.cfg in the home directory /srv/bbs: every ticket ends the run"};
         s.unknown = {"cannot search the inbound"};
         return s;
       },
       {},
       2,
       "JORLU CRITICAL - no jorlu.cfg in the home directory /srv/bbs: every ticket ends the run; "
       "cannot search the inbound\n"},
      {"nothing found at all: it cannot tell",
       [] { return InboundStatus{}; },
       {},
       3,
       "JORLU UNKNOWN - the inbound was not looked at\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    StatusLine line = status_line(c.status(), c.thresholds);
    EXPECT_EQ(line.state, c.state);
    EXPECT_EQ(line.text, c.text);
  }
}

TEST(ClockSeconds, CountsTheLocalTimeLessItsOffsetFrom1970) {
  // The offset is in minutes and is subtracted: 02:09:06.50 at +60 counts as 01:09:06.5, and
  // 23:59:59 on 29 February at -300 as 04:59:59 on 1 March.
  const std::pair<Clock, double> cases[] = {
      {Clock{1970, 1, 1, 0, 0, 0, 0, 0}, 0},
      {Clock{2026, 12, 25, 2, 9, 6, 50, 60}, 1798160946.5},
      {Clock{2024, 2, 29, 23, 59, 59, 0, -300}, 1709269199},
  };
  for (const auto& [clock, seconds] : cases) EXPECT_DOUBLE_EQ(seconds_since_1970(clock), seconds);
}

}  // namespace
}  // namespace jorlu::test
