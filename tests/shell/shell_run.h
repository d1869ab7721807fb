// Runs the real command.com on a test's own drive D: (DOSDRIVES onto a
// temporary tree), from a folder of that tree.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// One command line and all it should show and end with.
struct LineCase {
  const char* line;
  const char* out;
  int status = 0;
  const char* err = "";
};

// Runs each line on its own and checks its output, errors and exit status.
inline void expect_lines(const TempTree& tree, const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    RunResult r = run_line(tree, c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
    EXPECT_EQ(r.exit_status, c.status) << c.line;
  }
}

}  // namespace jorlu::test
