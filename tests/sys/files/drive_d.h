// A test's own drive: DOSDRIVES maps D: onto a temporary tree and the working
// directory is a folder of it, so a HostSystem made afterwards has D: current.
// A drive state left in the environment by a parent is put aside. The
// environment and the working directory are restored at the end.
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
  // `more_drives`: further DOSDRIVES entries, e.g. ";E:=/srv/cd".
  explicit DriveD(const TempTree& tree, const std::string& current = "",
                  const std::string& more_drives = "") {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) throw std::runtime_error("getcwd failed");
    saved_cwd_ = buffer;
    saved_drives_ = saved("DOSDRIVES");
    saved_state_ = saved("JORLU_DOSSTATE");
    setenv("DOSDRIVES", ("D:=" + tree.path() + more_drives).c_str(), 1);
    unsetenv("JORLU_DOSSTATE");
    std::string where = current.empty() ? tree.path() : tree.mkdir(current);
    if (chdir(where.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~DriveD() {
    if (chdir(saved_cwd_.c_str()) != 0) std::abort();
    restore("DOSDRIVES", saved_drives_);
    restore("JORLU_DOSSTATE", saved_state_);
  }
  DriveD(const DriveD&) = delete;
  DriveD& operator=(const DriveD&) = delete;

 private:
  static std::optional<std::string> saved(const char* name) {
    if (const char* value = std::getenv(name)) return value;
    return std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  std::string saved_cwd_;
  std::optional<std::string> saved_drives_;
  std::optional<std::string> saved_state_;
};

}  // namespace jorlu::test
