/*
 * Checks how drive letters are tied to host directories and how host paths are led back to drives.
 * The parsing tests turn a DOSDRIVES text into an array of 26 roots indexed by letter, where an
 * empty root means no such drive. The prefix tests go the other way, from a host path to a letter
 * and the offset at which the rest of the path begins. The remaining tests cover a drive's current
 * directory, finding a drive by its letter, and the splitting and joining of path components. Only
 * the working directory test touches the file system, because it needs real symlinks.
 */
#include "sys/dos/drive_table.h"
#include "sys/linux/linux_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

using Roots = std::array<std::string, 26>;

// The drives a DOSDRIVES text gives (letter -> host directory) and how many
// entries it ignores.
struct DrivesCase {
  std::string text;
  std::map<char, std::string> drives;
  int problems = 0;
};

// Keeps only the letters that have a root, so a case lists just the drives it expects and a stray
// extra one still fails the comparison.
std::map<char, std::string> named(const Roots& roots) {
  std::map<char, std::string> out;
  for (int d = 0; d < 26; ++d)
    if (!roots[d].empty()) out[static_cast<char>('A' + d)] = roots[d];
  return out;
}

TEST(ParseDosDrives, EntriesMalformedOnesAndTheDefaultC) {
  // C: is "/" unless a well-formed entry moves it, so "C:=relative" counts as a problem and leaves
  // the default. The first entry for a letter wins, in either case: "D:=/a;d:=/b;x;E:=/e" keeps /a
  // for D:, and its two problems are the repeated d: and the x. Empty entries between semicolons
  // are no problem.
  const DrivesCase cases[] = {
      {"", {{'C', "/"}}},
      {"D:=/srv/bbs;E:=/mnt/cd", {{'C', "/"}, {'D', "/srv/bbs"}, {'E', "/mnt/cd"}}},
      {"d:=/srv/bbs", {{'C', "/"}, {'D', "/srv/bbs"}}},
      {"C:=/home/sysop", {{'C', "/home/sysop"}}},
      {"C:=/", {{'C', "/"}}},
      {";;D:=/srv;", {{'C', "/"}, {'D', "/srv"}}},
      {"D:=/srv//bbs/./", {{'C', "/"}, {'D', "/srv/bbs"}}},
      {"D:=/srv/bbs/", {{'C', "/"}, {'D', "/srv/bbs"}}},
      {"D:=/srv/long directory name", {{'C', "/"}, {'D', "/srv/long directory name"}}},
      // Malformed entries are skipped; the good ones around them stay.
      {"D=/srv;E:=/mnt", {{'C', "/"}, {'E', "/mnt"}}, 1},
      {"DD:=/srv", {{'C', "/"}}, 1},
      {"1:=/srv", {{'C', "/"}}, 1},
      {":=/srv", {{'C', "/"}}, 1},
      {"D:", {{'C', "/"}}, 1},
      {"D:/srv", {{'C', "/"}}, 1},
      {"D:=", {{'C', "/"}}, 1},
      {"D:=srv/bbs", {{'C', "/"}}, 1},
      {"D:=/srv/../etc", {{'C', "/"}}, 1},
      {"C:=relative", {{'C', "/"}}, 1},
      {"garbage", {{'C', "/"}}, 1},
      {"D:=/a;D:=/b", {{'C', "/"}, {'D', "/a"}}, 1},
      {"D:=/a;d:=/b;x;E:=/e", {{'C', "/"}, {'D', "/a"}, {'E', "/e"}}, 2},
  };
  for (const DrivesCase& c : cases) {
    SCOPED_TRACE("DOSDRIVES=" + c.text);
    Roots roots;
    roots['Z' - 'A'] = "/left/over";  // parsing starts from an empty table
    std::vector<std::string> problems;
    parse_dosdrives(c.text, roots, problems);
    EXPECT_EQ(named(roots), c.drives);
    EXPECT_EQ(static_cast<int>(problems.size()), c.problems);
  }
}

