// jorlu --check held to the real run that follows it on the same tree: the
// report read as a script reads it (six tab-separated fields per ticket, the
// summary, "exit status N"), and each prediction compared with what the run
// said on standard error, the summary it gave, its exit status and the tree
// it left.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace jorlu::test {

// One ticket's line of the report.
struct PredictedTicket {
  std::string ticket, tag, file, outcome, destination, reason;
};

struct CheckPrediction {
  std::vector<PredictedTicket> tickets;
  std::vector<std::string> notes;          // the "jorlu --check: " lines, without it
  std::vector<std::string> config_faults;  // the "jorlu.cfg: " lines, without it
  std::vector<std::string> explanations;   // the lines after a tab, without it
  std::string summary;                     // its time and duration masked; "" for none
  int status = -1;                         // of the "exit status N" line
  // Lines that are none of these: the report's form broken.
  std::vector<std::string> strays;
};

CheckPrediction read_prediction(const std::string& report);

// A summary line with its time and duration masked, "jorlu: " taken off:
// "TIME found 3, ...; D s; completed; inbound /x"; empty when `err` has none.
std::string masked_summary(const std::string& err);

// What the run's lines on standard error say of a ticket they name: its
// outcome (not delivered, waiting, orphan deleted, orphan kept) and the line.
struct Said {
  std::string outcome, line;
};
// By ticket name.
std::map<std::string, Said> outcomes_said(const std::string& run_err);

// What the real run did: its standard error, its exit status, and every path
// below the tree's root after it, relative, "/"-separated.
struct RunDone {
  std::string err;
  int status = -1;
  std::set<std::string> tree_after;
};

// Every path below `root`, relative, for RunDone::tree_after.
std::set<std::string> paths_below(const std::string& root);

// Adds a test failure for each way the run differs from the prediction: the
// exit status, the summary, each ticket's outcome as the run's lines give it,
// the reason of a ticket not delivered or waiting (the host's own, as the
// run's line gives it), the tickets that left the inbound and the files that
// reached their destinations. `root` is the tree's path (host paths are made relative to
// it); `check_status` the exit status --check itself gave.
void expect_agreement(const CheckPrediction& predicted, int check_status, const RunDone& run,
                      const std::string& root);

}  // namespace jorlu::test
