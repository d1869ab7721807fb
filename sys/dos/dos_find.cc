// System: find-first and find-next over a host directory.
#include <algorithm>

#include "sys/dos/dos_path_rules.h"
#include "sys/dos/errno_to_dos.h"
#include "sys/dos/find.h"
#include "sys/dos/system.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// The DOS attributes of a host entry, or false for what DOS has no entry for
// (sockets, pipes, devices, dangling links).
bool entry_attributes(const HostStat& facts, std::string_view name, std::uint8_t& out) {
  out = 0;
  if (facts.kind == HostKind::kDirectory) {
    out |= attr::kDirectory;
  } else if (facts.kind == HostKind::kRegular) {
    if (!facts.owner_writable) out |= attr::kReadOnly;
    out |= attr::kArchive;
  } else {
    return false;
  }
  if (!name.empty() && name[0] == '.') out |= attr::kHidden;
  return true;
}

// Puts the entry `name` on the record's list when a search for `attributes`
// finds it.
void add_if_found(FindRecord& record, std::string_view name, const HostStat& facts,
                  std::uint8_t attributes) {
  std::uint8_t found = 0;
  if (!entry_attributes(facts, name, found) || !attributes_admit(found, attributes)) return;
  record.pending.add(name, found, facts.size);
}

DosError take_next(FindRecord& record) {
  return record.pending.take(record.found) ? dos::kOk : dos::kNoMoreFiles;
}

}  // namespace

DosError System::find_first(std::string_view spec, std::uint8_t attributes, FindRecord& record) {
  record = FindRecord{};
  std::string_view last = last_component_of(spec);

  if (!has_wildcard(last)) {
    // One name: the host file the mapping gives, whatever its length.
    HostPath name;
    if (DosError error = map(spec, name)) return error;
    if (name.components.empty()) return dos::kNoMoreFiles;  // a drive's root is no entry
    HostResult<HostStat> facts = host_.stat(name.path);
    if (!facts)
      return dos_error_of_find_name(facts.error(), [&] { return directory_there(name.path); });
    add_if_found(record, name.components.back(), *facts, attributes);
    return take_next(record);
  }

  HostPath directory;
  std::string directory_spec(spec.substr(0, spec.size() - last.size()));
  if (DosError error = map(directory_spec, directory)) return error;
  // Room for as many entries as the directory's size allows (tmpfs counts 20
  // bytes an entry, ext4 more), so that the list is never copied to grow:
  // room not written to takes no memory.
  if (HostResult<HostStat> facts = host_.stat(directory.path))
    record.pending.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(facts->size) / 20, std::size_t{1} << 22));
  WildcardPattern pattern(last);
  HostStatus listed = host_.list(
      directory.path,
      [&](std::string_view host) { return is_valid_83_name(host) && pattern.matches(host); },
      [&](std::string_view host, const HostStat& facts) {
        add_if_found(record, host, facts, attributes);
      });
  if (!listed) return dos_error_of_directory_open(listed.error());
  record.pending.sort_by_name();
  return take_next(record);
}

DosError System::find_next(FindRecord& record) {
  return take_next(record);
}

}  // namespace jorlu
