// A test's own drive: DOSDRIVES maps D: onto a temporary tree and the working
// directory is a folder of it, so a LinuxSystem made afterwards has D: current.
// A drive state left in the environment by a parent is put aside. The
// environment and the working directory are restored at the end.
#pragma once

#include <string>

#include "tests/support/launch_place.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {

class DriveD {
 public:
  // `current`: the folder below the tree that is made the working directory.
  // `more_drives`: further DOSDRIVES entries, e.g. ";E:=/srv/cd".
  explicit DriveD(const TempTree& tree, const std::string& current = "",
                  const std::string& more_drives = "")
      : place_(current.empty() ? tree.path() : tree.mkdir(current),
               "D:=" + tree.path() + more_drives) {}

 private:
  LaunchPlace place_;
};

}  // namespace jorlu::test
