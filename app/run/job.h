// The job: list the tickets of the inbound directory and handle each one.
#pragma once

#include <cstdint>

#include "app/account/operator_log.h"
#include "app/account/run_record.h"
#include "app/run/inbound_lock.h"
#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/files/channels.h"

namespace jorlu {

class ConfigFile;

// Runs the job once, recording what it observes into `record` as it goes:
// each ticket's road, and how the job ended (the list done, a stop at a
// ticket boundary, the tickets left to the run that already waits). A failure
// passes through it to the frame; the record then tells which ticket was in
// hand and what the job was doing. Notes that cannot wait for the run's end
// (the inbound's lock) go to `log` at once.
// It waits at most `lock_wait_seconds` for the inbound's lock.
void run_job(System& system, Console& console, Channels& channels, ConfigFile& config,
             RunRecord& record, OperatorLog& log,
             std::int64_t lock_wait_seconds = kDefaultLockWaitSeconds);

// The tickets this run's list file holds beyond those the record handled,
// read afresh after a run that ended early; none where the list was never read.
std::vector<std::string> tickets_listed_beyond(System& system, const RunRecord& record);

}  // namespace jorlu
