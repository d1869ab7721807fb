// jorlu --check against the real run on seeded random trees: on each, --check
// leaves the tree as it was, and each ticket's outcome and destination, the
// summary and the exit status it predicts are those of the real run that
// follows. JORLU_DRY_CHECK_SEEDS sets how many trees (200 by default),
// JORLU_DRY_CHECK_FIRST_SEED the first seed (1), to run one failing tree again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/bbs_tree.h"
#include "tests/e2e/check_agreement.h"
#include "tests/e2e/seeded_trees.h"
#include "tests/support/disk_snapshot.h"

namespace jorlu::test {
namespace {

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
    SCOPED_TRACE("the report:\n" + check.out + "the run:\n" + run.err);
    expect_agreement(read_prediction(check.out), check.exit_status,
                     RunDone{run.err, run.exit_status, paths_below(bbs.tree().path())},
                     bbs.tree().path());
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace jorlu::test
