/*
 * Runs command lines through /bin/sh and turns what they print into values the dist tests can
 * compare. The package listing, the example run and the check before a real installation build on
 * the same shell and line-splitting helpers. Failed expectations are recorded in the calling test,
 * while the installation check returns its reason as text. The fixture's set-up comes before each
 * package test and skips it when the package file does not exist.
 */
#include "tests/dist/package_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/temp_tree.h"

namespace jorlu::test {

RunResult shell(const std::string& command) {
  RunOptions options;
  // The whole command is one argument, so pipes and redirections work, and callers must quote
  // paths themselves. A pipeline reports its last command's exit status.
  options.args = {"-c", command};
  return run_program("/bin/sh", options);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
  // and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> package_paths() {
  const RunResult listing = shell("dpkg-deb -c '" + kDeb + "' | awk '{print $6}'");
  EXPECT_EQ(listing.exit_status, 0) << listing.err;
  std::set<std::string> paths;
  // "./usr/bin/jorlu" is stored as "usr/bin/jorlu"; the root entry "./" has only two characters
  // and is dropped.
  for (const std::string& line : lines_of(listing.out))
    if (line.rfind("./", 0) == 0 && line.size() > 2) paths.insert(line.substr(2));
  return paths;
}

void expect_example_run(const std::string& jorlu) {
  TempTree tree;
  std::filesystem::copy(JORLU_SOURCE_DIR "/example", tree.path(),
                        std::filesystem::copy_options::recursive);
  RunOptions options;
  options.cwd = tree.at("BBS");
  options.env = {{"COMSPEC", std::nullopt}, {"DOSDRIVES", "D:=" + tree.path()}};
  const RunResult run = run_program(jorlu, options);
  EXPECT_EQ(run.exit_status, 0);
  // On standard error the orphan kept and the summary line of a completed run.
  const std::vector<std::string> lines = lines_of(run.err);
  // Stops here on any other count, since lines[0] and lines[1] are read next; the calling test
  // itself goes on.
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_TRUE(lines[0].starts_with("jorlu: orphan kept: DOOMPAK.ZIP (")) << run.err;
  EXPECT_TRUE(lines[1].starts_with("jorlu: ") &&
              lines[1].find("; completed; inbound ") != std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("Moving to D:\\FILES\\NODELIST\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Jorlu! v1.0 - Done!\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(tree.list("BBS/IN"), std::vector<std::string>{"DOOMPAK.ZIP"});
  EXPECT_EQ(tree.list("FILES/NEWS"),
            (std::vector<std::string>{".keep", "FNEWS413.ZIP", "fnews412.zip"}));
  EXPECT_EQ(tree.list("FILES/NODELIST"), (std::vector<std::string>{".keep", "NODEDIFF.Z23"}));
}

std::string why_this_machine_stays_untouched() {
  const char* ci = std::getenv("CI");
  const char* asked = std::getenv("JORLU_TEST_INSTALL");
  // getenv gives null for an unset variable, so each pointer is tested before a string is made
  // from it.
  if (!(ci && std::string(ci) == "true") && !(asked && std::string(asked) == "1"))
    return "installs on this machine: runs under CI (CI=true) or with JORLU_TEST_INSTALL=1";
  if (geteuid() != 0) return "installing on this machine needs root";
  // The status is grep's: 0 on a match, while a package unknown to dpkg prints nothing to match.
  if (shell("dpkg-query -W -f '${Status}' jorlu 2>/dev/null | grep -q installed").exit_status == 0)
    return "a jorlu package is installed on this machine already: left alone";
  return "";
}

void Package::SetUp() {
  if (!std::filesystem::exists(kDeb))
    GTEST_SKIP() << "no package " << kDeb
                 << ": tools/test.sh makes it (tools/package.sh --out " JORLU_PACKAGE_DIR ")";
}

}  // namespace jorlu::test
