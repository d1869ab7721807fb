// One run at a time per inbound directory, and at most one waiting.
#pragma once

#include <string_view>

#include "app/operator_log.h"
#include "sys/dos/system.h"

namespace jorlu {

enum class InboundLock {
  kHeld,     // this run alone works in the inbound directory
  kStopped,  // a termination or hang-up came while it waited
  // Another run works there and a third already waits: that one lists the
  // inbound after this run found it so, and sees every ticket this run would.
  kLeftToTheWaitingRun,
};

// Waits until this run alone works in the inbound directory, unless another
// run already waits for it; the note for the operator of that case goes to
// standard error. Where the directory cannot be locked, says so on standard
// error and lets the run go on unguarded (kHeld).
InboundLock lock_inbound(System& system, std::string_view inbound_directory, OperatorLog& log);

}  // namespace jorlu
