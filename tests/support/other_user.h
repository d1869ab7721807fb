// Running the real programs as a user other than the test's: an account of
// the machine (nobody) or a user number no account has, and a copy of the
// executables where that user can reach them (a checkout may lie in a
// directory that only its owner can enter, as Debian's home directories are).
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {

// The machine's unprivileged account, and a user number no account has (its
// group number the same), for a user the test makes up.
constexpr uid_t kNobody = 65534;
uid_t unused_user();

// The login name of a user number, "user N" for one without an account, as
// the program names it.
std::string user_name_of(uid_t user);
// The same for a group: "group N" for one without a name.
std::string group_name_of(gid_t group);

// jorlu and command.com copied side by side into a directory every user may
// enter and run from, removed at the end of the test.
class ProgramCopies {
 public:
  ProgramCopies();
  std::string jorlu() const { return place_.at("bin/jorlu"); }
  std::string command_com() const { return place_.at("bin/command.com"); }

 private:
  TempTree place_;
};

// `options` made to run `program` as `user` (group the same number, no
// other groups) through setpriv; its arguments follow the program.
RunOptions as_user(uid_t user, const std::string& program, RunOptions options);

// Whether setpriv is there and this test runs as root, so that it can run
// programs as other users.
bool can_run_as_others();

}  // namespace jorlu::test
