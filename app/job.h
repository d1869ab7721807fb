// The job: list the tickets of the inbound directory and handle each one.
#pragma once

#include <cstdint>

#include "app/inbound_lock.h"
#include "app/operator_log.h"
#include "app/run_tally.h"
#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/files/channels.h"

namespace jorlu {

class ConfigFile;

// How the ticket loop ended: at the end of the list, or at a ticket boundary
// because termination or hang-up was asked for (the other tickets wait), or
// before the list because another run waits for the inbound and will handle
// every ticket there, or before the list because the wait for the inbound's
// lock ran past its bound (the tickets wait for the next run).
enum class JobEnd { kListDone, kStopped, kLeftToTheWaitingRun, kLockGivenUp };

// Counts what it does into `tally`; a failure that passes through it learns
// which ticket was in hand and what becomes of it.
// It waits at most `lock_wait_seconds` for the inbound's lock.
JobEnd run_job(System& system, Console& console, Channels& channels, ConfigFile& config,
               RunTally& tally, OperatorLog& log,
               std::int64_t lock_wait_seconds = kDefaultLockWaitSeconds);

}  // namespace jorlu
