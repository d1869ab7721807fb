// A channel table on a real temporary drive D:, with D:\BBS current.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sys/failure.h"
#include "sys/files/channels.h"
#include "sys/host/host_system.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu::test {

class ChannelsOnDisk : public ::testing::Test {
 protected:
  // The host path of a file in D:\BBS.
  std::string in_bbs(const std::string& name) const { return tree.at("bbs/" + name); }
  void write_file(const std::string& name, const std::string& bytes) const {
    tree.write("bbs/" + name, bytes);
  }
  std::string file(const std::string& name) const { return tree.read("bbs/" + name); }

  TempTree tree;
  DriveD drive{tree, "bbs"};
  HostSystem system;
  Channels channels{system};
};

}  // namespace jorlu::test
