// The run's record as metrics for Prometheus, in its text format, for the
// textfile collector of a node exporter: a file it reads whole at every
// scrape, and which a run therefore replaces whole.
//
// Every value is the last run's own (its end, its duration, its exit status,
// its tickets by outcome), so every metric is a gauge: a counter must never
// go down, and the next run starts again from nothing. The tickets are one
// gauge with an `outcome` label, so that they add up to the tickets found and
// a rule can pick outcomes by name. Every sample has the label `home`, the
// directory the run was started in, so that the files of several trees in
// one collector's directory never name the same series.
#pragma once

#include <string>
#include <string_view>

#include "app/account/operator_log.h"
#include "app/account/run_record.h"
#include "sys/dos/system.h"

namespace jorlu {

// The environment variable that names the metrics file where --metrics does
// not (a systemd unit's Environment=, a cron line's assignment); empty: none.
constexpr std::string_view kMetricsVariable = "JORLU_METRICS";

// The metrics of a record, `home` the directory the run was started in.
std::string metrics_text(const RunRecord& record, std::string_view home);

// The host path of the metrics file: --metrics FILE, else $JORLU_METRICS, a
// relative one in the directory the run was started in; empty: none.
std::string metrics_file_of(System& system, const std::string& from_arguments);

// Replaces the metrics file, if the run has one, with the record's metrics:
// written whole beside it under no name, flushed, put in place in one step
// and its directory flushed, so that a reader, a crash or a power cut finds
// the old file or the new one, whole. Where it cannot, says so on standard
// error in one line and leaves the old file as it was.
void write_metrics(System& system, OperatorLog& log, const std::string& from_arguments,
                   const RunRecord& record);

}  // namespace jorlu
