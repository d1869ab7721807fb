/*
 * Checks how bytes in a file become lines and how misuse of a channel fails. The first test walks
 * a table: each case writes its bytes to a file, opens it on channel 1, reads it back through
 * at_end and read_line, and closes the channel before the next case opens it again. The other
 * tests use channels that are not open, out of range or open for output, and a file that stays
 * open while the current directory moves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/text.h"
#include "tests/sys/files/channel_test_support.h"

namespace jorlu {
namespace {

using test::failure_of;

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
  int failure = 0;  // raised by the read after the last line; 0: 62 past the end
};

// Takes the length from the literal itself, so bytes after an embedded NUL are kept; building the
// string from the pointer alone would turn "A\r\0\nB" into just "A\r".
std::string operator""_b(const char* text, std::size_t size) {
  return std::string(text, size);
}

class ReadLine : public test::ChannelsInMemory {};

// Each file is read with at_end asked twice before every line (it consumes
// nothing), then one read more must fail.
TEST_F(ReadLine, LineRules) {
  // With 511 bytes in front, the first line end byte is byte 512 and the second is byte 513, so
  // the pair straddles a 512-byte boundary.
  std::string block_minus_one(511, 'a');
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"CR LF, no line end at the end", "A\r\nB", {"A", "B"}},
      {"CR alone", "A\rB\r", {"A", "B"}},
      {"an empty line", "A\r\n\r\n", {"A", ""}},
      {"LF alone does not end a line", "A\nB\n", {"A\nB\n"}},
      {"CR after an LF stays in the line", "A\n\rB\r", {"A\n\rB"}},
      {"NUL between LF and CR keeps them paired", "A\n\0\rB\r"_b, {"A\n\rB"}},
      {"NUL dropped, blanks and tabs kept", " \tA\0B\t \r\n"_b, {" \tAB\t "}},
      {"only a NUL", "\0"_b, {""}},
      {"NUL after the ending CR is no LF", "A\r\0\nB"_b, {"A", "\nB"}},
      {"CR CR LF", "A\r\r\n", {"A", ""}},
      {"Ctrl-Z ends the data for good",
       "A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"Ctrl-Z inside a line",
       "AB\x1A"
       "CD\r\n",
       {"AB"}},
      {"Ctrl-Z first",
       "\x1A"
       "A\r\n",
       {}},
      {"600 characters", std::string(600, 'x') + "\r\n", {std::string(600, 'x')}},
      {"CR LF across two blocks", block_minus_one + "\r\nB", {block_minus_one, "B"}},
      {"LF CR across two blocks", block_minus_one + "\n\rB\r", {block_minus_one + "\n\rB"}},
      {"the text limit",
       std::string(kTextLimit, 'y') + "\r\nZ",
       {std::string(kTextLimit, 'y'), "Z"}},
      {"beyond the text limit", "A\r\n" + std::string(40000, 'z') + "\r\n", {"A"}, 5},
      {"one byte beyond the text limit", std::string(kTextLimit + 1, 'y') + "\r\n", {}, 5},
      {"40,000 bytes without a line end", std::string(40000, 'z'), {}, 5},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("case.txt", c.bytes);
    channels.open_channel("case.txt", 1, Mode::kInput);
    std::vector<std::string> lines;
    // The bound on the line count ends the loop in the failing cases, where data is still left:
    // the read that fails has to happen below, inside failure_of, not here.
    while (!channels.at_end(1) && !channels.at_end(1) && lines.size() < c.lines.size())
      lines.push_back(channels.read_line(1));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(failure_of([&] { channels.read_line(1); }), c.failure ? c.failure : 62);
    if (!c.failure) {
      EXPECT_TRUE(channels.at_end(1));
    }
    channels.close_channel(1);
  }
}

TEST_F(ReadLine, SelectsAnOpenInputChannel) {
  write_file("a.txt", "A\r\n");
  channels.open_channel("out.txt", 2, Mode::kOutput);
  EXPECT_EQ(failure_of([&] { channels.read_line(0); }), 52);
  EXPECT_EQ(failure_of([&] { channels.read_line(256); }), 52);
  EXPECT_EQ(failure_of([&] { channels.read_line(1); }), 52);
  EXPECT_EQ(failure_of([&] { channels.at_end(1); }), 52);
  // The two calls differ on an output channel: reading reports 62, as at the end of a file, while
  // at_end reports 54.
  EXPECT_EQ(failure_of([&] { channels.read_line(2); }), 62);
  EXPECT_EQ(failure_of([&] { channels.at_end(2); }), 54);
}

// An open channel keeps its file when the current directory changes.
TEST_F(ReadLine, OpenChannelKeepsItsFileAcrossChangesOfDirectory) {
  write_file("jorlu.cfg", "one\r\ntwo\r\n");
  system.add_file("/d/in/jorlu.cfg", "other\r\n");
  channels.open_channel("jorlu.cfg", 1, Mode::kInput);
  EXPECT_EQ(channels.read_line(1), "one");
  ASSERT_EQ(system.set_current_directory("\\in"), dos::kOk);
  EXPECT_EQ(channels.read_line(1), "two");
  // The same name now finds the file below \in, while channel 1 is still open on the first one.
  channels.open_channel("jorlu.cfg", 3, Mode::kInput);
  EXPECT_EQ(channels.read_line(3), "other");
}

}  // namespace
}  // namespace jorlu
