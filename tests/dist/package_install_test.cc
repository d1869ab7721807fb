// The package installed and purged by dpkg: always into a private root of
// its own, and into this machine itself (with its autopkgtest) only where
// that is allowed: under CI, or when asked for with JORLU_TEST_INSTALL=1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dist/package_file.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

// The package has no maintainer scripts and depends on nothing, so dpkg can
// install it into an empty database of its own, as any user.
TEST_F(Package, InstallsIntoAPrivateRootRunsAndPurgesLeavingNothing) {
  TempTree root;
  root.mkdir("var/lib/dpkg/updates");
  root.mkdir("var/lib/dpkg/info");
  root.write("var/lib/dpkg/status", "");
  const std::string dpkg = std::string("dpkg") + (geteuid() != 0 ? " --force-not-root" : "") +
                           " --root='" + root.path() + "' --log='" + root.at("dpkg.log") + "'";

  const RunResult install = shell(dpkg + " -i '" + kDeb + "' 2>&1");
  ASSERT_EQ(install.exit_status, 0) << install.out;
  EXPECT_EQ(root.list("usr/bin"), std::vector<std::string>{"jorlu"});
  expect_example_run(root.at("usr/bin/jorlu"));

  const RunResult purge = shell(dpkg + " --purge jorlu 2>&1");
  ASSERT_EQ(purge.exit_status, 0) << purge.out;
  EXPECT_EQ(root.list(), (std::vector<std::string>{"dpkg.log", "var"}));
  EXPECT_EQ(root.list("var/lib"), std::vector<std::string>{"dpkg"});
  EXPECT_NE(shell(dpkg + " -s jorlu >/dev/null 2>&1").exit_status, 0);
}

// The real installation: the units as systemd finds them, the manual as man
// finds it, and a purge that leaves nothing behind.
TEST_F(Package, InstallsRunsAndPurgesLeavingNothing) {
  if (const std::string why = why_this_machine_stays_untouched(); !why.empty()) GTEST_SKIP() << why;

  const RunResult install = shell("dpkg -i '" + kDeb + "'");
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  expect_example_run("/usr/bin/jorlu");
  // The units load, for an instance, as systemd finds them installed.
  const RunResult verify =
      shell("systemd-analyze verify --man=no jorlu@srv-bbs.path jorlu@srv-bbs.service 2>&1");
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
  EXPECT_EQ(verify.out, "");
  const RunResult manual = shell("MANWIDTH=80 man --warnings jorlu 2>&1 >/dev/null");
  EXPECT_EQ(manual.out, "");

  const RunResult purge = shell("dpkg --purge jorlu");
  ASSERT_EQ(purge.exit_status, 0) << purge.out << purge.err;
  // The package's files and its own directories are gone; the shared ones
  // (/usr/share/man/man1, ...) are not its to take.
  for (const std::string& path : package_paths())
    if (path.back() != '/' || path.find("jorlu") != std::string::npos) {
      std::error_code error;
      EXPECT_FALSE(std::filesystem::exists("/" + path, error)) << "left behind: /" << path;
    }
  EXPECT_NE(shell("dpkg-query -W jorlu >/dev/null 2>&1").exit_status, 0);
}

// debian/tests (the installed jorlu on the installed example tree) under
// autopkgtest's null runner, which installs the package here; purged after.
TEST_F(Package, AutopkgtestPassesWithTheNullRunner) {
  if (const std::string why = why_this_machine_stays_untouched(); !why.empty()) GTEST_SKIP() << why;

  const RunResult run =
      shell("autopkgtest '" + kDeb + "' '" JORLU_PACKAGE_DIR "/src' -- null 2>&1");
  const RunResult purge = shell("dpkg --purge jorlu 2>&1");
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("example              PASS"), std::string::npos) << run.out;
  EXPECT_EQ(purge.exit_status, 0) << purge.out;
}

}  // namespace
}  // namespace jorlu::test
