// What the operator is told about a ticket that holds fewer than four lines.
#pragma once

#include <string>
#include <string_view>

#include "sys/host/system.h"

namespace jorlu {

// Whether the ticket's first bytes hold an LF and no CR: lines that end in LF
// alone, which never end a line here. False when it cannot be read.
bool lines_end_in_lf_alone(System& system, std::string_view ticket_name);

}  // namespace jorlu
