// System: what a name is, the current directory, deletion and the flush of a
// directory's entries.
#include "sys/dos/dos_path_rules.h"
#include "sys/dos/errno_to_dos.h"
#include "sys/dos/file_facts.h"
#include "sys/dos/system.h"
#include "sys/seam/host_path.h"
#include "sys/text.h"

namespace jorlu {

// Answers questions about a name and acts on it: map() turns the DOS path into a host path, the
// host is asked about that path, and a host failure is turned into a DOS code. look_up() is the
// shared first step of file_info(), entry_kind() and delete_file(), and its follow_last decides
// whether a symlink or its target is described. file_facts() sees no name, so it cannot tell a
// hidden entry; the callers that know the name add that attribute.
FileInfo file_facts(const HostStat& facts) {
  FileInfo out;
  out.is_directory = facts.kind == HostKind::kDirectory;
  out.is_regular = facts.kind == HostKind::kRegular;
  if (out.is_directory) out.attributes |= attr::kDirectory;
  if (out.is_regular && !facts.owner_writable) out.attributes |= attr::kReadOnly;
  out.size = facts.size;
  out.mtime_ns = facts.mtime_ns;
  out.ctime_ns = facts.ctime_ns;
  out.device = facts.device;
  out.inode = facts.inode;
  out.owner = facts.owner;
  out.links = facts.links;
  return out;
}

DosError System::set_current_directory(std::string_view path) {
  if (names_no_directory(path)) return dos::kPathNotFound;
  HostPath name;
  if (DosError error = map(path, name)) return error;
  HostResult<HostStat> facts = host_.stat(name.path);
  if (!facts) return dos_error_of_change_directory(facts.error());
  if (facts->kind != HostKind::kDirectory) return dos::kPathNotFound;
  // DOS refuses a directory it cannot search.
  if (HostStatus searchable = host_.may_execute(name.path); !searchable)
    return DosError(dos::kAccessDenied, searchable.error());
  // Done last, so a refused change leaves the drive's current directory as it was. The drive
  // letter must be upper-case: 'C' - 'A' gives index 2.
  drives_.drives[name.drive - 'A'].set_current(std::move(name.components));
  return dos::kOk;
}

// `facts` is written only on success, while `name` may already be filled when the host look-up
// fails. The directory check is passed as a callable, so it costs nothing unless the translation
// of the error asks for it.
DosError System::look_up(std::string_view path, bool follow_last, HostPath& name, HostStat& facts) {
  if (DosError error = map(path, name)) return error;
  HostResult<HostStat> found = follow_last ? host_.stat(name.path) : host_.lstat(name.path);
  if (!found) return dos_error_of_lookup(found.error(), [&] { return directory_there(name.path); });
  facts = *found;
  return dos::kOk;
}

DosError System::file_info(std::string_view path, FileInfo& out) {
  HostPath name;
  HostStat facts;
  if (DosError error = look_up(path, /*follow_last=*/true, name, facts)) return error;
  out = file_facts(facts);
  // A drive's root has no components, so back() may be called only after the check for empty.
  if (!name.components.empty() && name.components.back()[0] == '.') out.attributes |= attr::kHidden;
  out.host_path = std::move(name.path);
  return dos::kOk;
}

// Only the directory part goes through map(); the last component is joined to the result exactly
// as the caller spelled it, so another spelling of the same name is not matched to an existing
// entry.
DosError System::file_info_as_spelled(std::string_view path, FileInfo& out) {
  PathParts parts = split_path(path);
  std::string directory(without_final_separator(parts.directory));
  if (names_no_directory(directory)) directory += '.';
  HostPath name;
  if (DosError error = map(directory, name)) return error;
  std::string host_path = host_joined(name.path, parts.name);
  HostResult<HostStat> found = host_.stat(host_path);
  if (!found)
    return dos_error_of_lookup(found.error(), [&] { return directory_there(host_path); });
  out = file_facts(*found);
  if (!parts.name.empty() && parts.name[0] == '.') out.attributes |= attr::kHidden;
  out.host_path = std::move(host_path);
  return dos::kOk;
}

// What a name's last component is, without following a symlink there, so
// that a caller can refuse anything but an ordinary file before it hands the
// name on.
DosError System::entry_kind(std::string_view path, EntryKind& out) {
  HostPath name;
  HostStat facts;
  if (DosError error = look_up(path, /*follow_last=*/false, name, facts)) return error;
  // The look-up did not follow the last component, so a dangling link is still reported as a
  // symlink and not as missing.
  switch (facts.kind) {
    case HostKind::kRegular:
      out = EntryKind::kOrdinary;
      break;
    case HostKind::kDirectory:
      out = EntryKind::kDirectory;
      break;
    case HostKind::kSymlink:
      out = EntryKind::kSymlink;
      break;
    case HostKind::kOther:
      out = EntryKind::kOther;
      break;
  }
  return dos::kOk;
}

DosError System::delete_file(std::string_view path) {
  HostPath name;
  HostStat what;
  if (DosError error = look_up(path, /*follow_last=*/false, name, what)) return error;
  // A link is judged by its target: one to a directory or to a read-only file is refused. The
  // unlink below still takes the link's own path, so the target stays.
  if (what.kind == HostKind::kSymlink) {
    HostResult<HostStat> target = host_.stat(name.path);
    // A dangling link is still an entry that can go.
    what = target ? *target : HostStat{};
  }
  // Tested before the check for ordinary files, which would otherwise answer "file not found" for
  // a directory.
  if (what.kind == HostKind::kDirectory) return dos::kAccessDenied;
  if (what.kind != HostKind::kRegular) return dos::kFileNotFound;
  // A read-only file is refused, as DOS refuses it, though the host would
  // allow it.
  if (!what.owner_writable) return dos::kAccessDenied;
  if (HostStatus removed = host_.unlink(name.path); !removed)
    return dos_error_of_lookup(removed.error(), [&] { return directory_there(name.path); });
  return dos::kOk;
}

DosError System::may_make_files_in(std::string_view directory) {
  HostPath name;
  if (DosError error = map(directory, name)) return error;
  // Only asks and makes nothing, so a later creation can still fail and its own answer must be
  // checked.
  if (HostStatus may = host_.may_write(name.path); !may) return dos_error_of(may.error());
  return dos::kOk;
}

DosError System::flush_directory(std::string_view path) {
  HostPath name;
  if (DosError error = map(path, name)) return error;
  if (HostStatus flushed = host_.sync_directory(name.path); !flushed)
    return dos_error_of_directory_flush(flushed.error());
  return dos::kOk;
}

}  // namespace jorlu
