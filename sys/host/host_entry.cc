// HostSystem: what a name's last component is, without following a symlink
// there, so that a caller can refuse anything but an ordinary file before it
// hands the name on.
#include <sys/stat.h>

#include <cerrno>

#include "sys/host/errno_to_dos.h"
#include "sys/host/host_state.h"

namespace jorlu {

DosError HostSystem::entry_kind(std::string_view path, EntryKind& out) {
  HostPath name;
  if (DosError error = state_->mapper.map(state_->drives, path, name)) return error;
  struct stat info;
  if (::lstat(name.path.c_str(), &info) != 0)
    return dos_error_of_lookup(errno, directory_there_for(name.path));
  if (S_ISREG(info.st_mode))
    out = EntryKind::kOrdinary;
  else if (S_ISDIR(info.st_mode))
    out = EntryKind::kDirectory;
  else if (S_ISLNK(info.st_mode))
    out = EntryKind::kSymlink;
  else
    out = EntryKind::kOther;
  return dos::kOk;
}

}  // namespace jorlu
