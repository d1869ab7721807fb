// jorlu --check against the real run on seeded random trees: on each, --check
// leaves the tree as it was, and the screen, the operator's lines and the
// exit status it predicts are those of the real run that follows.
// JORLU_DRY_CHECK_SEEDS sets how many trees (200 by default),
// JORLU_DRY_CHECK_FIRST_SEED the first seed (1), to run one failing tree again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/e2e/bbs_tree.h"
#include "tests/e2e/seeded_trees.h"
#include "tests/support/disk_snapshot.h"

namespace jorlu::test {
namespace {

constexpr const char* kPrefix = "jorlu --check: ";

std::string without_times(const std::string& err) {
  static const std::regex summary_time("jorlu: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d ");
  return std::regex_replace(err, summary_time, "jorlu: TIME ");
}

int from_environment(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : otherwise;
}

TEST(DryCheckAgrees, WithTheRealRunOnSeededTrees) {
  const int first = from_environment("JORLU_DRY_CHECK_FIRST_SEED", 1);
  const int count = from_environment("JORLU_DRY_CHECK_SEEDS", 200);
  for (int seed = first; seed < first + count; ++seed) {
    BbsTree bbs;
    TreePlan plan = make_tree(bbs, static_cast<unsigned>(seed));
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + plan.describe());
    const DiskSnapshot before = snapshot_of(bbs.tree().path());
    RunOptions options = bbs.run_options();
    options.args = {"--check"};
    RunResult check = run_program(jorlu_path(), options);
    ASSERT_EQ(snapshot_difference(before, snapshot_of(bbs.tree().path())), "");
    RunResult run = bbs.run();
    std::size_t own = check.out.find(kPrefix);
    ASSERT_NE(own, std::string::npos) << check.out;
    EXPECT_EQ(mask_clock(check.out.substr(0, own)), mask_clock(run.out));
    EXPECT_EQ(without_times(check.err), without_times(run.err));
    EXPECT_EQ(check.exit_status, run.exit_status);
    EXPECT_NE(check.out.find(std::string(kPrefix) + "a run here would end with exit status " +
                             std::to_string(run.exit_status) + "\n"),
              std::string::npos)
        << check.out;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace jorlu::test
