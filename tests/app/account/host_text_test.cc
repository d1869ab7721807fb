// The host path an operator's line shows for a DOS name, on real drives: of
// the name itself, or of its directory and last component when only the
// directory is there.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/account/host_text.h"
#include "tests/support/launch_place.h"
#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

TEST(HostText, NameOrItsDirectoryAndLastComponent) {
  TempTree tree;
  tree.write("d/in/X.ZIP", "x");
  tree.mkdir("e/sub");
  const std::string root = std::filesystem::canonical(tree.path()).string();
  LaunchPlace launch(root + "/d/in", "D:=" + root + "/d;E:=" + root + "/e");
  test::LinuxSystem host;
  const std::pair<const char*, std::string> cases[] = {
      {"X.ZIP", root + "/d/in/X.ZIP"},
      {"NEW.ZIP", root + "/d/in/NEW.ZIP"},
      {"D:\\IN\\NEW.ZIP", root + "/d/in/NEW.ZIP"},
      {"D:\\IN\\\\NEW.ZIP", root + "/d/in/NEW.ZIP"},
      {"D:NEW.ZIP", root + "/d/in/NEW.ZIP"},
      {"E:\\NEW.ZIP", root + "/e/NEW.ZIP"},
      // A drive and a name alone: in that drive's current directory.
      {"E:NEW.ZIP", root + "/e/NEW.ZIP"},
      {"E:SUB\\NEW.ZIP", root + "/e/sub/NEW.ZIP"},
      {"E:\\NOPE\\NEW.ZIP", ""},
      {"D:\\IN\\", root + "/d/in"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(host_path_of(host, name), path) << name;
}

}  // namespace
}  // namespace jorlu::test
