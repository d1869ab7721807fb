// A run as root uses only what root alone can change: every directory it
// reads or writes, each directory on the way to one from the host root, and
// every symlink on the way with its target. Then nobody else can swap a name
// between the look that checks it and the use, and nothing root leaves there
// can stand in another user's way. A tree that others could change is
// refused before the banner, naming the place and the user to run as.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "sys/dos/system.h"

namespace jorlu {

// For a run as root: the line that refuses it, when another user could change
// the launch directory, jorlu.cfg there, the home directory, the jorlu.cfg a
// lookup reads, the inbound directory or an area's destination, each taken as
// the run takes it; nothing otherwise, and nothing for any other user. The
// header is read through `config`, which keeps it for the run: the run works
// on the bytes checked here. A header that cannot be read is met again by the
// run, which then reads nothing else.
std::optional<std::string> root_refusal(System& system, ConfigFile& config);

// For a run as root, before a batch copies into `destination` (taken from the
// current directories, as the batch takes it): why it may not, where another
// user could change it; nothing otherwise, and nothing for any other user.
std::optional<std::string> root_destination_refusal(System& system, std::string_view destination);

}  // namespace jorlu
