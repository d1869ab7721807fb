// DryHost: the calls on names, and the changes they keep: the slots of the
// directories changed, the nodes of the files changed.
#include <cerrno>
#include <chrono>
#include <utility>

#include "sys/dry/dry_host.h"
#include "sys/seam/host_path.h"

namespace jorlu {

namespace {

using namespace dry_call;

// The inode numbers of the files a dry run makes: far above any a disk gives.
constexpr std::uint64_t kFirstMadeInode = std::uint64_t{1} << 62;

}  // namespace

// Wall-clock time since the Unix epoch, because the result is stored beside the modification and
// change times that come from the disk.
std::int64_t DryHost::now_ns() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Finds the directory's record by identity, so two paths to one directory share their changes. A
// record made here is empty and takes its disk path from the first caller; later calls keep that
// path.
DryHost::DirRecord& DryHost::record_of(const Directory& directory) {
  auto [record, made] = records_.try_emplace(directory.id);
  if (made) record->second.disk_path = directory.disk_path;
  return record->second;
}

// The sole writer of a directory's slots in these calls. The caller settles the files' link counts
// itself and sends the notices; this keeps only the name and the directory's time.
void DryHost::set_slot(Place& place, Slot slot, bool disk_has_name) {
  DirRecord& record = record_of(place.directory);
  auto it = record.slots.find(place.name);
  // The first slot at a name settles over_disk, and later changes inherit it. Say the disk has
  // "a": unlinking it leaves a kGone slot with over_disk true, making a new "a" keeps the flag,
  // and unlinking that one leaves kGone again, so the disk's "a" stays hidden. A name "b" the disk
  // lacks, made and then removed, ends with no slot at all.
  bool over_disk = it != record.slots.end() ? it->second.over_disk : disk_has_name;
  // A name the disk does not have and the dry run removed again is nothing
  // to remember.
  if (slot.kind == Slot::Kind::kGone && !over_disk) {
    if (it != record.slots.end()) record.slots.erase(it);
  } else {
    slot.over_disk = over_disk;
    if (it != record.slots.end())
      it->second = std::move(slot);
    else
      record.slots.emplace(place.name, std::move(slot));
  }
  // Done for a removal as well as an addition, since either one moves a directory's times.
  record.changed_ns = now_ns();
  // The erase above may have freed the slot this pointed to. Callers therefore read what they need
  // from place.slot before calling.
  place.slot = nullptr;
}

// Nodes are keyed by device and inode, so hard links to one file lead to one node, and a change
// through one name shows through the others. Facts are copied only when the node is made; a node
// already there keeps its own, changed facts.
DryHost::NodePtr DryHost::node_for(const HostStat& facts, const std::string& disk_path) {
  Identity id{facts.device, facts.inode};
  if (auto found = nodes_.find(id); found != nodes_.end()) return found->second;
  auto node = std::make_shared<FileNode>();
  node->id = id;
  // The contents start as one reference to the whole disk file, facts.size bytes long; no byte is
  // read here.
  node->data = FileData(std::make_shared<const DiskFile>(DiskFile{disk_path, id.device, id.inode}),
                        facts.size);
  node->mtime_ns = facts.mtime_ns;
  node->ctime_ns = facts.ctime_ns;
  node->owner_writable = facts.owner_writable;
  node->owner = facts.owner;
  node->group = facts.group;
  node->mode = facts.mode;
  // Starts from the disk's count, so a file with two names survives the removal of one: 2 becomes
  // 1 and drop_name does not release it.
  node->links = facts.links;
  node->space_path = disk_path;
  nodes_.emplace(id, node);
  // Handles open on the file read it as it is from now on.
  for (auto& [handle, file] : handles_)
    if (!file.node && file.id == id && file.kind == HostKind::kRegular) {
      // A handle opened before the file's first change moves over to the node. It is counted in
      // opens, which keeps the node from being released while that handle is open.
      file.node = node;
      ++node->opens;
    }
  return node;
}

// Makes an empty file with one name already counted (links starts at 1), and takes one inode from
// the room. Putting the name in the directory is left to the caller.
HostResult<DryHost::NodePtr> DryHost::new_node(const Directory& directory, Call call,
                                               const std::string& subject) {
  Room& room = room_for(directory.id.device, directory.disk_path);
  // With one inode free on the disk, the first file passes (0 + 1 > 1 is false) and a second gets
  // ENOSPC, unless a release in between gave an inode back. The comparison is signed because
  // room.files drops below zero once more disk files are removed than files made.
  if (room.files + 1 > static_cast<std::int64_t>(room.disk.files))
    return error(ENOSPC, call, subject);
  ++room.files;
  auto node = std::make_shared<FileNode>();
  // The counter is raised before use, so the first file gets 2^62 + 1 and no number is given twice
  // in a run. The device is the directory's, so the file counts against the right room.
  node->id = {directory.id.device, kFirstMadeInode + ++last_inode_};
  node->mtime_ns = node->ctime_ns = now_ns();
  node->owner = user_;
  // The mode a creation with 0666 gets under the usual umask 022, and the
  // directory's group: what the seam tells of neither the umask nor the
  // caller's group, and what the run never looks at in a file it made.
  node->mode = 0644;
  // Where the disk cannot answer, the group stays 0 and the file is made all the same.
  if (HostResult<HostStat> holder = disk_.stat(directory.disk_path)) node->group = holder->group;
  node->space_path = directory.disk_path;
  // A new file takes no blocks, so its count is known from the start and release need not work it
  // out.
  node->counted = true;
  nodes_.emplace(node->id, node);
  return node;
}

// Takes a name off the count; the slot itself is changed by the caller. A file that still has
// handles open is kept with zero links, as an unlinked file lives on until its last close.
void DryHost::drop_name(const NodePtr& node) {
  if (node->links > 0) --node->links;
  node->ctime_ns = now_ns();
  // Both counts must be zero: a remaining hard link or an open handle each keeps the contents
  // reachable.
  if (node->links == 0 && node->opens == 0) release(node);
}

// The file is gone: its blocks and its inode are free again.
void DryHost::release(const NodePtr& node) {
  // Room counts are net. A made file of 3 blocks brings them from 3 back to 0, while a disk file
  // of 5 blocks takes them from 0 to -5, which free_space shows as 5 blocks more than the disk
  // first reported.
  Room& room = room_of(*node);
  if (!node->counted) room_limit(*node);  // counts what the disk file took
  room.blocks -= static_cast<std::int64_t>(node->blocks);
  room.files -= 1;
  node->blocks = 0;
  // Erases the entry only if it is this very node, so another node under the same identity would
  // be left in place.
  if (auto found = nodes_.find(node->id); found != nodes_.end() && found->second == node)
    nodes_.erase(found);
  // The disk still has such a file, so its identity is remembered; list uses this to notice a disk
  // symlink that still leads to it.
  if (node->data.base()) removed_.insert(node->id);
}

// The caches are cleared at each call, not just the first, because lookups fill them again between
// one move and the next.
void DryHost::bend() {
  bent_ = true;
  directories_.clear();
  real_paths_.clear();
}

// Every process watching the directory gets its own copy, children included. A watcher with no
// directory holds an empty optional, which equals no identity.
void DryHost::notify(const Identity& directory, Notice::Kind kind, std::string_view name) {
  for (Process* process : processes_)
    if (process->watcher.directory == directory)
      process->watcher.notices.push_back({kind, std::string(name)});
}

void DryHost::lose_watches_of(const Identity& directory) {
  for (Process* process : processes_)
    if (process->watcher.directory == directory) {
      // The notice goes in before the watch is dropped, so the watcher can still collect it with
      // those already waiting. After the reset, notify passes this watcher by.
      process->watcher.notices.push_back({Notice::Kind::kLost, {}});
      process->watcher.directory.reset();
    }
}

std::uint64_t DryHost::kept_bytes() const {
  std::uint64_t kept = 0;
  // Removed files with a handle still open count too, since they stay in nodes_ until released.
  for (const auto& [id, node] : nodes_) kept += node->data.kept_bytes();
  return kept;
}

// Does nothing, and reports nothing, where the path leads nowhere or to something other than a
// regular file. A symlink is not followed. A disk file gets a node, so the change stays in memory.
void DryHost::set_owner_writable(const std::string& path, bool writable) {
  HostResult<Place> place = place_of(path, kStat);
  if (!place) return;
  HostResult<Entry> entry = entry_at(*place, kStat, path);
  if (!entry || entry->kind == Entry::Kind::kMissing) return;
  NodePtr node = entry->node;
  if (!node && entry->facts.kind == HostKind::kRegular)
    node = node_for(entry->facts, entry->disk_path);
  if (!node) return;
  node->owner_writable = writable;
  // The mode must agree with owner_writable: 0644 becomes 0444 when writing is taken away, and
  // 0644 again when it is given back.
  node->mode = writable ? node->mode | 0200u : node->mode & ~0200u;
  node->ctime_ns = now_ns();
}

// --- Facts and permissions -----------------------------------------------------

HostResult<HostStat> DryHost::stat(const std::string& path) {
  // Shares its path with lstat: place_of finds the directory and the last name, and facts_at reads
  // what is there. The two differ only in whether a symlink at the last name is followed.
  HostResult<Place> place = place_of(path, kStat);
  if (!place) return place.error();
  return facts_at(*place, /*follow=*/true, kStat, path);
}

HostResult<HostStat> DryHost::lstat(const std::string& path) {
  HostResult<Place> place = place_of(path, kLstat);
  if (!place) return place.error();
  return facts_at(*place, /*follow=*/false, kLstat, path);
}

// Answers from the slot where the dry run changed the name, and otherwise asks the disk under a
// disk path, which may differ from the caller's path once a directory has moved.
HostStatus DryHost::may_execute(const std::string& path) {
  HostResult<Place> place = place_of(path, kAccess);
  if (!place) return place.error();
  std::string disk_path = place->name.empty() ? place->directory.disk_path : place->disk_path();
  if (const Slot* slot = place->slot) {
    // The disk is not asked about this name, so its search check is made here. It comes before the
    // kind is looked at, so that a directory that may not be searched does not reveal whether the
    // name is gone.
    if (HostStatus search = searchable(*place, kAccess, path); !search) return search;
    if (slot->kind == Slot::Kind::kGone) return error(ENOENT, kAccess, path);
    // The files a dry run makes are made as the run makes them, without an
    // execute bit.
    if (slot->kind == Slot::Kind::kFile)
      return error(place->trailing_slash ? ENOTDIR : EACCES, kAccess, path);
    // A moved entry is asked about where it still lies on the disk.
    disk_path = slot->disk_path;
  }
  // The slash is kept so that the disk itself refuses a path such as "file/".
  if (place->trailing_slash) disk_path += '/';
  if (HostStatus allowed = disk_.may_execute(disk_path); !allowed)
    return as_own(allowed.error(), kAccess, path);
  return {};
}

// Follows the steps of may_execute, except that a file in a slot is answered from its node's owner
// bit.
HostStatus DryHost::may_write(const std::string& path) {
  HostResult<Place> place = place_of(path, kFaccessat);
  if (!place) return place.error();
  std::string disk_path = place->name.empty() ? place->directory.disk_path : place->disk_path();
  if (const Slot* slot = place->slot) {
    if (HostStatus search = searchable(*place, kFaccessat, path); !search) return search;
    if (slot->kind == Slot::Kind::kGone) return error(ENOENT, kFaccessat, path);
    if (slot->kind == Slot::Kind::kFile) {
      if (place->trailing_slash) return error(ENOTDIR, kFaccessat, path);
      // Root may write a file whatever its permission bits say.
      if (!slot->file->owner_writable && !is_root()) return error(EACCES, kFaccessat, path);
      return {};
    }
    disk_path = slot->disk_path;
  }
  if (place->trailing_slash) disk_path += '/';
  if (HostStatus allowed = disk_.may_write(disk_path); !allowed)
    return as_own(allowed.error(), kFaccessat, path);
  return {};
}

// Reports the room as the disk first gave it, less the net blocks and files the dry run has taken.
HostResult<FreeSpace> DryHost::free_space(const std::string& path) {
  HostResult<Place> place = place_of(path, kStatvfs);
  if (!place) return place.error();
  HostResult<HostStat> facts = facts_at(*place, /*follow=*/true, kStatvfs, path);
  if (!facts) return facts.error();
  std::string disk_path = place->directory.disk_path;
  // A file in a slot may have no disk path of its own, so its directory's path stands for the file
  // system.
  if (!place->name.empty() && !(place->slot && place->slot->kind == Slot::Kind::kFile))
    disk_path = place->slot ? place->slot->disk_path : place->disk_path();
  Room& room = room_for(facts->device, disk_path);
  FreeSpace left = room.disk;
  std::int64_t blocks = static_cast<std::int64_t>(room.disk.bytes / room.disk.block_size);
  // With 40960 bytes free in blocks of 4096 there are 10 blocks; 3 taken leave 7, or 28672 bytes,
  // and 10 or more leave 0. A net count of -2 gives 12 blocks.
  left.bytes = blocks > room.blocks
                   ? static_cast<std::uint64_t>(blocks - room.blocks) * room.disk.block_size
                   : 0;
  // A negative count works through unsigned wraparound: 5 free with a net of -1 subtracts 2^64 -
  // 1, which gives 6.
  left.files = static_cast<std::int64_t>(room.disk.files) > room.files
                   ? room.disk.files - static_cast<std::uint64_t>(room.files)
                   : 0;
  return left;
}

HostResult<std::string> DryHost::real_path(const std::string& path) {
  HostResult<Place> place = place_of(path, kRealpath);
  if (!place) return place.error();
  if (place->name.empty()) return real_path_of(place->directory, kRealpath, path);
  HostResult<Entry> entry = entry_at(*place, kRealpath, path);
  if (!entry) return entry.error();
  if (place->slot) {
    if (HostStatus search = searchable(*place, kRealpath, path); !search) return search.error();
  }
  if (entry->kind == Entry::Kind::kMissing) return error(ENOENT, kRealpath, path);
  if (entry->facts.kind == HostKind::kSymlink) {
    // Where the disk resolves it, resolved again through the dry world.
    HostResult<std::string> target = disk_.real_path(entry->disk_path);
    if (!target) return as_own(target.error(), kRealpath, path);
    // Before anything bends, the disk's resolution is returned as it is. Afterwards the resolved
    // path may pass through a moved directory, so it is looked up anew; if "/a" has moved, "/a/b"
    // must not be reported just because the disk still has it.
    if (!bent_) return target;
    HostResult<std::string> again = real_path(*target);
    // The inner error speaks of the resolved path, so it is given the path the caller asked about.
    if (!again) return as_own(again.error(), kRealpath, path);
    return again;
  }
  if (place->trailing_slash && entry->facts.kind != HostKind::kDirectory)
    return error(ENOTDIR, kRealpath, path);
  HostResult<std::string> directory = real_path_of(place->directory, kRealpath, path);
  if (!directory) return directory;
  // The last component is not a symlink here, so the directory's real path and the name make up
  // the answer.
  return host_joined(*directory, place->name);
}

// --- Removing and renaming -------------------------------------------------------

// A file marked immutable or append-only keeps its names, whoever asks: the
// disk answers EPERM to a write of it, and so to its removal.
HostStatus DryHost::immutable(const Entry& entry) {
  if (entry.kind != Entry::Kind::kDisk || entry.facts.kind != HostKind::kRegular) return {};
  HostStatus writable = disk_.may_write(entry.disk_path);
  // Only EPERM counts. A file of mode 0444 may answer EACCES here and still be removed, because
  // removing a name needs write permission on the directory, not on the file.
  if (!writable && writable.error_number() == EPERM) return writable;
  return {};
}

// Makes every check first, in the order the errors take precedence, and changes nothing until all
// have passed; a refused unlink leaves no slot and no notice behind.
HostStatus DryHost::unlink(const std::string& path) {
  HostResult<Place> place = place_of(path, kUnlink);
  if (!place) return place.error();
  if (place->name.empty()) return error(EISDIR, kUnlink, path);
  // A read-only mount refuses before the name is looked up.
  HostStatus writable = disk_.may_write(place->directory.disk_path);
  if (!writable && writable.error_number() == EROFS) return as_own(writable.error(), kUnlink, path);
  const bool from_disk = !place->slot;
  // Read now because set_slot clears place->slot. Where there is no slot, a name missing on the
  // disk ends in ENOENT below, so the value is not used for it.
  const bool disk_has_name = from_disk || place->slot->over_disk;
  if (!from_disk) {
    if (HostStatus search = searchable(*place, kUnlink, path); !search) return search;
  }
  HostResult<Entry> entry = entry_at(*place, kUnlink, path);
  if (!entry) return entry.error();
  if (entry->kind == Entry::Kind::kMissing) return error(ENOENT, kUnlink, path);
  if (place->trailing_slash) {
    // The path can only fail from here on; following the symlink just picks the errno: EISDIR
    // where it leads to a directory, ENOTDIR for anything else.
    HostResult<HostStat> followed = facts_at(*place, /*follow=*/true, kUnlink, path);
    if (!followed) return followed.error();
    return error(followed->kind == HostKind::kDirectory ? EISDIR : ENOTDIR, kUnlink, path);
  }
  // A refusal other than a read-only mount waits until the name is known to exist: a missing name
  // in an unwritable directory gives ENOENT, not EACCES.
  if (!writable) return as_own(writable.error(), kUnlink, path);
  if (HostStatus fixed = immutable(*entry); !fixed) return as_own(fixed.error(), kUnlink, path);
  if (entry->facts.kind == HostKind::kDirectory) return error(EISDIR, kUnlink, path);

  // A disk file gets a node even though it is being removed: its other names must show the lower
  // link count, and open handles must go on reading it.
  if (entry->kind == Entry::Kind::kNode)
    drop_name(entry->node);
  else if (entry->facts.kind == HostKind::kRegular)
    drop_name(node_for(entry->facts, entry->disk_path));
  else if (entry->facts.kind == HostKind::kSymlink)
    bend();  // a path through it no longer leads where the disk says
  set_slot(*place, Slot{Slot::Kind::kGone, {}, {}}, disk_has_name);
  notify(place->directory.id, Notice::Kind::kRemoved, place->name);
  return {};
}

// Checks both ends first, then changes link counts, slots and notices. Errors carry the source
// path, whichever end caused them.
HostStatus DryHost::rename(const std::string& from, const std::string& to) {
  HostResult<Place> source = place_of(from, kRename);
  if (!source) return source.error();
  HostResult<Place> target = place_of(to, kRename, from);
  if (!target) return target.error();
  // Two mounts: told apart by their devices.
  if (source->directory.id.device != target->directory.id.device)
    return error(EXDEV, kRename, from);
  if (source->name.empty() || target->name.empty()) return error(EBUSY, kRename, from);
  HostStatus source_writable = disk_.may_write(source->directory.disk_path);
  HostStatus target_writable = disk_.may_write(target->directory.disk_path);
  for (const HostStatus* writable : {&source_writable, &target_writable})
    if (!*writable && writable->error_number() == EROFS)
      return as_own(writable->error(), kRename, from);

  const bool source_from_disk = !source->slot;
  const bool source_disk_has = source_from_disk || source->slot->over_disk;
  const bool target_disk_has = !target->slot || target->slot->over_disk;
  if (source->slot) {
    if (HostStatus search = searchable(*source, kRename, from); !search) return search;
  }
  if (target->slot) {
    if (HostStatus search = searchable(*target, kRename, from); !search) return search;
  }
  HostResult<Entry> moving = entry_at(*source, kRename, from);
  if (!moving) return moving.error();
  if (moving->kind == Entry::Kind::kMissing) return error(ENOENT, kRename, from);
  HostResult<Entry> replaced = entry_at(*target, kRename, from);
  if (!replaced) return replaced.error();
  const HostKind kind = moving->facts.kind;
  if (source->trailing_slash && kind != HostKind::kDirectory) return error(ENOTDIR, kRename, from);
  // Comes after the lookups, as in unlink, so a missing source is reported as ENOENT even where a
  // directory may not be written.
  for (const HostStatus* writable : {&source_writable, &target_writable})
    if (!*writable) return as_own(writable->error(), kRename, from);
  if (HostStatus fixed = immutable(*moving); !fixed) return as_own(fixed.error(), kRename, from);
  if (HostStatus fixed = immutable(*replaced); !fixed) return as_own(fixed.error(), kRename, from);

  const bool there = replaced->kind != Entry::Kind::kMissing;
  const HostKind there_kind = replaced->facts.kind;
  // Identity is compared, not the path, so this covers hard links as well as a rename onto itself.
  // Both names stay, and no time or notice changes.
  if (there && moving->facts.device == replaced->facts.device &&
      moving->facts.inode == replaced->facts.inode)
    return {};  // two names of one file: nothing happens
  if (kind == HostKind::kDirectory) {
    // Into itself: the target's directory is the source or lies below it.
    HostResult<std::string> moved_real = real_path(from);
    HostResult<std::string> into_real = real_path_of(target->directory, kRename, from);
    // Moving "/a" to "/a/b/c" compares "/a/b" with "/a/" and gives EINVAL. The added slash keeps
    // "/ab" from being taken for something below "/a".
    if (moved_real && into_real &&
        (*into_real == *moved_real || into_real->starts_with(*moved_real + "/")))
      return error(EINVAL, kRename, from);
    if (there && there_kind != HostKind::kDirectory) return error(ENOTDIR, kRename, from);
    if (there) {
      bool empty = true;
      // The listing goes through the dry world, so a directory whose disk entries the run has all
      // removed counts as empty. Refusing each name avoids fetching facts that are not needed.
      HostStatus listed = list(
          to,
          [&](std::string_view) {
            empty = false;
            return false;
          },
          [](std::string_view, const HostStat&) {});
      if (listed && !empty) return error(ENOTEMPTY, kRename, from);
    }
  } else {
    if (there && there_kind == HostKind::kDirectory) return error(EISDIR, kRename, from);
    if (target->trailing_slash) return error(ENOTDIR, kRename, from);
  }

  Slot moved;
  if (moving->kind == Entry::Kind::kNode || kind == HostKind::kRegular) {
    moved.kind = Slot::Kind::kFile;
    // A disk file gets a node on being moved, so its slot holds the contents themselves and does
    // not depend on a path.
    moved.file = moving->node ? moving->node : node_for(moving->facts, moving->disk_path);
    moved.file->ctime_ns = now_ns();
  } else {
    moved.kind = Slot::Kind::kDiskEntry;
    // A directory, symlink or device is not copied; the slot points to where it still lies on the
    // disk.
    moved.disk_path = moving->disk_path;
    bend();
  }
  // The replaced file loses its name here, since set_slot only overwrites the slot and leaves link
  // counts alone.
  if (there) {
    if (replaced->kind == Entry::Kind::kNode)
      drop_name(replaced->node);
    else if (there_kind == HostKind::kRegular)
      drop_name(node_for(replaced->facts, replaced->disk_path));
    else
      bend();
    if (there_kind == HostKind::kDirectory)
      lose_watches_of({replaced->facts.device, replaced->facts.inode});
  }
  if (kind == HostKind::kDirectory) {
    // A subdirectory's ".." counts among its parent's links.
    record_of(source->directory).links_delta -= 1;
    // Moving a directory from "p" to "q" gives -1 and +1; where it replaces a directory in "q",
    // one comes and one goes, so "q" gets 0. A rename within one directory adds up to 0.
    record_of(target->directory).links_delta += there ? 0 : 1;
  }
  // The source goes first, so a watcher of both directories' changes reads the removal before the
  // arrival.
  set_slot(*source, Slot{Slot::Kind::kGone, {}, {}}, source_disk_has);
  notify(source->directory.id, Notice::Kind::kRemoved, source->name);
  set_slot(*target, std::move(moved), target_disk_has);
  notify(target->directory.id, Notice::Kind::kMade, target->name);
  if (kind == HostKind::kDirectory) lose_watches_of({moving->facts.device, moving->facts.inode});
  return {};
}

// --- Directories -------------------------------------------------------------------

// The entries the dry run made or moved in come after the disk's own.
HostStatus DryHost::list(const std::string& directory,
                         const std::function<bool(std::string_view name)>& wanted,
                         const std::function<void(std::string_view name, const HostStat&)>& found) {
  HostResult<Directory> there = directory_at(directory, kOpendir, directory);
  if (!there) return there.error();
  // The disk follows a symlink where the disk has its target. Once paths bend,
  // or where the target is a file the dry run removed, the entry is looked at
  // again: a symlink is followed through the dry world, and left out where it
  // leads nowhere.
  auto seen_found = [&](std::string_view name, const HostStat& facts) {
    // The quick way for most listings: the disk's facts serve, with the run's changes laid over
    // them by seen.
    if (!bent_ && !removed(facts)) return found(name, seen(facts));
    std::string disk_path = host_joined(there->disk_path, name);
    HostResult<HostStat> itself = disk_.lstat(disk_path);
    if (!itself) return;
    if (itself->kind != HostKind::kSymlink) return found(name, seen(*itself));
    HostResult<Entry> target =
        followed(Entry{Entry::Kind::kDisk, nullptr, disk_path, *itself}, kOpendir, directory);
    // The name is skipped and the listing goes on; one dead symlink does not fail the call.
    if (!target || target->kind == Entry::Kind::kMissing) return;
    found(name, target->kind == Entry::Kind::kNode ? facts_of(*target->node) : seen(target->facts));
  };
  auto record = records_.find(there->id);
  // A record may have no slots, for instance after a file was made and removed again; the disk's
  // listing then needs no merging.
  if (record == records_.end() || record->second.slots.empty()) {
    if (HostStatus listed = disk_.list(there->disk_path, wanted, seen_found); !listed)
      return as_own(listed.error(), kOpendir, directory);
    return {};
  }
  const DirRecord& changes = record->second;
  HostStatus listed = disk_.list(
      there->disk_path,
      [&](std::string_view name) { return !changes.slots.contains(name) && wanted(name); },
      seen_found);
  if (!listed) return as_own(listed.error(), kOpendir, directory);
  // Collected first: the caller's calls may change the directory.
  std::vector<std::pair<std::string, Slot>> present;
  for (const auto& [name, slot] : changes.slots)
    if (slot.kind != Slot::Kind::kGone) present.emplace_back(name, slot);
  // An entry of a directory that may not be searched cannot be looked up.
  const bool can_search = disk_.may_execute(there->disk_path).ok();
  // The copied slots share ownership of their nodes, so a file removed by the caller during the
  // loop can still be described.
  for (const auto& [name, slot] : present) {
    if (!wanted(name) || !can_search) continue;
    if (slot.kind == Slot::Kind::kFile) {
      found(name, facts_of(*slot.file));
    } else if (HostResult<HostStat> facts = disk_.stat(slot.disk_path)) {
      found(name, seen(*facts));
    }
  }
  return {};
}

// Nothing is put on the disk; the answer is the open's, which needs the
// directory readable.
HostStatus DryHost::sync_directory(const std::string& path) {
  HostResult<Directory> there = directory_at(path, kOpen, path);
  if (!there) return there.error();
  // Only the open's verdict is wanted, so the handle is closed at once and never enters the dry
  // host's own handles.
  HostResult<int> opened = disk_.open(there->disk_path, OpenOptions{});
  if (!opened) return as_own(opened.error(), kOpen, path);
  (void)disk_.close(*opened);
  return {};
}

}  // namespace jorlu
