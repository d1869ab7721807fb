#include "sys/dos/case_match.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sys/linux/linux_host.h"
#include "sys/text.h"
#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

using test::TempTree;

// Every spelling of `name` that differs only in the case of a to z.
std::vector<std::string> case_spellings(const std::string& name) {
  std::vector<std::string> out{name};
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = upper_byte(name[i]);
    if (c < 'A' || c > 'Z') continue;
    std::size_t n = out.size();
    for (std::size_t k = 0; k < n; ++k) {
      out[k][i] = c;
      out.push_back(out[k]);
      out.back()[i] = static_cast<char>(c + 32);
    }
  }
  return out;
}

// The first listed name, in byte order, that matches case-blind.
std::optional<std::string> expected_match(const TempTree& tree, const std::string& name) {
  for (const std::string& entry : tree.list())
    if (equal_ignoring_case(entry, name)) return entry;
  return std::nullopt;
}

TEST(CaseMatch, LookingUpTheSpellingsAnswersAsReadingTheDirectory) {
  // Letters mixed with digits, signs and bytes that have no case, so that the
  // spellings differ in letters at scattered positions.
  const std::vector<std::string> names = {"ab1.c", "jotemp.bat", "F0a-b.Z%", "x\xe9Y.q", "7_2.$$$"};
  // Entries of other lengths and other bytes that a careless match would take.
  const std::vector<std::string> decoys = {"ab1.cc",  "ab1.",     "jotemp.ba", "JOTEMP.BATS",
                                           "F0a-b.Z", "x\xc9Y.q", "7_2.$$"};
  std::mt19937 random(11);
  TempTree tree;
  for (const std::string& decoy : decoys) tree.write(decoy, "");
  LinuxHost host;
  const std::string directory = tree.path();

  auto check_all = [&](const char* round) {
    for (const std::string& name : names) {
      // The answer is the same for every spelling asked for; three suffice.
      std::vector<std::string> spellings = case_spellings(name);
      for (const std::string& asked :
           {spellings.front(), spellings.back(), spellings[random() % spellings.size()]}) {
        std::optional<std::string> expected = expected_match(tree, asked);
        bool unsure = true;
        EXPECT_EQ(probe_for_case_match(host, directory, asked, unsure), expected)
            << round << ' ' << asked;
        EXPECT_FALSE(unsure);
        EXPECT_EQ(scan_for_case_match(host, directory, asked), expected) << round << ' ' << asked;
        EXPECT_EQ(first_case_match(host, directory, *host.stat(directory), asked), expected)
            << round << ' ' << asked;
      }
    }
  };
  auto remove_spellings = [&] {
    for (const std::string& name : names)
      for (const std::string& spelling : case_spellings(name)) ::unlink(tree.at(spelling).c_str());
  };

  check_all("none");
  // Every spelling of every name.
  for (const std::string& name : names)
    for (const std::string& spelling : case_spellings(name)) tree.write(spelling, "");
  check_all("all");
  remove_spellings();
  // Random subsets, a directory and a dangling link among them; then the same
  // in a directory large enough for the look-ups to be the cheaper way.
  for (int round = 0; round < 8; ++round) {
    if (round == 4)
      for (int i = 0; i < 4000; ++i) tree.write("D" + std::to_string(i) + ".ZIP", "");
    for (const std::string& name : names) {
      std::vector<std::string> spellings = case_spellings(name);
      std::shuffle(spellings.begin(), spellings.end(), random);
      spellings.resize(random() % 4 == 0 ? 1 : random() % spellings.size());
      for (std::size_t i = 0; i < spellings.size(); ++i) {
        if (i == 1)
          tree.mkdir(spellings[i]);
        else if (i == 2)
          ASSERT_EQ(::symlink("nowhere", tree.at(spellings[i]).c_str()), 0);
        else
          tree.write(spellings[i], "");
      }
    }
    check_all(round < 4 ? "subset" : "subset in a large directory");
    for (const std::string& name : names)
      for (const std::string& spelling : case_spellings(name)) ::rmdir(tree.at(spelling).c_str());
    remove_spellings();
  }
}

}  // namespace
}  // namespace jorlu
