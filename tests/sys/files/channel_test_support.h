// A channel table on an in-memory drive D:, with D:\BBS current.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/failure.h"
#include "sys/files/channels.h"
#include "tests/support/failure_of.h"
#include "tests/support/memory_system.h"

namespace jorlu::test {

// Lets a test seed and inspect files directly on the disk beneath the channels, so bytes an open
// channel still buffers do not show.
class ChannelsInMemory : public ::testing::Test {
 protected:
  void write_file(const std::string& name, const std::string& bytes) {
    // Takes a host path: "a.txt" becomes /d/bbs/a.txt, which channels resolve as D:\BBS\A.TXT.
    system.add_file("/d/bbs/" + name, bytes);
  }
  std::string file(const std::string& name) const { return system.file("/d/bbs/" + name); }
  std::vector<std::string> bbs() const { return system.list("/d/bbs"); }

  // Must stay declared above channels, whose initializer uses it.
  MemorySystem system{"D:=/d", "/d/bbs"};
  Channels channels{system};
};

}  // namespace jorlu::test
