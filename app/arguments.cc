/*
 * Turns the command line into a single Command and supplies the help and version texts. The first
 * word is compared whole with the known spellings, and a refused argument is carried along so that
 * the caller can name it. Nothing is printed here.
 */
#include "app/arguments.h"

#include <string_view>

namespace jorlu {

Arguments read_arguments(int argc, const char* const* argv) {
  Arguments arguments;
  // Also covers an argc of 0, where argv[1] must not be read.
  if (argc < 2) return arguments;
  std::string_view word = argv[1];
  if (word == "--help" || word == "-h")
    arguments.command = Command::kHelp;
  else if (word == "--version" || word == "-V")
    arguments.command = Command::kVersion;
  else if (word == "--check")
    arguments.command = Command::kCheck;
  else
    arguments.refused = word;
  // One word at most: a second one is refused as an unknown one is.
  if (arguments.refused.empty() && argc > 2) arguments.refused = argv[2];
  // Last, so that a refusal replaces a match: `--check now` first gives kCheck, then kRefused with
  // "now".
  if (!arguments.refused.empty()) arguments.command = Command::kRefused;
  return arguments;
}

std::string usage_text() {
  return "Usage: jorlu [--help | --version | --check]\n"
         "\n"
         "Processes the file-echo tickets (*.tic) of the inbound directory that jorlu.cfg,\n"
         "in the current directory, names: each announced file is moved into its area's\n"
         "directory, or handled as an orphan.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "      --check    show what a run would do, touching nothing\n"
         "\n"
         "Exit status: 0 completed, 1 ended in the trap, 2 failure report,\n"
         "64 refused argument, 77 refused run as root on another user's tree.\n"
         "See jorlu(1) and jorlu.cfg(5).\n";
}

std::string version_text() {
  // JORLU_VERSION must expand to a string literal, or the pieces do not join.
  return "jorlu " JORLU_VERSION "\n";
}

}  // namespace jorlu
