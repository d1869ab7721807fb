// The Debian package that tools/package.sh made: what lintian says of it,
// what it holds, and its jorlu at work, unpacked or installed by cmake.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/dist/package_file.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

// lintian, pedantic, finds nothing but what a first upload always carries: no
// bug report closed. Overrides (debian/jorlu.lintian-overrides) say why.
TEST_F(Package, LintianReportsNoErrorAndOnlyTheKnownWarnings) {
  const RunResult lint = shell("lintian --pedantic --fail-on error,warning '" + kDeb + "' 2>&1");
  for (const std::string& line : lines_of(lint.out)) {
    if (line.empty() || line.starts_with("N:") || line.ends_with("not recommended!")) continue;
    EXPECT_EQ(line.rfind("W: jorlu: initial-upload-closes-no-bugs ", 0), 0u) << line;
  }
}

TEST_F(Package, HoldsTheLayout) {
  const std::set<std::string> paths = package_paths();
  for (const char* path : {
           "usr/bin/jorlu",
           "usr/libexec/jorlu/command.com",
           "usr/share/man/man1/jorlu.1.gz",
           "usr/share/man/man5/jorlu.cfg.5.gz",
           "usr/share/doc/jorlu/copyright",
           "usr/share/doc/jorlu/changelog.gz",
           "usr/share/doc/jorlu/changelog.Debian.gz",
           "usr/share/doc/jorlu/examples/BBS/jorlu.cfg",
           "usr/share/doc/jorlu/examples/BBS/IN/NODEDIFF.TIC",
           "usr/share/doc/jorlu/examples/FILES/NEWS/.keep",
           "usr/share/doc/jorlu/README.node.gz",
           "usr/lib/systemd/system/jorlu@.service",
           "usr/lib/systemd/system/jorlu-pace@.service",
           "usr/lib/systemd/system/jorlu@.path",
       })
    EXPECT_TRUE(paths.count(path)) << path;
  // Every file of the mailer recipe, the cron line and the log rotation is
  // among the examples.
  for (const std::string folder : {"binkd", "cron", "logrotate"}) {
    const std::filesystem::path top = JORLU_SOURCE_DIR "/dist/" + folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), top).string();
      EXPECT_TRUE(paths.count("usr/share/doc/jorlu/examples/" + folder + "/" + name)) << name;
    }
  }

  for (const std::string& path : paths) {
    if (path.rfind("usr/bin/", 0) == 0 && path != "usr/bin/") {
      EXPECT_EQ(path, "usr/bin/jorlu");
    }
    // Only /usr: no configuration file the package would leave behind, no
    // state directory.
    EXPECT_EQ(path.rfind("usr/", 0), 0u) << path;
  }
}

// Nothing runs on installation or removal: the units are not enabled or
// started, and there are no conffiles to keep.
TEST_F(Package, RunsNothingOnInstallationAndHasNoConffiles) {
  TempTree control;
  const RunResult extract = shell("dpkg-deb -e '" + kDeb + "' '" + control.at("DEBIAN") + "'");
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  EXPECT_EQ(control.list("DEBIAN"), (std::vector<std::string>{"control", "md5sums"}));
}

TEST_F(Package, CopyrightIsMachineReadableAndNamesTheLicence) {
  TempTree root;
  ASSERT_EQ(shell("dpkg-deb -x '" + kDeb + "' '" + root.path() + "'").exit_status, 0);
  const std::string copyright = root.read("usr/share/doc/jorlu/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  EXPECT_NE(copyright.find("Copyright: 2026 The Jorlu developers\nLicense: Expat\n"),
            std::string::npos);
}

TEST_F(Package, UnpackedJorluFindsItsInterpreterAndRunsTheExample) {
  TempTree root;
  ASSERT_EQ(shell("dpkg-deb -x '" + kDeb + "' '" + root.path() + "'").exit_status, 0);
  // Nothing beside the executable: the interpreter can only be found in
  // ../libexec/jorlu.
  EXPECT_EQ(root.list("usr/bin"), std::vector<std::string>{"jorlu"});
  expect_example_run(root.at("usr/bin/jorlu"));
}

// cmake --install under another prefix gives the package's layout: the same
// files, with the manual and the documents uncompressed and no Debian
// changelog.
TEST_F(Package, CmakeInstallGivesTheSameLayoutAndItsJorluFindsItsInterpreter) {
  TempTree prefix;
  const RunResult install =
      shell("cmake --install '" JORLU_BUILD_DIR "' --prefix '" + prefix.path() + "' >/dev/null");
  ASSERT_EQ(install.exit_status, 0) << install.err;

  std::set<std::string> packaged;
  for (std::string path : package_paths()) {
    if (path.back() == '/' || path == "usr/share/doc/jorlu/changelog.Debian.gz" ||
        path.rfind("usr/share/lintian/", 0) == 0)
      continue;
    if (path.ends_with(".gz")) path.resize(path.size() - 3);
    packaged.insert(path.substr(4));
  }
  std::set<std::string> installed;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix.path()))
    if (!entry.is_directory())
      installed.insert(std::filesystem::relative(entry.path(), prefix.path()).string());
  EXPECT_EQ(installed, packaged);

  expect_example_run(prefix.at("bin/jorlu"));
}

}  // namespace
}  // namespace jorlu::test
