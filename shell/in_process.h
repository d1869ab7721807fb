// The interpreter run in-process by a dry run: a runner for the dry host that
// runs command.com's own code over the child's view of the dry host, writing
// to the dry run's terminal as the child would write to the run's handles.
#pragma once

#include <functional>
#include <string>

#include "sys/dry/dry_host.h"
#include "sys/seam/terminal.h"

namespace jorlu::shell {

// Runs the programs `is_interpreter` takes for the interpreter, and no other
// (a dry run cannot tell what another program would do). `journal`: whether
// the run's standard error, which the child would inherit, is the journal's.
DryHost::Runner in_process_interpreter(
    Terminal& terminal, bool journal,
    std::function<bool(const std::string& program)> is_interpreter);

}  // namespace jorlu::shell
