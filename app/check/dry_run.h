// jorlu --check: the run itself, over a host that changes nothing. The same
// course as a run (its frame, job, console and channels, the lock decided by
// the same code, the batch run by the interpreter's own code in-process)
// over the dry-run host, which reads the disk and keeps every change in
// memory, and a terminal that keeps what the run would show. Then it reports
// from the record that run made, as check_report lays it out.
#pragma once

#include "app/run/run_path.h"
#include "sys/seam/host.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// Prints the report on standard output of `terminal`: what jorlu.cfg can
// never work with, what the dry run could not tell for certain (a lock
// another process holds, a program that is not jorlu's interpreter, an
// in-process failure), a line per ticket, the summary and the exit status a
// run would give. Returns that exit status.
int check_by_dry_run(Host& disk, Terminal& terminal, const RunCourse& course, bool journal);

}  // namespace jorlu
