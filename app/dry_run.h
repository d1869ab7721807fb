// jorlu --check: the run itself, over a host that changes nothing. The same
// course as a run (its frame, job, console and channels, the batch run by
// the interpreter's own code in-process) over the dry-run host, which reads
// the disk and keeps every change in memory, and a terminal that keeps what
// the run would show. Then it tells what the run would have shown and the
// exit status it would have given.
#pragma once

#include <string>

#include "app/run_path.h"
#include "sys/seam/host.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// Prints the report on `terminal`: the screen the run would show (standard
// output), the operator's lines it would write (standard error), what the
// dry run could not tell for certain, and the exit status. Returns that
// exit status.
int check_by_dry_run(Host& disk, Terminal& terminal, const RunCourse& course, bool journal);

}  // namespace jorlu
