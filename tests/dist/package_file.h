// The Debian package tools/package.sh made, for the dist tests: where it
// lies, what it holds, and the example run its jorlu must pass wherever it
// is unpacked or installed.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace jorlu::test {

inline const std::string kDeb = std::string(JORLU_PACKAGE_DIR) + "/jorlu_1.0-1_amd64.deb";

RunResult shell(const std::string& command);
std::vector<std::string> lines_of(const std::string& text);

// The paths the package holds, as "usr/bin/jorlu" (directories end in '/').
std::set<std::string> package_paths();

// The example tree in a scratch directory, run the way a sysop brings a DOS
// setup over (drive D: mapped onto it), with no COMSPEC in the environment:
// the executable has to find its interpreter itself.
void expect_example_run(const std::string& jorlu);

// Installing into the machine's own dpkg database is for CI (CI=true) or for
// whoever asks for it (JORLU_TEST_INSTALL=1); "" when allowed, else why not.
std::string why_this_machine_stays_untouched();

// Every package test: skipped, with the reason, in a build tree where
// tools/test.sh did not make the package.
class Package : public testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace jorlu::test
