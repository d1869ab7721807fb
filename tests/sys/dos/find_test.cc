/*
 * These tests try the rules of a directory search one at a time, on literal values and without any
 * files: which names count as 8.3 names, which names a pattern fits, and which entries the search
 * attributes let through. Each rule has a table or short list of inputs with the expected answer,
 * so a new edge case is usually one more row.
 */
#include "sys/dos/find.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/dos/system.h"

namespace jorlu {
namespace {

TEST(ValidName, TheNamesASearchCanSee) {
  // The NUL case passes its length, 3, because a string built from the bare literal would end at
  // the NUL and become the valid name "A".
  const std::pair<std::string, bool> cases[] = {
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGH.TXT", true},
      {"jorlu.cfg", true},  // case does not change the answer
      {"A.B", true},
      {"A-B_C~1.$$$", true},
      {"%PATH%.!#", true},
      {"\x80\xff.\xe9", true},
      {"A\x7f", true},
      {"", false},
      {".", false},
      {"..", false},
      {".PROFILE", false},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.TXT", false},
      {"A.TEXT", false},
      {"A.", false},
      {"A.B.C", false},
      {"A..B", false},
      {"A B", false},
      {"A\tB", false},
      {std::string("A\0B", 3), false},
      {"A\x1f", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_83_name(name), valid) << name;
  // Each character is tried inside the base and as the whole extension; both names are otherwise
  // short enough to pass, so only that character can cause the refusal.
  for (char c : std::string("\"*+,/:;<=>?[\\]|")) {
    EXPECT_FALSE(is_valid_83_name(std::string("A") + c + "B")) << c;
    EXPECT_FALSE(is_valid_83_name(std::string("A.") + c)) << c;
  }
}

// The results are those of comparing blank-padded fields of eight and three, with '*' filling the
// rest of its field with '?'. So "*.Z?P" misses "A.ZP": its P falls on the blank in third place.
TEST(Wildcard, PatternsAgainstNames) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "A", true},
      {"*.*", "ABCDEFGH.TXT", true},
      {"*", "GAME1", true},
      {"*", "GAME1.ZIP", false},  // the extension stays blank
      {"*.", "GAME1", true},
      {"*.", "GAME1.ZIP", false},
      {"*.TIC", "X.TIC", true},
      {"*.tic", "x.TiC", true},
      {"*.TIC", "X.TI", false},
      {"*.TIC", "X.ZIP", false},
      {"?.TIC", "A.TIC", true},
      {"?.TIC", "AB.TIC", false},
      {"A?.TIC", "A.TIC", true},  // '?' matches the padding too
      {"FILE?.*", "FILE1.ZIP", true},
      {"FILE?.*", "FILE.ZIP", true},
      {"FILE?.*", "FILE12.ZIP", false},
      {"A*B.TXT", "AXYZ.TXT", true},  // what follows '*' in its field is dropped
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},
      {"X.TEXT", "X.TEX", true},
      {"*.Z?P", "A.ZIP", true},
      {"*.Z?P", "A.ZP", false},
      {"*.Z?P", "A.ZIX", false},
      {"GAME1.ZIP", "GAME1.ZIP", true},
      {"GAME1.ZIP", "game1.zip", true},
      {"GAME1.ZIP", "GAME11.ZIP", false},
      {"????????.???", "ABCDEFGH.TXT", true},
      {"????????.???", "A", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardPattern(c.pattern).matches(c.name), c.matches)
        << c.pattern << " ~ " << c.name;
}

TEST(Wildcard, OnlyTheLastComponentCounts) {
  EXPECT_TRUE(has_wildcard("*.TIC"));
  EXPECT_TRUE(has_wildcard("A?"));
  EXPECT_FALSE(has_wildcard("JOTEMP.BAT"));
  EXPECT_FALSE(has_wildcard(""));
}

// Hidden, system and directory bits on an entry must each be in the search, while read-only and
// archive never block. A hidden directory under kDirectory alone still has kHidden unasked for, so
// it is refused.
TEST(SearchAttributes, HiddenSystemAndDirectoriesOnlyWhenAskedFor) {
  using namespace attr;
  struct Case {
    std::uint8_t entry;
    std::uint8_t search;
    bool found;
  };
  const Case cases[] = {
      {0, 0, true},
      {kReadOnly, 0, true},
      {kArchive, 0, true},
      {kReadOnly | kArchive, kDirectory, true},
      {kHidden, 0, false},
      {kHidden, kHidden, true},
      {kSystem, 0, false},
      {kSystem, kSystem, true},
      {kDirectory, 0, false},
      {kDirectory, kDirectory, true},
      {kDirectory | kHidden, kDirectory, false},
      {kDirectory | kHidden, kDirectory | kHidden, true},
      {kHidden, kReadOnly, false},
  };
  // The casts make a failure print numbers, since a uint8_t would be streamed as a character.
  for (const Case& c : cases)
    EXPECT_EQ(attributes_admit(c.entry, c.search), c.found)
        << int(c.entry) << " for " << int(c.search);
}

}  // namespace
}  // namespace jorlu
