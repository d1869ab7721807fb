// The job: list the tickets of the inbound directory and handle each one.
#pragma once

#include "sys/console/console.h"
#include "sys/files/channels.h"
#include "sys/host/system.h"

namespace jorlu {

class ConfigFile;

void run_job(System& system, Console& console, Channels& channels, ConfigFile& config);

}  // namespace jorlu
