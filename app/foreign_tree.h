// A run as root on a tree that belongs to another user would leave files
// (the list file, the move batch) that the owner's later runs cannot replace:
// such a run is refused before it starts.
#pragma once

#include <optional>
#include <string>

#include "config/config_file.h"
#include "sys/dos/system.h"

namespace jorlu {

// The line that refuses the run, when the program runs as root and the home
// or inbound directory of `header` belongs to another user; else nothing.
// The names are taken as a run takes them, from the current directory.
std::optional<std::string> foreign_tree_refusal(System& system, const ConfigHeader& header);

}  // namespace jorlu
