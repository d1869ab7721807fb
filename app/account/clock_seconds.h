// The clock's local time as seconds since 1970-01-01 00:00 UTC, the time the
// files' facts and the monitoring systems count in.
#pragma once

#include "sys/seam/terminal.h"

namespace jorlu {

// To the hundredth the clock gives.
double seconds_since_1970(const Clock& clock);

}  // namespace jorlu
