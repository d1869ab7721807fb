// System: replacing a file whole. The new file is written without a name
// under an exclusive lock taken before anything else, and only linked into
// place once its data and time are on the disk. Where it must replace an
// existing file it takes one of a few fixed slot names for a moment and is
// renamed over it. A slot file whose lock can be had belongs to a copy that
// was killed: the next replacement in that directory removes it.
#include <cerrno>
#include <string>

#include "sys/dos/errno_to_dos.h"
#include "sys/dos/file_facts.h"
#include "sys/dos/system.h"

namespace jorlu {

std::string replacement_slot(int index) {
  return ".~" + std::to_string(index) + ".tmp";
}

// Whether `path` names the very file open as `h`.
bool System::names_file(const std::string& path, Handle h) {
  HostResult<HostStat> at_name = host_.lstat(path);
  HostResult<HostStat> open = host_.fstat(h);
  return at_name && open && at_name->device == open->device && at_name->inode == open->inode;
}

// Removes the slot files whose writers are gone. A live writer holds its lock
// from before the file has a name until the name is gone again, so a lock
// that can be had means nobody writes that file; and while it is held, nobody
// else can remove that name, so the name checked is the name removed.
void System::remove_abandoned(const std::string& directory) {
  OpenOptions options;
  options.no_follow = true;
  for (int i = 0; i < kReplacementSlots; ++i) {
    std::string slot = host_joined(directory, replacement_slot(i));
    HostResult<int> fd = host_.open(slot, options);
    if (!fd) continue;
    HostResult<HostStat> facts = host_.fstat(*fd);
    if (host_.lock(*fd, /*wait=*/false) && facts && facts->kind == HostKind::kRegular &&
        names_file(slot, *fd))
      (void)host_.unlink(slot);
    (void)host_.close(*fd);
  }
}

namespace {

// A named file, locked at once, where the file system makes no unnamed ones.
// Between its creation and its lock, another replacement may take it for
// abandoned and remove it; the commit then finds it gone and fails.
HostResult<int> create_slot(Host& host, const std::string& directory, std::string& slot) {
  OpenOptions options;
  options.access = OpenAccess::kWrite;
  options.create_new = true;
  options.no_follow = true;
  for (int i = 0; i < kReplacementSlots; ++i) {
    slot = replacement_slot(i);
    HostResult<int> fd = host.open(host_joined(directory, slot), options);
    if (fd) {
      (void)host.lock(*fd, /*wait=*/true);
      return fd;
    }
    if (fd.error_number() != EEXIST) return fd;
  }
  // Every slot in use: no directory entry to be had.
  return HostError{ENOSPC, HostCall::kOpen,
                   host_joined(directory, replacement_slot(kReplacementSlots - 1))};
}

// What may not be replaced: a directory, a read-only file.
DosError refused_target(Host& host, const std::string& target) {
  HostResult<HostStat> there = host.lstat(target);
  if (!there) return dos::kOk;
  if (there->kind == HostKind::kDirectory) return dos::kAccessDenied;
  if (there->kind == HostKind::kRegular && !there->owner_writable) return dos::kAccessDenied;
  return dos::kOk;
}

}  // namespace

// Puts the file in place; the DOS answer, whose host failure names the
// target, whatever name the failed call was made on.
DosError System::put_in_place(const Replacement& r, Handle h) {
  std::string target = host_joined(r.directory, r.name);
  if (DosError error = refused_target(host_, target)) return error;
  auto failed = [&](const HostError& error) { return with_host_path(dos_error_of(error), target); };
  if (r.slot.empty()) {
    HostStatus linked = host_.link(h, target);
    if (linked) return dos::kOk;
    if (linked.error_number() != EEXIST) return failed(linked.error());
    // The name is taken: through a slot name, renamed over it in one step.
    for (int i = 0; i < kReplacementSlots; ++i) {
      std::string slot = host_joined(r.directory, replacement_slot(i));
      linked = host_.link(h, slot);
      if (linked.error_number() == EEXIST) continue;
      if (!linked) return failed(linked.error());
      HostStatus renamed = host_.rename(slot, target);
      if (renamed) return dos::kOk;
      // The rename's failure is the answer; the slot name only goes with it.
      (void)host_.unlink(slot);
      return failed(renamed.error());
    }
    return dos::kCannotMake;
  }
  std::string slot = host_joined(r.directory, r.slot);
  // Taken for abandoned and removed (or replaced by another's) since it was made.
  if (!names_file(slot, h)) return dos::kCannotMake;
  if (HostStatus renamed = host_.rename(slot, target); !renamed) return failed(renamed.error());
  return dos::kOk;
}

// Removes the slot name, if it has one, while it is still this file's (the
// lock is held); the file open as `h` is then gone with its last handle.
void System::discard(const Replacement& r, Handle h) {
  if (r.slot.empty()) return;
  std::string slot = host_joined(r.directory, r.slot);
  if (names_file(slot, h)) (void)host_.unlink(slot);
}

DosError System::begin_replacement(std::string_view path, Handle& out,
                                   std::optional<FileInfo>& existing) {
  existing.reset();
  HostPath name;
  if (DosError error = map(path, name)) return error;
  if (name.components.empty()) return dos::kAccessDenied;  // a drive's root
  Replacement r;
  r.name = name.components.back();
  r.directory = host_parent(name.path);
  HostResult<HostStat> directory = host_.stat(r.directory);
  if (!directory) return dos_error_of_directory_open(directory.error());
  if (directory->kind != HostKind::kDirectory) return dos::kPathNotFound;

  // A symlink at the name counts as nothing there: it is replaced, not followed.
  if (HostResult<HostStat> there = host_.lstat(name.path);
      there && there->kind != HostKind::kSymlink) {
    existing = file_facts(*there);
    existing->host_path = name.path;
  }

  remove_abandoned(r.directory);
  HostResult<int> fd = host_.open_unnamed(r.directory);
  if (fd) {
    (void)host_.lock(*fd, /*wait=*/true);
  } else if (int e = fd.error_number(); e == EOPNOTSUPP || e == EISDIR || e == EINVAL) {
    fd = create_slot(host_, r.directory, r.slot);
  }
  if (!fd) return with_host_path(dos_error_of(fd.error()), name.path);
  replacements_[*fd] = std::move(r);
  opened_[*fd] = name.path;
  out = *fd;
  return dos::kOk;
}

DosError System::commit_replacement(Handle h) {
  auto found = replacements_.find(h);
  if (found == replacements_.end()) return dos::kInvalidHandle;
  Replacement r = std::move(found->second);
  replacements_.erase(found);
  DosError error = put_in_place(r, h);
  if (error == dos::kOk) {
    if (HostStatus flushed = host_.sync_directory(r.directory); !flushed)
      error = dos_error_of_directory_flush(flushed.error());
  }
  discard(r, h);  // after a commit, the slot name is no longer this file's
  // The data was flushed before and the name is in place: a failed close
  // loses nothing the answer has not told.
  (void)host_.close(h);
  opened_.erase(h);
  return error;
}

}  // namespace jorlu
