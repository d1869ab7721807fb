// What the operator is told about a ticket (or jorlu.cfg) that holds fewer
// lines than it should.
#pragma once

#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

// Whether the file's first bytes hold an LF and no CR: lines that end in LF
// alone, which never end a line here. False when it cannot be read.
bool lines_end_in_lf_alone(System& system, std::string_view name);

}  // namespace jorlu
