// The Debian package that tools/package.sh made: what lintian says of it,
// what it holds, and the installed jorlu at work, unpacked into a scratch
// root and, where this machine allows, really installed and purged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

const std::string kDeb = std::string(JORLU_PACKAGE_DIR) + "/jorlu_1.0-1_amd64.deb";

RunResult shell(const std::string& command) {
  RunOptions options;
  options.args = {"-c", command};
  return run_program("/bin/sh", options);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The paths the package holds, as "usr/bin/jorlu" (directories end in '/').
std::set<std::string> package_paths() {
  const RunResult listing = shell("dpkg-deb -c '" + kDeb + "' | awk '{print $6}'");
  EXPECT_EQ(listing.exit_status, 0) << listing.err;
  std::set<std::string> paths;
  for (const std::string& line : lines_of(listing.out))
    if (line.rfind("./", 0) == 0 && line.size() > 2) paths.insert(line.substr(2));
  return paths;
}

// The example tree in a scratch directory, run the way a sysop brings a DOS
// setup over (drive D: mapped onto it), with no COMSPEC in the environment:
// the executable has to find its interpreter itself.
void expect_example_run(const std::string& jorlu) {
  TempTree tree;
  std::filesystem::copy(JORLU_SOURCE_DIR "/example", tree.path(),
                        std::filesystem::copy_options::recursive);
  RunOptions options;
  options.cwd = tree.at("BBS");
  options.env = {{"COMSPEC", std::nullopt}, {"DOSDRIVES", "D:=" + tree.path()}};
  const RunResult run = run_program(jorlu, options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Moving to D:\\FILES\\NODELIST\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Jorlu! v1.0 - Done!\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(tree.list("BBS/IN"), std::vector<std::string>{"DOOMPAK.ZIP"});
  EXPECT_EQ(tree.list("FILES/NEWS"),
            (std::vector<std::string>{".keep", "FNEWS413.ZIP", "fnews412.zip"}));
  EXPECT_EQ(tree.list("FILES/NODELIST"), (std::vector<std::string>{".keep", "NODEDIFF.Z23"}));
}

// lintian finds no error; the warnings left are the known ones: the example
// tree's announced files are stand-ins with archive names, not archives, and
// a first package closes no bug report.
TEST(Package, LintianReportsNoErrorAndOnlyTheKnownWarnings) {
  const RunResult lint = shell("lintian --fail-on error '" + kDeb + "'");
  EXPECT_EQ(lint.exit_status, 0) << lint.out << lint.err;
  for (const std::string& line : lines_of(lint.out)) {
    const bool known = line.rfind("W: jorlu: broken-zip [usr/share/doc/jorlu/examples/", 0) == 0 ||
                       line.rfind("W: jorlu: initial-upload-closes-no-bugs ", 0) == 0;
    EXPECT_TRUE(known) << line;
  }
}

TEST(Package, HoldsTheLayout) {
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
TEST(Package, RunsNothingOnInstallationAndHasNoConffiles) {
  TempTree control;
  const RunResult extract = shell("dpkg-deb -e '" + kDeb + "' '" + control.at("DEBIAN") + "'");
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  EXPECT_EQ(control.list("DEBIAN"), (std::vector<std::string>{"control", "md5sums"}));
}

TEST(Package, CopyrightIsMachineReadableAndNamesTheLicence) {
  TempTree root;
  ASSERT_EQ(shell("dpkg-deb -x '" + kDeb + "' '" + root.path() + "'").exit_status, 0);
  const std::string copyright = root.read("usr/share/doc/jorlu/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  EXPECT_NE(copyright.find("Copyright: 2026 The Jorlu developers\nLicense: Expat\n"),
            std::string::npos);
}

TEST(Package, UnpackedJorluFindsItsInterpreterAndRunsTheExample) {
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
TEST(Package, CmakeInstallGivesTheSameLayoutAndItsJorluFindsItsInterpreter) {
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

// A real installation and purge, where this machine lets the test do it.
TEST(Package, InstallsRunsAndPurgesLeavingNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "dpkg -i needs root";
  if (shell("dpkg-query -W -f '${Status}' jorlu 2>/dev/null | grep -q installed").exit_status == 0)
    GTEST_SKIP() << "a jorlu package is installed on this machine already: left alone";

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

}  // namespace
}  // namespace jorlu::test
