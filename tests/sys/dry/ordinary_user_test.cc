// Run as root, the tests of the dry host against the disk are run again as
// the ordinary user nobody, whom permission bits hold back: both answers to
// every bit are held, whoever runs the suite.
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace jorlu::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

TEST(DryHostAsAnOrdinaryUser, AnswersAsTheDiskDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "an ordinary user runs the other cases already";
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv";
  char self[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  RunOptions options;
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", self,
                  "--gtest_filter=Dry/HostContract*:DryHost.*"};
  options.cwd = "/tmp";
  options.env["TMPDIR"] = "/tmp";
  RunResult r = run_program(kSetpriv, options);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace jorlu::test
