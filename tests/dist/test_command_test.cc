// The test command's ending (tools/ctest-with-skips.sh, which tools/test.sh
// runs last): real ctest over a test directory of its own, whose tests skip
// as GoogleTest skips (this very test, run again with a reason to skip) and
// as a script skips (exit 77), and pass and fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

const char* kSkipReason = "JORLU_TEST_COMMAND_SKIP";

// The last `count` lines of a text.
std::string last_lines(const std::string& text, int count) {
  std::size_t at = text.size();
  if (at > 0 && text[at - 1] == '\n') --at;
  for (; count > 0 && at != std::string::npos && at > 0; --count) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

RunResult test_command(const std::string& tests, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.args = {std::string(JORLU_SOURCE_DIR) + "/tools/ctest-with-skips.sh", tests};
  options.args.insert(options.args.end(), arguments.begin(), arguments.end());
  return run_program("/bin/bash", options);
}

TEST(TestCommand, EndsWithTheSkippedTestsAndWhyAndKeepsCtestsStatus) {
  // Run again by the ctest below, this test is the GoogleTest skip.
  if (const char* reason = std::getenv(kSkipReason)) GTEST_SKIP() << reason;

  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  TempTree tests;
  tests.write(
      "CTestTestfile.cmake",
      "add_test(gtest_skip \"" + self +
          "\" \"--gtest_filter=TestCommand.EndsWithTheSkippedTestsAndWhyAndKeepsCtestsStatus\")\n"
          "set_tests_properties(gtest_skip PROPERTIES ENVIRONMENT \"" +
          kSkipReason +
          "=no <tree> & \\\"nothing\\\" here\" SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n"
          "add_test(script_skip /bin/sh -c \"echo 'what came first'; echo 'a tree & its "
          "<reason>'; exit 77\")\n"
          "set_tests_properties(script_skip PROPERTIES SKIP_RETURN_CODE 77)\n"
          "add_test(passes /bin/true)\n"
          "add_test(fails /bin/false)\n");

  const std::string skipped =
      "2 tests were skipped:\n"
      "  gtest_skip: no <tree> & \"nothing\" here\n"
      "  script_skip: a tree & its <reason>\n";
  const RunResult all = test_command(tests.path(), {});
  EXPECT_EQ(all.exit_status, 8) << all.out << all.err;  // ctest's status for a failed test
  EXPECT_EQ(last_lines(all.out, 3), skipped) << all.out;

  const RunResult passing = test_command(tests.path(), {"-E", "fails"});
  EXPECT_EQ(passing.exit_status, 0) << passing.out << passing.err;
  EXPECT_EQ(last_lines(passing.out, 3), skipped) << passing.out;

  const RunResult none = test_command(tests.path(), {"-R", "passes"});
  EXPECT_EQ(none.exit_status, 0) << none.out << none.err;
  EXPECT_EQ(last_lines(none.out, 1), "No test was skipped.\n") << none.out;
}

}  // namespace
}  // namespace jorlu::test
