// HostSystem: the current drive and the drives' current directories, and a
// host path told as a DOS one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"
#include "sys/text.h"

namespace jorlu {

// Reads and changes the drive table in state_->drives, which other HostSystem calls also map their
// names against. A directory change is mapped to a host path, checked on the disk and only then
// stored, so a refused one leaves the old directory in force.
char HostSystem::current_drive() {
  return state_->drives.current;
}

DosError HostSystem::current_directory(char drive, std::string& out) {
  const Drive* d = state_->drives.find_or_current(drive);
  if (!d) return dos::kInvalidDrive;
  out = d->current_dos;
  return dos::kOk;
}

DosError HostSystem::set_current_directory(std::string_view path) {
  if (names_no_directory(path)) return dos::kPathNotFound;
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::stat(name.path.c_str(), &info) != 0) return dos_error_of_change_directory(errno);
  if (!S_ISDIR(info.st_mode)) return dos::kPathNotFound;
  // DOS refuses a directory it cannot search.
  if (::access(name.path.c_str(), X_OK) != 0) return dos::kAccessDenied;
  // Only the drive the path maps to changes, and the current drive stays as it is. The index needs
  // a capital letter: 'C' gives 2.
  state_->drives.drives[name.drive - 'A'].set_current(std::move(name.components));
  return dos::kOk;
}

std::string HostSystem::dos_path_of(std::string_view host_path) {
  std::optional<PrefixMatch> match = longest_prefix_drive(state_->drives, host_path);
  // A path under no drive comes back unchanged, still in host form.
  if (!match) return std::string(host_path);
  std::string out(1, match->drive);
  out += ":/";
  // `rest` counts from the start of the host path: with C at /srv/c, a rest of 7 turns
  // /srv/c/bin/x into C:/bin/x.
  out += host_path.substr(match->rest);
  return out;
}

}  // namespace jorlu
