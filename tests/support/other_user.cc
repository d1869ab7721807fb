/*
 * Prepares runs of the built programs under another user number: ProgramCopies puts them within
 * that user's reach, and as_user builds the arguments for setpriv, which the caller starts.
 */
#include "tests/support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace jorlu::test {

namespace fs = std::filesystem;

uid_t unused_user() {
  for (uid_t user = 64990; user > 60000; --user)
    if (!::getpwuid(user)) return user;
  throw std::runtime_error("every user number from 60001 to 64990 has an account");
}

std::string user_name_of(uid_t user) {
  if (const passwd* entry = ::getpwuid(user)) return entry->pw_name;
  return "user " + std::to_string(user);
}

std::string group_name_of(gid_t group) {
  if (const struct group* entry = ::getgrgid(group)) return entry->gr_name;
  return "group " + std::to_string(group);
}

// Other users need the execute bit on both directories to reach the copies; chmod sets it whatever
// the umask.
ProgramCopies::ProgramCopies() {
  ::chmod(place_.path().c_str(), 0755);
  place_.mkdir("bin");
  ::chmod(place_.at("bin").c_str(), 0755);
  for (const std::string& program : {jorlu_path(), command_com_path()}) {
    const fs::path copy = place_.at("bin/" + fs::path(program).filename().string());
    fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms(0755));
  }
}

RunOptions as_user(uid_t user, const std::string& program, RunOptions options) {
  // For user 64990: --reuid=64990, --regid=64990, --clear-groups, the program, then its own
  // arguments, which setpriv passes on unread because they follow the program.
  std::vector<std::string> args{"--reuid=" + std::to_string(user),
                                "--regid=" + std::to_string(user), "--clear-groups", program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.args = std::move(args);
  return options;
}

bool can_run_as_others() {
  // Switching to another user's ids and clearing the groups takes root's privilege.
  return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

}  // namespace jorlu::test
