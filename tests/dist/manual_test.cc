// The manual pages as written in dist/man: both formatters that read them on
// a Debian machine render them without a warning.
#include <gtest/gtest.h>

#include <string>

#include "tests/dist/package_file.h"

namespace jorlu::test {
namespace {

class Manual : public testing::TestWithParam<const char*> {
 protected:
  std::string page() const { return std::string(JORLU_SOURCE_DIR "/dist/man/") + GetParam(); }
};

// Down to style: only what depends on the manuals this machine has (pages
// cross-referenced but not installed, its man database) is let through.
TEST_P(Manual, MandocLintFindsNothing) {
  const RunResult lint =
      shell("mandoc -Tlint -W style '" + page() +
            "' 2>&1 | grep -v -e 'STYLE: referenced manual not found' -e 'outdated mandoc.db'");
  EXPECT_EQ(lint.out, "");
}

TEST_P(Manual, ManRendersWithoutWarnings) {
  const RunResult render =
      shell("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l '" + page() + "' 2>&1 >/dev/null");
  EXPECT_EQ(render.exit_status, 0);
  EXPECT_EQ(render.out, "");
}

INSTANTIATE_TEST_SUITE_P(Pages, Manual, testing::Values("jorlu.1", "jorlu.cfg.5"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace jorlu::test
