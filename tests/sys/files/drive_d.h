// A test's own drive: DOSDRIVES maps D: onto a temporary tree and the working
// directory is a folder of it, so a HostSystem made afterwards has D: current.
// The environment and the working directory are restored at the end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/temp_tree.h"

namespace jorlu::test {

class DriveD {
 public:
  // `current`: the folder below the tree that is made the working directory.
  explicit DriveD(const TempTree& tree, const std::string& current = "") {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) throw std::runtime_error("getcwd failed");
    saved_cwd_ = buffer;
    if (const char* drives = std::getenv("DOSDRIVES")) saved_drives_ = drives;
    setenv("DOSDRIVES", ("D:=" + tree.path()).c_str(), 1);
    std::string where = current.empty() ? tree.path() : tree.mkdir(current);
    if (chdir(where.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~DriveD() {
    if (chdir(saved_cwd_.c_str()) != 0) std::abort();
    if (saved_drives_)
      setenv("DOSDRIVES", saved_drives_->c_str(), 1);
    else
      unsetenv("DOSDRIVES");
  }
  DriveD(const DriveD&) = delete;
  DriveD& operator=(const DriveD&) = delete;

 private:
  std::string saved_cwd_;
  std::optional<std::string> saved_drives_;
};

}  // namespace jorlu::test
