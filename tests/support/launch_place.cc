/*
 * Swaps the working directory and two environment variables of the whole process, then puts them
 * back on destruction, so objects whose lives overlap must end in reverse order.
 */
#include "tests/support/launch_place.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace jorlu::test {

namespace {

// Copies the value, since later changes to the environment can invalidate what `getenv` returned.
// A variable set to empty stays distinct from an unset one.
std::optional<std::string> saved(const char* name) {
  if (const char* value = std::getenv(name)) return value;
  return std::nullopt;
}

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

LaunchPlace::LaunchPlace(const std::string& directory, const std::string& drives) {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) throw std::runtime_error("getcwd failed");
  saved_cwd_ = buffer;
  saved_drives_ = saved("DOSDRIVES");
  saved_state_ = saved("JORLU_DOSSTATE");
  set_or_unset("DOSDRIVES", drives.empty() ? std::nullopt : std::optional<std::string>(drives));
  unsetenv("JORLU_DOSSTATE");
  if (chdir(directory.c_str()) != 0) throw std::runtime_error("cannot change to " + directory);
}

LaunchPlace::~LaunchPlace() {
  // A destructor cannot usefully throw, and carrying on would run later tests in the wrong
  // directory.
  if (chdir(saved_cwd_.c_str()) != 0) std::abort();
  set_or_unset("DOSDRIVES", saved_drives_);
  set_or_unset("JORLU_DOSSTATE", saved_state_);
}

}  // namespace jorlu::test
