// A DOS name as the operator's lines show it: the name and, in parentheses,
// the host path it maps to.
#pragma once

#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

// The host path of `name` (of its directory and the name's last component,
// when only the directory is there); empty when neither maps.
std::string host_path_of(System& system, std::string_view name);

// "NAME (HOST PATH)", or "NAME" when it maps to nothing.
std::string name_and_host_path(System& system, std::string_view name);

// "SHOWN (HOST PATH)": a file as the operator knows it (its name as a ticket
// gives it) with the host path the DOS name `name` maps to.
std::string shown_with_host_path(System& system, std::string_view shown, std::string_view name);

// Why a service refused, in the host's words where a host call failed ("No
// space left on device"), else the DOS answer's meaning.
std::string reason_of(const DosError& answer);

}  // namespace jorlu
