// The command line: a word that asks about the program must never start its
// job, which deletes and moves files.
#pragma once

#include <string>

namespace jorlu {

enum class Command {
  kRun,      // no argument
  kHelp,     // --help, -h
  kVersion,  // --version, -V
  kCheck,    // --check
  kRefused,  // anything else
};

struct Arguments {
  Command command = Command::kRun;
  std::string refused;  // the argument refused
};

Arguments read_arguments(int argc, const char* const* argv);

// What --help and --version print on standard output.
std::string usage_text();
std::string version_text();

}  // namespace jorlu
