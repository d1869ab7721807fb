// What jorlu.cfg holds that no run can get past, or that no ticket of an
// area can ever use: the part of jorlu --check that reads the configuration
// as a whole, before the run over the dry host shows what each ticket meets.
#pragma once

#include <string>
#include <vector>

#include "sys/dos/system.h"

namespace jorlu {

// One plain sentence per fault, each naming the line of jorlu.cfg it is
// about. Reads jorlu.cfg in the current directory (the directory a run is
// started in) and the one in the home directory it names, as a run reads
// them; the current directory is the same again after. Changes nothing.
std::vector<std::string> config_faults(System& system);

}  // namespace jorlu
