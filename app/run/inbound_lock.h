// One run at a time per inbound directory, and at most one waiting.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/account/operator_log.h"
#include "sys/dos/system.h"

namespace jorlu {

// How long a run waits for the inbound's lock unless told otherwise: longer
// than any run of a busy node takes, short enough that a hung holder is
// noticed the same hour.
constexpr std::int64_t kDefaultLockWaitSeconds = 3600;

enum class InboundLock {
  kHeld,     // this run alone works in the inbound directory
  kStopped,  // a termination or hang-up came while it waited
  // Another run works there and a third already waits: that one lists the
  // inbound after this run found it so, and sees every ticket this run would.
  kLeftToTheWaitingRun,
  kGivenUp,  // the wait ran past its bound: the tickets wait for the next run
};

// Waits at most `wait_seconds` until this run alone works in the inbound
// directory, unless another run already waits for it. Standard error names
// the holder when the run must wait, the waiter when it leaves its tickets to
// it, the holder and how long it held the lock when the run gives up, and
// every mark there that the run did not obey. Where the directory cannot be
// locked, says so and lets the run go on unguarded (kHeld).
InboundLock lock_inbound(System& system, std::string_view inbound_directory,
                         std::int64_t wait_seconds, OperatorLog& log);

}  // namespace jorlu
