#include <gtest/gtest.h>

#include <string>

#include "sys/console/print_item.h"
#include "sys/files/channel_writer.h"
#include "tests/sys/files/channel_test_support.h"

namespace jorlu {
namespace {

using test::failure_of;

class OpenChannel : public test::ChannelsInMemory {};
class WriteLine : public test::ChannelsInMemory {};

TEST_F(OpenChannel, ChecksInOrder) {
  write_file("a.txt", "A\r\n");
  channels.open_channel("a.txt", 1, Mode::kInput);
  EXPECT_EQ(failure_of([&] { channels.open_channel("", 0, Mode::kInput); }), 52);
  EXPECT_EQ(failure_of([&] { channels.open_channel("a+b", 0, Mode::kInput); }), 64);
  EXPECT_EQ(failure_of([&] { channels.open_channel("*.txt", 1, Mode::kInput); }), 64);
  EXPECT_EQ(failure_of([&] { channels.open_channel("a.txt", 0, Mode::kInput); }), 52);
  EXPECT_EQ(failure_of([&] { channels.open_channel("a.txt", 256, Mode::kInput); }), 52);
  EXPECT_EQ(failure_of([&] { channels.open_channel("b.txt", 1, Mode::kInput); }), 55);
  EXPECT_EQ(failure_of([&] { channels.open_channel("missing", 2, Mode::kInput); }), 53);
  EXPECT_EQ(failure_of([&] { channels.open_channel("nodir\\a.txt", 2, Mode::kInput); }), 76);
  EXPECT_EQ(failure_of([&] { channels.open_channel("nodir\\a.txt", 2, Mode::kOutput); }), 76);
  EXPECT_EQ(failure_of([&] { channels.open_channel("Q:a.txt", 2, Mode::kInput); }), 68);
  // None of the refusals took a channel.
  channels.open_channel("a.txt", 255, Mode::kInput);
  EXPECT_EQ(channels.read_line(255), "A");
}

TEST_F(OpenChannel, SameFileTwice) {
  write_file("jotemp", "A\r\nB\r\n");
  channels.open_channel("jotemp", 1, Mode::kInput);
  channels.open_channel("JOTEMP", 2, Mode::kInput);  // input never checks
  EXPECT_EQ(channels.read_line(1), "A");
  EXPECT_EQ(channels.read_line(2), "A");
  EXPECT_EQ(channels.read_line(1), "B");
  // Output: the same resolved name on any channel, in either mode, is refused.
  EXPECT_EQ(failure_of([&] { channels.open_channel(".\\Jotemp", 3, Mode::kOutput); }), 55);
  channels.close_channel(1);
  channels.close_channel(2);
  channels.open_channel("jotemp", 3, Mode::kOutput);
  EXPECT_EQ(failure_of([&] { channels.open_channel("..\\bbs\\jotemp", 4, Mode::kOutput); }), 55);
  EXPECT_TRUE(channels.holds("D:\\BBS\\JOTEMP"));
  channels.close_channel(3);
  EXPECT_FALSE(channels.holds("D:\\BBS\\JOTEMP"));
  channels.close_channel(3);  // closed: nothing happens
  channels.close_channel(0);
  channels.close_channel(300);
}

TEST_F(OpenChannel, OutputCreatesWithTheCallersSpellingAndEmptiesOnClose) {
  channels.open_channel("jotemp.bat", 4, Mode::kOutput);
  channels.close_channel(4);
  EXPECT_EQ(bbs(), std::vector<std::string>{"jotemp.bat"});
  EXPECT_EQ(file("jotemp.bat"), "");

  // An existing file keeps its content until the first write, or the close.
  write_file("old.txt", std::string(1000, 'o'));
  channels.open_channel("OLD.TXT", 4, Mode::kOutput);
  EXPECT_EQ(file("old.txt").size(), 1000u);
  channels.close_channel(4);
  EXPECT_EQ(file("old.txt"), "");
  EXPECT_EQ(bbs(), (std::vector<std::string>{"jotemp.bat", "old.txt"}));
}

TEST_F(WriteLine, ReplacesAnExistingFile) {
  write_file("jotemp.bat", std::string(1000, 'x'));
  channels.open_channel("jotemp.bat", 4, Mode::kOutput);
  channels.write_line(4, {"@echo off"});
  channels.close_channel(4);
  EXPECT_EQ(file("jotemp.bat"), "@echo off\r\n");
}

TEST_F(WriteLine, ItemsBackToBack) {
  channels.open_channel("jotemp.bat", 4, Mode::kOutput);
  channels.write_line(4, {"copy ", "D:\\IN", "\\", "X.ZIP"});
  channels.write_line(4, {"", "a", ""});
  channels.write_line(4, {""});
  channels.close_channel(4);
  EXPECT_EQ(file("jotemp.bat"), "copy D:\\IN\\X.ZIP\r\na\r\n\r\n");
}

// Whole blocks of 512 bytes go to the disk, the first one after the old
// content was cut away; the rest waits for the close.
TEST_F(WriteLine, BlocksOf512) {
  write_file("out.txt", std::string(2000, 'o'));
  channels.open_channel("out.txt", 4, Mode::kOutput);
  channels.write_line(4, {std::string(510, 'a')});  // exactly 512 bytes: nothing written
  EXPECT_EQ(file("out.txt").size(), 2000u);
  channels.write_line(4, {std::string(100, 'b')});  // the 513th byte sends the first block
  EXPECT_EQ(file("out.txt"), std::string(510, 'a') + "\r\n");
  channels.write_line(4, {std::string(600, 'c')});  // fills the second block and sends it
  EXPECT_EQ(file("out.txt"), std::string(510, 'a') + "\r\n" + std::string(100, 'b') + "\r\n" +
                                 std::string(410, 'c'));
  channels.close_all();
  EXPECT_EQ(file("out.txt"), std::string(510, 'a') + "\r\n" + std::string(100, 'b') + "\r\n" +
                                 std::string(600, 'c') + "\r\n");
}

TEST_F(WriteLine, SelectsAnOpenOutputChannel) {
  write_file("a.txt", "A\r\n");
  channels.open_channel("a.txt", 1, Mode::kInput);
  EXPECT_EQ(failure_of([&] { channels.write_line(0, {"x"}); }), 52);
  EXPECT_EQ(failure_of([&] { channels.write_line(256, {"x"}); }), 52);
  EXPECT_EQ(failure_of([&] { channels.write_line(2, {"x"}); }), 52);
  EXPECT_EQ(failure_of([&] { channels.write_line(1, {"x"}); }), 54);
  EXPECT_EQ(file("a.txt"), "A\r\n");
}

// close_all is the stop action: every channel goes, buffered output reaches
// the disk, and the channels can be opened again.
TEST_F(WriteLine, CloseAllWritesOutAndFreesEveryChannel) {
  write_file("a.txt", "A\r\n");
  channels.open_channel("a.txt", 1, Mode::kInput);
  channels.open_channel("b.txt", 2, Mode::kOutput);
  channels.open_channel("c.txt", 255, Mode::kOutput);
  channels.write_line(2, {"bee"});
  channels.write_line(255, {"sea"});
  channels.close_all();
  EXPECT_EQ(file("b.txt"), "bee\r\n");
  EXPECT_EQ(file("c.txt"), "sea\r\n");
  channels.open_channel("b.txt", 1, Mode::kInput);
  channels.open_channel("c.txt", 2, Mode::kOutput);
}

// As a print destination a channel has no width: zones always take blanks,
// the column counts bytes from 0x20 up since the last CR.
TEST(ChannelDestination, ColumnAndZones) {
  test::MemorySystem system;
  Handle handle = -1;
  ASSERT_EQ(system.create_file("zones.txt", handle), dos::kOk);
  {
    ChannelWriter writer(system, handle, false);
    EXPECT_EQ(writer.width(), 0);
    print_item(writer, "ab\tc", Separator::kNextZone);  // the tab does not count
    EXPECT_EQ(writer.current_column(), 14);
    print_item(writer, std::string(100, 'x'), Separator::kNextZone);
    EXPECT_EQ(writer.current_column(), 126);
    print_item(writer, "x\ry", Separator::kNone);
    EXPECT_EQ(writer.current_column(), 1);
    print_item(writer, "z", Separator::kLineEnd);
    EXPECT_EQ(writer.current_column(), 0);
    writer.write_out();
  }
  EXPECT_EQ(system.close(handle), dos::kOk);
  EXPECT_EQ(system.file("/zones.txt"), "ab\tc" + std::string(11, ' ') + std::string(100, 'x') +
                                           std::string(12, ' ') + "x\ryz\r\n");
}

}  // namespace
}  // namespace jorlu