TEST(ParseDosDrives, ProblemNamesTheEntry) {
  Roots roots;
  std::vector<std::string> problems;
  parse_dosdrives("D:=/ok;Q:=not/absolute", roots, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"Q:=not/absolute\""), std::string::npos) << problems[0];
}

// Doubled slashes, "." components and a trailing slash vanish, while a relative path or a ".."
// component gives nothing. "/srv/..x" stays, since "..x" is an ordinary name that merely starts
// with two dots.
TEST(NormaliseHostDir, OneFormOrNothing) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/srv/bbs", "/srv/bbs"},
      {"/srv/bbs/", "/srv/bbs"},
      {"/srv//./bbs/.", "/srv/bbs"},
      {"/./", "/"},
      {"", std::nullopt},
      {"srv", std::nullopt},
      {"./srv", std::nullopt},
      {"/srv/..", std::nullopt},
      {"/../srv", std::nullopt},
      {"/srv/..x", "/srv/..x"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(normalise_host_dir(path), expected) << path;
}

// The drive of a host path is the one whose directory is its longest prefix,
// counted in whole components.
TEST(LongestPrefixDrive, WholeComponentsLongestFirst) {
  DriveTable table;
  table.drives['C' - 'A'].root = "/";
  table.drives['D' - 'A'].root = "/srv/bbs";
  table.drives['E' - 'A'].root = "/srv/bbs/in";
  table.drives['F' - 'A'].root = "/srv/bb";
  table.drives['G' - 'A'].root = "/srv/bbs";  // the same directory as D: the lower letter wins
  struct Case {
    std::string path;
    char drive;
    std::string rest;
  };
  // "/srv/bbs/inbound" begins with the text of E:'s root, but "inbound" is not the component "in",
  // so D: takes it. In the same way "/srv/b" is not below F:'s "/srv/bb" and falls to C:.
  const Case cases[] = {
      {"/srv/bbs/in/x", 'E', "x"}, {"/srv/bbs/in", 'E', ""}, {"/srv/bbs/inbound", 'D', "inbound"},
      {"/srv/bbs", 'D', ""},       {"/srv/bbs/", 'D', ""},   {"/srv/bb/x", 'F', "x"},
      {"/srv/b", 'C', "srv/b"},    {"/", 'C', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<PrefixMatch> match = longest_prefix_drive(table, c.path);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->drive, c.drive);
    // The rest is an offset into the path that skips the separating slash. For a path equal to its
    // root it is the path's length, and substr() then gives an empty string; a larger offset would
    // throw.
    EXPECT_EQ(c.path.substr(match->rest), c.rest);
  }
  EXPECT_FALSE(longest_prefix_drive(table, "relative/path"));

  // With C: moved away from the root, a path outside every drive has none.
  table.drives['C' - 'A'].root = "/home/sysop";
  EXPECT_FALSE(longest_prefix_drive(table, "/tmp/x"));
  std::optional<PrefixMatch> home = longest_prefix_drive(table, "/home/sysop/bbs");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->drive, 'C');
}

TEST(LongestPrefixDrive, TheTableAnswersAsItsRoots) {
  DriveTable table;
  table.drives['C' - 'A'].root = "/";
  table.drives['D' - 'A'].root = "/srv/bbs";
  std::optional<PrefixMatch> match = longest_prefix_drive(table, "/srv/bbs/in");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->drive, 'D');
  // "/srv/bbs" has 8 characters and the slash after it is skipped, so the rest starts at 9.
  EXPECT_EQ(match->rest, 9u);
}

