// The course of a run over the DOS services it is given: the drive table's
// problems, the refusal for whose tree it is, the interpreter it runs, the
// frame around the job, the operator's closing lines. A run over the Linux
// host takes it as it is; --check takes it over the dry-run host.
#pragma once

#include <string>

#include "app/operator_log.h"
#include "sys/dos/system.h"

namespace jorlu {

// Exit statuses beyond the frame's own (0, 1, 2).
constexpr int kRefusedArgument = 64;  // EX_USAGE
constexpr int kRefusedForTree = 77;   // EX_NOPERM

// The operator's notes on the drive table, once.
void report_drive_problems(System& system, OperatorLog& log);
// As a DOS boot sets COMSPEC to the shell it loaded, as a DOS path with its
// drive letter: the interpreter installed with the executable in
// `executable_directory`, unless COMSPEC is set.
void set_boot_comspec(System& system, const std::string& executable_directory);

// Runs the tickets of the inbound as jorlu.cfg in the launch directory says;
// the exit status.
int run_tickets(System& system, OperatorLog& log, const std::string& executable_directory);

}  // namespace jorlu
