// Channels over a host that refuses, runs out of handles or of disk space:
// each refusal becomes its failure number and leaves nothing else touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sys/files/channels.h"
#include "tests/support/faulty_host.h"
#include "tests/sys/files/channel_test_support.h"

namespace jorlu {
namespace {

using test::Call;
using test::failure_of;
using test::FaultyHost;

class ChannelFaults : public ::testing::Test {
 protected:
  void write_file(const std::string& name, const std::string& bytes) {
    machine.disk.add_file("/d/bbs/" + name, bytes);
  }
  std::string file(const std::string& name) const { return machine.disk.file("/d/bbs/" + name); }
  std::vector<std::string> bbs() const { return machine.disk.list("/d/bbs"); }
  // Whether `channel` is free: it can be opened again.
  bool channel_free(int channel) {
    write_file("probe.txt", "");
    faulty.clear_faults();
    if (failure_of([&] { channels.open_channel("probe.txt", channel, Mode::kInput); }) != 0)
      return false;
    channels.close_channel(channel);
    return true;
  }

  test::MemoryMachine machine{"D:=/d", "/d/bbs"};
  FaultyHost faulty{machine.disk};
  System system{faulty, machine.display};
  Channels channels{system};
};

// What the refusals of opening and creating become.
TEST_F(ChannelFaults, RefusedOpeningAndCreation) {
  struct Case {
    const char* what;
    Mode mode;
    bool exists;  // the file is there before
    Call call;
    int error_number;
    int failure;
  };
  const Case cases[] = {
      {"input, sharing violation", Mode::kInput, true, Call::kOpen, ETXTBSY, 70},
      {"input, lock violation", Mode::kInput, true, Call::kOpen, EAGAIN, 70},
      {"input, access denied", Mode::kInput, true, Call::kOpen, EACCES, 75},
      {"input, not found", Mode::kInput, true, Call::kOpen, ENOENT, 53},
      {"input, path not found", Mode::kInput, true, Call::kOpen, ENOTDIR, 76},
      {"input, no handle", Mode::kInput, true, Call::kOpen, EMFILE, 53},
      {"input, drive not ready", Mode::kInput, true, Call::kOpen, ENOMEDIUM, 71},
      {"input, general failure", Mode::kInput, true, Call::kOpen, EIO, 57},
      {"output, access denied", Mode::kOutput, true, Call::kOpen, EACCES, 75},
      {"output, sharing violation", Mode::kOutput, true, Call::kOpen, ETXTBSY, 70},
      {"output, no handle", Mode::kOutput, true, Call::kOpen, EMFILE, 67},
      {"output, path not found", Mode::kOutput, true, Call::kOpen, ENOTDIR, 76},
      {"output, write-protected", Mode::kOutput, true, Call::kOpen, EROFS, 70},
      {"create, access denied", Mode::kOutput, false, Call::kCreate, EACCES, 75},
      {"create, no entry", Mode::kOutput, false, Call::kCreate, ENOSPC, 67},
      {"create, write-protected", Mode::kOutput, false, Call::kCreate, EROFS, 70},
      {"create, not found", Mode::kOutput, false, Call::kCreate, ENOENT, 53},
      {"create, no handle", Mode::kOutput, false, Call::kCreate, EMFILE, 67},
      {"create, path not found", Mode::kOutput, false, Call::kCreate, ENOTDIR, 67},
      {"create, general failure", Mode::kOutput, false, Call::kCreate, EIO, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.exists) write_file("jotemp.bat", "old");
    faulty.refuse(c.call, c.error_number, "JOTEMP.BAT");
    EXPECT_EQ(failure_of([&] { channels.open_channel("jotemp.bat", 4, c.mode); }), c.failure);
    EXPECT_EQ(bbs(),
              c.exists ? std::vector<std::string>{"jotemp.bat"} : std::vector<std::string>{});
    if (c.exists) {
      EXPECT_EQ(file("jotemp.bat"), "old");
    }
    EXPECT_TRUE(channel_free(4));
    for (const std::string& name : bbs()) EXPECT_EQ(system.delete_file(name), dos::kOk);
  }
}

// With no handle left, input is "not found" and output "too many files".
TEST_F(ChannelFaults, NoHandleLeft) {
  write_file("jorlu.cfg", "A\r\n");
  faulty.set_handles_left(0);
  EXPECT_EQ(failure_of([&] { channels.open_channel("jorlu.cfg", 1, Mode::kInput); }), 53);
  EXPECT_EQ(failure_of([&] { channels.open_channel("jotemp.bat", 4, Mode::kOutput); }), 67);
  EXPECT_EQ(failure_of([&] { channels.open_channel("jorlu.cfg", 4, Mode::kOutput); }), 67);
  EXPECT_EQ(file("jorlu.cfg"), "A\r\n");
  EXPECT_EQ(bbs(), std::vector<std::string>{"jorlu.cfg"});
  EXPECT_TRUE(channel_free(1));
  EXPECT_TRUE(channel_free(4));
}

// A read-only file system refuses the move batch: failure 70.
TEST_F(ChannelFaults, WriteProtectedMoveBatch) {
  faulty.refuse(Call::kCreate, EROFS, "JOTEMP.BAT");
  EXPECT_EQ(failure_of([&] { channels.open_channel("jotemp.bat", 4, Mode::kOutput); }), 70);
  EXPECT_FALSE(machine.disk.exists("/d/bbs/jotemp.bat"));
}

// A refused read or write is its failure and leaves the channel open.
TEST_F(ChannelFaults, RefusedReadsAndWritesKeepTheChannel) {
  write_file("jorlu.cfg", "A\r\n");
  write_file("jotemp.bat", "old");
  // A refused write refuses the cut to nothing (a truncation) of the emptying
  // write too.
  struct Case {
    Call call;
    int error_number;
    int failure;
  };
  const Case cases[] = {
      {Call::kRead, EIO, 57},        {Call::kRead, EACCES, 75}, {Call::kRead, EAGAIN, 70},
      {Call::kWrite, EACCES, 75},    {Call::kWrite, EROFS, 70}, {Call::kWrite, EIO, 57},
      {Call::kWrite, ENOMEDIUM, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("refused with errno " + std::to_string(c.error_number));
    faulty.clear_faults();
    faulty.refuse(c.call, c.error_number);
    if (c.call == Call::kWrite) faulty.refuse(Call::kTruncate, c.error_number);
    if (c.call == Call::kRead) {
      channels.open_channel("jorlu.cfg", 1, Mode::kInput);
      EXPECT_EQ(failure_of([&] { channels.read_line(1); }), c.failure);
      EXPECT_EQ(failure_of([&] { channels.open_channel("jorlu.cfg", 1, Mode::kInput); }), 55);
      channels.close_channel(1);
    } else {
      channels.open_channel("jotemp.bat", 4, Mode::kOutput);
      channels.write_line(4, {std::string(510, 'x')});  // the buffer holds it
      EXPECT_EQ(failure_of([&] { channels.write_line(4, {"more"}); }), c.failure);
      EXPECT_EQ(failure_of([&] { channels.open_channel("jotemp.bat", 4, Mode::kOutput); }), 55);
      EXPECT_EQ(failure_of([&] { channels.close_channel(4); }), 0);  // nothing is retried
      EXPECT_EQ(file("jotemp.bat"), "old");  // even the emptying was refused
    }
    EXPECT_TRUE(channel_free(c.call == Call::kRead ? 1 : 4));
  }
}

// A full disk while a line is written: 61, the channel released, and what the
// disk took stays in the file.
TEST_F(ChannelFaults, FullDiskWhileWriting) {
  write_file("jotemp.bat", std::string(1000, 'o'));
  faulty.set_disk_space(700);
  channels.open_channel("jotemp.bat", 4, Mode::kOutput);
  std::string line(98, 'a');  // 100 bytes with the line end
  int failure = 0;
  int lines = 0;
  while (failure == 0 && lines < 20) {
    failure = failure_of([&] { channels.write_line(4, {line}); });
    ++lines;
  }
  EXPECT_EQ(failure, 61);
  EXPECT_EQ(lines, 11);  // the eleventh line sends the second block, which fits 188 bytes
  std::string expected;
  for (int i = 0; i < 7; ++i) expected += line + "\r\n";
  EXPECT_EQ(file("jotemp.bat"), expected);
  EXPECT_FALSE(channels.holds("D:\\BBS\\JOTEMP.BAT"));
  EXPECT_EQ(faulty.calls(Call::kClose), 1);
  EXPECT_EQ(failure_of([&] { channels.write_line(4, {"x"}); }), 52);
  EXPECT_EQ(failure_of([&] { channels.close_channel(4); }), 0);
}

// A full disk at the close, alone or among other channels closed by
// close_all: 61 after every channel was closed.
TEST_F(ChannelFaults, FullDiskAtTheClose) {
  channels.open_channel("jotemp.bat", 4, Mode::kOutput);
  channels.write_line(4, {"@echo off"});
  faulty.set_disk_space(5);
  EXPECT_EQ(failure_of([&] { channels.close_channel(4); }), 61);
  EXPECT_EQ(file("jotemp.bat"), "@echo");
  EXPECT_TRUE(channel_free(4));

  write_file("jorlu.cfg", "A\r\n");
  channels.open_channel("jorlu.cfg", 1, Mode::kInput);
  channels.open_channel("a.txt", 2, Mode::kOutput);
  channels.open_channel("b.txt", 3, Mode::kOutput);
  channels.write_line(2, {"first"});
  channels.write_line(3, {"second"});
  faulty.set_disk_space(3);
  EXPECT_EQ(failure_of([&] { channels.close_all(); }), 61);
  EXPECT_EQ(file("a.txt"), "fir");
  EXPECT_EQ(file("b.txt"), "");
  for (int channel : {1, 2, 3}) EXPECT_TRUE(channel_free(channel)) << channel;
}

}  // namespace
}  // namespace jorlu