// getcwd() gives the working directory with every symlink resolved; a root
// reached through a symlink (the link itself, or one on its way) covers the
// directory it leads to.
TEST(DriveOfWorkingDirectory, RootsCompareByWhereTheyLead) {
  test::TempTree tree;
  tree.mkdir("data/bbs/in/sub");
  ASSERT_EQ(::symlink(tree.at("data/bbs").c_str(), tree.at("srv").c_str()), 0);
  ASSERT_EQ(::symlink("data", tree.at("via").c_str()), 0);
  ASSERT_EQ(::symlink(tree.at("data/bbs/in/sub").c_str(), tree.at("deep").c_str()), 0);
  // Once resolved, the roots of D:, E: and F: nest as data/bbs, data/bbs/in and data/bbs/in/sub,
  // so the longest must win by its resolved form. As written, none of them is a prefix of the
  // directories asked for. G: leads nowhere and must not disturb the others.
  DriveTable table;
  table.drives['C' - 'A'].root = "/";
  table.drives['D' - 'A'].root = tree.at("srv");
  table.drives['E' - 'A'].root = tree.at("via/bbs/in");
  table.drives['F' - 'A'].root = tree.at("deep");
  table.drives['G' - 'A'].root = tree.at("missing");
  struct Case {
    std::string directory;  // below the tree, resolved as getcwd() gives it
    char drive;
    std::string rest;
  };
  const Case cases[] = {
      {"data/bbs", 'D', ""},
      {"data/bbs/in", 'E', ""},
      {"data/bbs/in/sub", 'F', ""},
  };
  // Symlinks resolved as the host resolves them; a path that is not there
  // stays as written.
  LinuxHost host;
  PhysicalPath physical_path = [&host](const std::string& path) {
    HostResult<std::string> real = host.real_path(path);
    return real ? *real : path;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    // The temporary tree may itself lie below a symlink, so the whole path is resolved, as
    // getcwd() would give it.
    std::string physical = std::filesystem::canonical(tree.at(c.directory)).string();
    std::optional<PrefixMatch> match = drive_of_working_directory(table, physical, physical_path);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->drive, c.drive);
    EXPECT_EQ(physical.substr(match->rest), c.rest);
  }
  // This directory lies above the resolved roots of D:, E: and F:, so only C: covers it, and the
  // rest is the path without its leading slash.
  std::string data = std::filesystem::canonical(tree.at("data")).string();
  std::optional<PrefixMatch> outside = drive_of_working_directory(table, data, physical_path);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->drive, 'C');
  EXPECT_EQ(data.substr(outside->rest), data.substr(1));
}

// The current directory is kept as host path and as the system reports it.
TEST(Drive, CurrentDirectoryInBothForms) {
  Drive drive;
  drive.root = "/srv/bbs";
  // The host form keeps the case given, while the DOS form is in capitals, joined by backslashes,
  // with no drive letter or leading backslash. An empty list means the root itself.
  drive.set_current({"In", "sub dir", "x.y"});
  EXPECT_EQ(drive.current_host, "/srv/bbs/In/sub dir/x.y");
  EXPECT_EQ(drive.current_dos, "IN\\SUB DIR\\X.Y");
  drive.set_current({});
  EXPECT_EQ(drive.current_host, "/srv/bbs");
  EXPECT_EQ(drive.current_dos, "");

  // A root of "/" already ends in the separator, so joining must not give "//tmp".
  Drive c;
  c.root = "/";
  c.set_current({"tmp"});
  EXPECT_EQ(c.current_host, "/tmp");
  EXPECT_EQ(c.current_dos, "TMP");
}

TEST(DriveTable, FindsExistingDrivesInEitherCase) {
  DriveTable table;
  table.drives['C' - 'A'].root = "/";
  table.drives['D' - 'A'].root = "/srv/bbs";
  EXPECT_EQ(table.find('d'), &table.drives['D' - 'A']);
  EXPECT_EQ(table.find('D'), &table.drives['D' - 'A']);
  EXPECT_EQ(table.find('E'), nullptr);
  EXPECT_EQ(table.find('1'), nullptr);
  // '@' is the byte just before 'A', so a letter check off by one would index in front of the
  // array.
  EXPECT_EQ(table.find('@'), nullptr);
  EXPECT_EQ(&table.current_drive(), &table.drives['C' - 'A']);
}

TEST(HostComponents, SplitAndAppend) {
  EXPECT_EQ(split_host_components("a//b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_host_components(""), std::vector<std::string>{});
  // Only the first append finds a slash already at the end; the second has to add one.
  std::string host = "/";
  append_host_component(host, "x");
  append_host_component(host, "y z");
  EXPECT_EQ(host, "/x/y z");
}

}  // namespace
}  // namespace jorlu
