// Runs the real command.com on a test's own drive D: (DOSDRIVES onto a
// temporary tree), from a folder of that tree.
#pragma once

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {

inline RunOptions on_drive_d(const TempTree& tree, const std::string& folder = "") {
  RunOptions options;
  options.cwd = folder.empty() ? tree.path() : tree.at(folder);
  options.env["DOSDRIVES"] = "D:=" + tree.path();
  options.env["JORLU_DOSSTATE"] = std::nullopt;
  options.env["COMSPEC"] = std::nullopt;
  return options;
}

// `command.com "/C LINE"` in `folder` of the tree.
inline RunResult run_line(const TempTree& tree, const std::string& line,
                          const std::string& folder = "") {
  RunOptions options = on_drive_d(tree, folder);
  options.args = {"/C " + line};
  return run_program(command_com_path(), options);
}

}  // namespace jorlu::test
