// jorlu --check: what a run started here would do with the tickets of the
// inbound directory, and why. It reads jorlu.cfg and the tickets with the
// run's own code, and writes, creates, deletes and locks nothing.
#pragma once

#include "sys/dos/system.h"

namespace jorlu {

// Prints the report on standard output, plain lines ending in LF. 0 when a
// run would complete, 1 when it would end in the trap (jorlu.cfg unreadable
// included), 3 when it would complete and leave tickets waiting.
int run_check(System& system);

}  // namespace jorlu
