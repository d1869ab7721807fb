// Where a test::LinuxSystem made in the test process starts: the working directory
// and the drive settings it reads, for the life of the object. The test's own
// working directory, DOSDRIVES and JORLU_DOSSTATE come back at the end.
#pragma once

#include <optional>
#include <string>

namespace jorlu::test {

class LaunchPlace {
 public:
  // `drives` is the DOSDRIVES text; empty leaves DOSDRIVES unset. No drive
  // state is handed down.
  explicit LaunchPlace(const std::string& directory, const std::string& drives = "");
  ~LaunchPlace();
  LaunchPlace(const LaunchPlace&) = delete;
  LaunchPlace& operator=(const LaunchPlace&) = delete;

 private:
  std::string saved_cwd_;
  std::optional<std::string> saved_drives_;
  std::optional<std::string> saved_state_;
};

}  // namespace jorlu::test
