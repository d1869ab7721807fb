// One run at a time per inbound directory.
#pragma once

#include <string_view>

#include "app/operator_log.h"
#include "sys/host/system.h"

namespace jorlu {

// Waits until this run alone works in the inbound directory. False when a
// termination or hang-up came while it waited: the run then handles nothing.
// Where the directory cannot be locked, says so on standard error and lets the
// run go on unguarded.
bool lock_inbound(System& system, std::string_view inbound_directory, OperatorLog& log);

}  // namespace jorlu
