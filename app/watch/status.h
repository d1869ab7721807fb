// jorlu --status: one line about the inbound directory for a monitoring
// system, in the convention of its plugins: the state first ("JORLU OK - ",
// WARNING, CRITICAL, UNKNOWN, also the exit status 0, 1, 2, 3), then what
// waits in the inbound and for how long, whether a run holds its lock, what in
// jorlu.cfg ends every run, and after a "|" the same figures as performance
// data. It reads jorlu.cfg and the tickets with a run's own code, and creates,
// writes, deletes and locks nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/arguments/arguments.h"
#include "sys/dos/system.h"

namespace jorlu {

// The states of a monitoring plugin, which are its exit statuses too.
namespace plugin_state {
constexpr int kOk = 0;
constexpr int kWarning = 1;
constexpr int kCritical = 2;
constexpr int kUnknown = 3;
}  // namespace plugin_state

// The ages, in minutes, from which what waits in the inbound is a warning or
// critical, unless --warn and --crit say otherwise. A run follows every
// session, so a ticket waits seconds, or minutes where cron starts the runs:
// an hour means that runs have stopped or cannot take it, four hours that it
// has been so for a while.
constexpr long kDefaultWarnMinutes = 60;
constexpr long kDefaultCritMinutes = 240;

struct StatusThresholds {
  long warn_minutes = kDefaultWarnMinutes;
  long crit_minutes = kDefaultCritMinutes;
};

// What --warn and --crit give, the defaults for those not given.
StatusThresholds status_thresholds(const Arguments& arguments);

// The things of one kind that wait in the inbound, and the oldest of them.
struct Waiting {
  int count = 0;
  std::int64_t oldest_seconds = 0;
  std::string oldest;  // its name in the inbound
};

// Who holds the inbound's lock, as the host tells.
struct LockState {
  int holder = 0;                            // the process; 0: nobody, or the host cannot tell
  std::optional<std::int64_t> held_seconds;  // how long, where the host tells
};

struct InboundStatus {
  std::vector<std::string> unknown;  // what could not be looked at, and why
  std::vector<std::string> faults;   // what in jorlu.cfg ends every run
  std::string inbound;               // its host path, once found
  bool listed = false;               // the tickets and files were counted
  Waiting tickets;
  // Files no listed ticket names: announced files whose ticket has not come,
  // orphans kept, files no run takes.
  Waiting files;
  bool lock_known = false;
  LockState lock;
};

// Looks at the tree as a run started in the current directory would find it,
// `now_seconds` being the time since 1970 to measure the ages from.
InboundStatus look_at_inbound(System& system, double now_seconds);

struct StatusLine {
  int state = plugin_state::kUnknown;
  std::string text;  // the one line, LF-ended
};
StatusLine status_line(const InboundStatus& status, const StatusThresholds& thresholds);

// Prints the line on standard output; the state is the exit status.
int run_status(System& system, const Arguments& arguments);

}  // namespace jorlu
