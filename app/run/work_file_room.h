// Room for the run's own files in the inbound directory.
#pragma once

#include "sys/dos/system.h"

namespace jorlu {

// The list file and the move batch are opened by name in the current
// directory, and a resolved name holds at most 128 characters: fails with
// kBadFileName (the resolution's own refusal), naming the cause, when the current
// directory leaves no room for JOTEMP.BAT or JOTEMP. Checked before the
// listing, so that no ticket is deleted by a run that could not move its file.
void check_work_file_room(System& system);

}  // namespace jorlu
