/*
 * Drives the reading of jorlu.cfg on an in-memory disk: three header lines, then an area table of
 * line pairs, a tag line and its destination. The tests write the file's bytes, load the header,
 * look up a tag and compare the fields or the failure number. Here 62 is the result when the lines
 * run out too soon, and 53 when the current directory has no jorlu.cfg. The file is found through
 * the current directory, so the same ConfigFile can read two different copies. The last part runs
 * the pair search on a vector of lines, without a disk.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/failure.h"
#include "sys/files/channels.h"
#include "tests/support/failure_of.h"
#include "tests/support/memory_system.h"
#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

using test::crlf_lines;

// A complete header, so that whatever a test appends to it starts the area table.
const std::string kHeader = crlf_lines({"D:\\BBS", "D:\\IN", "Y"});

using test::failure_of;

// The order of the members matters: channels is built on system and config on channels, and C++
// initialises members in the order they are declared.
class Config : public ::testing::Test {
 protected:
  // /d/bbs is D:\BBS on the host side, the directory current at the start, so a bare jorlu.cfg
  // resolves to this file. A second call replaces the contents.
  void write_config(const std::string& bytes) { system.add_file("/d/bbs/jorlu.cfg", bytes); }

  // D: current at \BBS.
  test::MemorySystem system{"D:=/d", "/d/bbs"};
  Channels channels{system};
  ConfigFile config{channels};
};

// The switch comes back upper-cased, the two directories as read. It is on for exactly "Y" after
// that folding, so "YES" and "Y " are off. CR ends a line and LF alone does not, which makes the
// LF case one long line and gives 62. Ctrl-Z ends the input, so a "y" after it is not seen.
TEST_F(Config, Header) {
  struct Case {
    const char* what;
    std::string bytes;
    // A case that fails gives only this number; the expected fields below keep their defaults and
    // are not compared.
    int failure = 0;
    std::string home = "";
    std::string inbound = "";
    std::string orphan_switch = "";
    bool on = false;
  };
  const Case cases[] = {
      {"three lines", kHeader, 0, "D:\\BBS", "D:\\IN", "Y", true},
      {"y", crlf_lines({"h", "i", "y"}), 0, "h", "i", "Y", true},
      {"yes", crlf_lines({"h", "i", "yes"}), 0, "h", "i", "YES", false},
      {"N", crlf_lines({"h", "i", "N"}), 0, "h", "i", "N", false},
      {"Y and a blank", crlf_lines({"h", "i", "Y "}), 0, "h", "i", "Y ", false},
      {"a blank and y", crlf_lines({"h", "i", " y"}), 0, "h", "i", " Y", false},
      {"empty switch", crlf_lines({"h", "i", ""}), 0, "h", "i", "", false},
      {"nothing trimmed", crlf_lines({" D:\\BBS ", "\tD:\\IN", "y"}), 0, " D:\\BBS ", "\tD:\\IN",
       "Y", true},
      {"no line end after the switch", "h\r\ni\r\ny", 0, "h", "i", "Y", true},
      {"CR alone", "h\ri\ry\r", 0, "h", "i", "Y", true},
      {"an area table after it", kHeader + crlf_lines({"FILES", "D:\\FILES"}), 0, "D:\\BBS",
       "D:\\IN", "Y", true},
      {"two lines", crlf_lines({"h", "i"}), 62},
      {"one line", crlf_lines({"h"}), 62},
      {"empty file", "", 62},
      {"LF alone as line end", "D:\\BBS\nD:\\IN\nY\nFILES\nD:\\FILES\n", 62},
      {"Ctrl-Z after two lines",
       crlf_lines({"h", "i"}) + "\x1A"
                                "y\r\n",
       62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_config(c.bytes);
    // A new object for each case, so that no header loaded by an earlier one can make a check
    // pass.
    ConfigFile fresh(channels);
    ASSERT_EQ(failure_of([&] { fresh.load_header(); }), c.failure);
    channels.close_all();  // what the run frame's stop action does after a failure
    if (c.failure) continue;
    EXPECT_EQ(fresh.header().home_directory, c.home);
    EXPECT_EQ(fresh.header().inbound_directory, c.inbound);
    EXPECT_EQ(fresh.header().orphan_switch, c.orphan_switch);
    EXPECT_EQ(orphan_switch_on(fresh.header().orphan_switch), c.on);
  }
}

// Pairs are read in order until a tag matches, ignoring case but not blanks. On a miss the result
// holds the last pair read, with found false. An area line without a destination gives 62, but
// only if the search gets that far: with a lone "C" after the pairs A and B, looking up "A"
// succeeds while "X" fails.
TEST_F(Config, Lookup) {
  struct Case {
    const char* what;
    std::string table;  // what follows the header
    std::string tag;
    int failure = 0;
    bool found = false;
    std::string area_line = "";
    std::string destination = "";
  };
  // Two pairs, so that a match on the first can be told from a match or a miss that ends on the
  // last. Adding one "\r\n" makes an empty area line without a destination; adding two makes a
  // complete pair of empty lines.
  const std::string ab = crlf_lines({"A", "D:\\A", "B", "D:\\B"});
  const Case cases[] = {
      {"no area table", "", "FILES", 62},
      {"case folded", crlf_lines({"Files", "D:\\FILES"}), "FILES", 0, true, "Files", "D:\\FILES"},
      {"case folded, the other way", crlf_lines({"FILES", "D:\\FILES"}), "files", 0, true, "FILES",
       "D:\\FILES"},
      {"a blank after the tag", crlf_lines({"FILES ", "D:\\F", "NODES", "D:\\N"}), "FILES", 0,
       false, "NODES", "D:\\N"},
      {"a blank before the tag", crlf_lines({" FILES", "D:\\F"}), "FILES", 0, false, " FILES",
       "D:\\F"},
      {"duplicate pairs", crlf_lines({"FILES", "D:\\ONE", "FILES", "D:\\TWO"}), "FILES", 0, true,
       "FILES", "D:\\ONE"},
      {"the first pair", ab, "A", 0, true, "A", "D:\\A"},
      {"the pair that ends the file", ab, "B", 0, true, "B", "D:\\B"},
      {"tag not found: the last pair", ab, "C", 0, false, "B", "D:\\B"},
      {"destination kept as read", crlf_lines({"A", " D:\\A "}), "A", 0, true, "A", " D:\\A "},
      {"no destination after the last area line, earlier tag", ab + crlf_lines({"C"}), "A", 0, true,
       "A", "D:\\A"},
      {"no destination after the last area line, its own tag", ab + crlf_lines({"C"}), "C", 62},
      {"no destination after the last area line, other tag", ab + crlf_lines({"C"}), "X", 62},
      {"one empty line at the end, tag there", ab + "\r\n", "B", 0, true, "B", "D:\\B"},
      {"one empty line at the end, tag not there", ab + "\r\n", "X", 62},
      {"two empty lines at the end, empty tag", ab + "\r\n\r\n", "", 0, true, "", ""},
      {"two empty lines at the end, tag not there", ab + "\r\n\r\n", "X", 0, false, "", ""},
      {"Ctrl-Z after the last destination", "A\r\nD:\\A\r\nB\r\nD:\\B\x1A", "X", 0, false, "B",
       "D:\\B"},
      {"Ctrl-Z after the last line end", ab + "\x1A", "X", 0, false, "B", "D:\\B"},
      {"Ctrl-Z ends the table early",
       crlf_lines({"A", "D:\\A"}) + "\x1A" + crlf_lines({"B", "D:\\B"}), "B", 0, false, "A",
       "D:\\A"},
      {"more than eight characters", crlf_lines({"FILESFILE", "D:\\F"}), "FILESFIL", 0, false,
       "FILESFILE", "D:\\F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_config(kHeader + c.table);
    ConfigFile fresh(channels);
    fresh.load_header();
    AreaLookup area;
    // Declared outside the lambda so that the result outlives the call that failure_of wraps.
    ASSERT_EQ(failure_of([&] { area = fresh.look_up_area(c.tag); }), c.failure);
    // Frees the channel numbers for the next case, also when the lookup failed midway.
    channels.close_all();
    if (c.failure) continue;
    EXPECT_EQ(area.found, c.found);
    EXPECT_EQ(area.area_line, c.area_line);
    EXPECT_EQ(area.destination_directory, c.destination);
  }
}

// The header comes from the start directory's copy, every lookup from the
// home directory's copy, whose first three lines are skipped unread.
TEST_F(Config, TwoCopies) {
  // Both copies list FILES, with different destinations, so the destination found tells which copy
  // was read.
  write_config(crlf_lines({"D:\\HOME", "D:\\IN", "N", "FILES", "D:\\START"}));
  system.add_file("/d/home/jorlu.cfg",
                  crlf_lines({"x", "", "whatever", "FILES", "D:\\HOME\\FILES"}));
  config.load_header();
  EXPECT_EQ(config.header().home_directory, "D:\\HOME");
  // This change of directory is what moves the lookup to the other copy; the ConfigFile itself is
  // not told.
  ASSERT_EQ(system.set_current_directory(config.header().home_directory), dos::kOk);
  const AreaLookup area = config.look_up_area("files");
  EXPECT_TRUE(area.found);
  EXPECT_EQ(area.destination_directory, "D:\\HOME\\FILES");
  // The header still holds the "N" of the first copy, though the third line of the second is
  // "whatever".
  EXPECT_EQ(config.header().orphan_switch, "N");

  // No copy in the home directory: every lookup fails.
  system.add_directory("/d/empty");
  ASSERT_EQ(system.set_current_directory("\\empty"), dos::kOk);
  EXPECT_EQ(failure_of([&] { config.look_up_area("FILES"); }), 53);
  // Asked twice because a failed lookup must not change the next one: the number stays 53.
  EXPECT_EQ(failure_of([&] { config.look_up_area("FILES"); }), 53);
}

// Each lookup reads the file afresh, and leaves channels 1 and 3 free.
TEST_F(Config, EveryLookupReadsTheFileAgain) {
  write_config(kHeader + crlf_lines({"FILES", "D:\\OLD"}));
  config.load_header();
  EXPECT_EQ(config.look_up_area("FILES").destination_directory, "D:\\OLD");
  // FILES moves from the first pair to the second and gets a new destination, so a remembered
  // result or position would show.
  write_config(kHeader + crlf_lines({"NODES", "D:\\N", "FILES", "D:\\NEW"}));
  EXPECT_EQ(config.look_up_area("FILES").destination_directory, "D:\\NEW");
  const AreaLookup missing = config.look_up_area("MISSING");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.area_line, "FILES");
  // Opening both numbers is the check: a Failure thrown because one was still in use would fail
  // the test.
  channels.open_channel("jorlu.cfg", 1, Mode::kInput);
  channels.open_channel("jorlu.cfg", 3, Mode::kInput);
}

// The search over lines in hand, as jorlu --check makes it: where a run's
// lookup would read past the end, it says the lines ran out.
TEST(AreaSearch, RunsOutWhereALookupWouldReadPastTheEnd) {
  struct Case {
    std::vector<std::string> table;
    const char* tag;
    // False means the lines ran out before a match or a complete last pair, where a lookup in the
    // file gives 62.
    bool finished;
    bool found;
    std::string area_line;
    // How far the search went: a match on the first pair stops at 2 and leaves the NODES pair
    // unread.
    std::size_t lines_read;
  };
  const Case cases[] = {
      {{"FILES", "D:\\F", "NODES", "D:\\N"}, "files", true, true, "FILES", 2},
      {{"FILES", "D:\\F", "NODES", "D:\\N"}, "OTHER", true, false, "NODES", 4},
      {{}, "FILES", false, false, "", 0},
      // An empty last line: an area line without its destination.
      {{"FILES", "D:\\F", ""}, "FILES", true, true, "FILES", 2},
      {{"FILES", "D:\\F", ""}, "OTHER", false, false, "", 3},
      // Two empty lines form a pair, which the empty tag matches.
      {{"FILES", "D:\\F", "", ""}, "", true, true, "", 4},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    AreaLookup lookup;
    // The two callbacks share next: the first hands out a line or returns false when none is left,
    // the second tells whether the end is reached. For "OTHER" with one empty last line, the first
    // pair does not match and lines remain, so "" is taken as an area line; its destination is
    // missing, and the search returns false with next at 3.
    bool finished = search_area_table({[&](std::string& line) {
                                         if (next == c.table.size()) return false;
                                         line = c.table[next++];
                                         return true;
                                       },
                                       [&] { return next == c.table.size(); }},
                                      c.tag, lookup);
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(lookup.found, c.found);
    EXPECT_EQ(lookup.area_line, c.area_line);
    EXPECT_EQ(next, c.lines_read);
  }
}

// The fixture writes no jorlu.cfg by itself, so without write_config there is none to open.
TEST_F(Config, MissingInTheStartDirectory) {
  EXPECT_EQ(failure_of([&] { config.load_header(); }), 53);
}

}  // namespace
}  // namespace jorlu
