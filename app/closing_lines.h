// The operator's lines after the screen's last line: the cause of a failed
// run and the summary of every run.
#pragma once

#include <string>

#include "app/frame.h"
#include "app/run_tally.h"
#include "sys/dos/system.h"
#include "sys/failure.h"

namespace jorlu {

// How a run that got past the banner ended, in the summary's words.
enum class Outcome {
  kCompleted,
  kStopped,
  kLeftToTheWaitingRun,
  kLockGivenUp,
  kTrap,
  kFailureReport
};

// "what failed (failure N, DOS answer D: meaning): what it was about (host
// path); what the steps added; how the run ended". Names are mapped to host
// paths against the current directories, which the failure left as they were.
std::string cause_line(System& system, const Failure& failure, RunEnd end);

// "2026-12-25T02:09:06 3 tickets: 2 moved, 1 orphan kept, 0 not delivered; completed".
std::string summary_line(const Clock& clock, const RunTally& tally, Outcome outcome);

}  // namespace jorlu
