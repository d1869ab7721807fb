// HostSystem: find-first and find-next over a host directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "sys/dos_path_rules.h"
#include "sys/host/errno_to_dos.h"
#include "sys/host/find.h"
#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// The DOS attributes of a host entry, or false for what DOS has no entry for
// (sockets, pipes, devices, dangling links).
bool entry_attributes(const struct stat& info, std::string_view name, std::uint8_t& out) {
  out = 0;
  if (S_ISDIR(info.st_mode)) {
    out |= attr::kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    if (!(info.st_mode & S_IWUSR)) out |= attr::kReadOnly;
    out |= attr::kArchive;
  } else {
    return false;
  }
  if (!name.empty() && name[0] == '.') out |= attr::kHidden;
  return true;
}

// Puts the entry `name` on the record's list when a search for `attributes`
// finds it.
void add_if_found(FindRecord& record, std::string_view name, const struct stat& info,
                  std::uint8_t attributes) {
  std::uint8_t found = 0;
  if (!entry_attributes(info, name, found) || !attributes_admit(found, attributes)) return;
  record.pending.add(name, found, static_cast<std::uint64_t>(info.st_size));
}

DosError take_next(FindRecord& record) {
  return record.pending.take(record.found) ? dos::kOk : dos::kNoMoreFiles;
}

}  // namespace

DosError HostSystem::find_first(std::string_view spec, std::uint8_t attributes,
                                FindRecord& record) {
  record = FindRecord{};
  std::string_view last = last_component_of(spec);

  if (!has_wildcard(last)) {
    // One name: the host file the mapping gives, whatever its length.
    HostPath name;
    if (DosError error = state_->mapper.map(state_->drives, spec, name)) return error;
    if (name.components.empty()) return dos::kNoMoreFiles;  // a drive's root is no entry
    struct stat info;
    if (::stat(name.path.c_str(), &info) != 0)
      return dos_error_of_find_name(errno, directory_there_for(name.path));
    add_if_found(record, name.components.back(), info, attributes);
    return take_next(record);
  }

  HostPath directory;
  std::string directory_spec(spec.substr(0, spec.size() - last.size()));
  if (DosError error = state_->mapper.map(state_->drives, directory_spec, directory)) return error;
  DIR* dir = ::opendir(directory.path.c_str());
  if (!dir) return dos_error_of_directory_open(errno);
  WildcardPattern pattern(last);
  int dir_fd = ::dirfd(dir);
  // Room for as many entries as the directory's size allows (tmpfs counts 20
  // bytes an entry, ext4 more), so that the list is never copied to grow:
  // room not written to takes no memory.
  struct stat directory_info;
  if (::fstat(dir_fd, &directory_info) == 0)
    record.pending.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(directory_info.st_size) / 20, 1 << 22));
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view host = entry->d_name;
    if (!is_valid_83_name(host) || !pattern.matches(host)) continue;
    struct stat info;
    if (::fstatat(dir_fd, entry->d_name, &info, 0) != 0) continue;
    add_if_found(record, host, info, attributes);
  }
  ::closedir(dir);
  record.pending.sort_by_name();
  return take_next(record);
}

DosError HostSystem::find_next(FindRecord& record) {
  return take_next(record);
}

}  // namespace jorlu
