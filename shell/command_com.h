// What command.com does, over any host: the executable runs it over the Linux
// host, a dry run runs it in-process over a child's view of the dry host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/seam/host.h"
#include "sys/seam/terminal.h"

namespace jorlu::shell {

// The invocation tail of the arguments after the program's own name: a tail
// typed by hand may come split over several, and is joined with blanks.
std::string invocation_tail(const std::vector<std::string>& arguments);

// Runs the invocation as command.com does: the DOS services over `host`, a
// top-level interpreter on the standard handles, each line on standard error
// with its priority where that is the journal's stream. The exit status: the
// last ERRORLEVEL.
int run_command_com(Host& host, Terminal& terminal, std::string_view tail, bool journal);

}  // namespace jorlu::shell
