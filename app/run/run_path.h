// The course of a run over the DOS services it is given: the drive table's
// problems, the refusal for whose tree it is, the interpreter it runs, the
// frame around the job with the inbound's lock, the record closed, the
// operator's lines and the metrics file. A run over the Linux host takes it
// as it is; --check takes it over the dry-run host, without the metrics.
#pragma once

#include <cstdint>
#include <string>

#include "app/account/operator_log.h"
#include "app/account/run_record.h"
#include "sys/dos/system.h"

namespace jorlu {

// What the course is given beside the DOS services.
struct RunCourse {
  // Where the executable lies: the interpreter installed with it is found
  // from there.
  std::string executable_directory;
  std::int64_t lock_wait_seconds = 0;
  // The metrics file as --metrics names it (empty: $JORLU_METRICS, or none).
  std::string metrics_file;
  // Off for --check, which leaves every file as it was.
  bool write_metrics = true;
};

// Runs the tickets of the inbound as jorlu.cfg in the launch directory says,
// filling `record` with what the run observed (for a root run refused for the
// tree, only the refusal). The exit status: the record's.
int run_tickets(System& system, OperatorLog& log, const RunCourse& course, RunRecord& record);

}  // namespace jorlu
