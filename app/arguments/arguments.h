// The command line: a word that asks about the program must never start its
// job, which deletes and moves files.
#pragma once

#include <optional>
#include <string>

namespace jorlu {

enum class Command {
  kRun,      // no command word
  kHelp,     // --help, -h
  kVersion,  // --version, -V
  kCheck,    // --check: the run over a host that changes nothing
  kStatus,   // --status: one monitoring line about the inbound
  kRefused,  // anything else
};

struct Arguments {
  Command command = Command::kRun;
  // --status thresholds, in minutes, for the age of what waits.
  std::optional<long> warn_minutes, crit_minutes;
  // --metrics FILE: the run's record as metrics, written at its end.
  std::string metrics_file;
  // --lock-wait SECONDS: how long a run waits for the inbound's lock.
  std::optional<long> lock_wait_seconds;
  // Why the command line was refused, for the one line that says so.
  std::string refusal;
};

// A command word may be given more than once; two different ones, an option
// that belongs to another command, an empty word or a word the program does
// not know are refused.
Arguments read_arguments(int argc, const char* const* argv);

// What --help and --version print on standard output.
std::string usage_text();
std::string version_text();

}  // namespace jorlu
