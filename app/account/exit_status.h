// The exit statuses of jorlu, one for each way a run can end.
#pragma once

namespace jorlu::exit_status {

constexpr int kCompleted = 0;         // every ticket taken, every file delivered or handled
constexpr int kTrap = 1;              // ended in the trap
constexpr int kFailureReport = 2;     // ended with the failure report
constexpr int kUndone = 3;            // went its course but left something undone
constexpr int kRefusedArgument = 64;  // EX_USAGE
constexpr int kRefusedForTree = 77;   // EX_NOPERM: root on a tree it may not run on

}  // namespace jorlu::exit_status
