// DryHost: open files, by their handles. A file the dry run left alone is
// read through a handle of the disk's; one it changed or made is read and
// written through its node, whose bytes are the disk's under what was
// written. Writes count against the room left on the file system.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "sys/dry/dry_host.h"
#include "sys/seam/host_path.h"

namespace jorlu {

namespace {

using namespace dry_call;

constexpr std::uint64_t kOffsetMax = std::numeric_limits<std::int64_t>::max();
constexpr int kFirstHandle = 3;
// A read of disk bytes at most this long is remembered, so that writing the
// same bytes can keep a reference to them.
constexpr std::size_t kRememberedRead = std::size_t{1} << 20;
constexpr std::size_t kCachedDiskHandles = 4;

std::uint64_t blocks_of(std::uint64_t bytes, std::uint64_t block_size) {
  return bytes / block_size + (bytes % block_size != 0);
}

}  // namespace

// --- Handles -------------------------------------------------------------------

int DryHost::new_handle(OpenFile file) {
  int handle = kFirstHandle;
  for (const auto& [taken, open] : handles_) {
    if (taken != handle) break;
    ++handle;
  }
  handles_.emplace(handle, std::move(file));
  return handle;
}

DryHost::OpenFile* DryHost::open_file(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

HostResult<int> DryHost::open(const std::string& path, OpenOptions options) {
  HostResult<Place> place = place_of(path, kOpen);
  if (!place) return place.error();
  const bool writing = options.access != OpenAccess::kRead;
  if (place->name.empty()) {
    if (options.create_new) return error(EEXIST, kOpen, path);
    if (writing) return error(EISDIR, kOpen, path);
  } else if (place->slot) {
    if (HostStatus search = searchable(*place, kOpen, path); !search) return search.error();
  } else if (!writing && !options.create_new) {
    // A name the dry run left alone, read: the disk's own open answers, in one
    // call, unless what it opened is a file the dry run removed (a symlink of
    // the disk led to it), which is looked at again below.
    if (std::optional<HostResult<int>> opened = open_disk_for_reading(*place, path, options))
      return std::move(*opened);
  }
  HostResult<Entry> entry = entry_at(*place, kOpen, path);
  if (!entry) return entry.error();
  if (entry->kind == Entry::Kind::kDisk && entry->facts.kind == HostKind::kSymlink &&
      !options.no_follow && !options.create_new) {
    entry = followed(std::move(*entry), kOpen, path);
    if (!entry) return entry.error();
  }
  return open_entry(*place, *entry, path, options);
}

std::optional<HostResult<int>> DryHost::open_disk_for_reading(Place& place, const std::string& path,
                                                              OpenOptions options) {
  std::string disk_path = place.disk_path();
  if (place.trailing_slash) disk_path += '/';
  HostResult<int> opened = disk_.open(disk_path, options);
  if (!opened) return HostResult<int>(as_own(opened.error(), kOpen, path));
  HostResult<HostStat> facts = disk_.fstat(*opened);
  if (facts && removed(*facts)) {
    (void)disk_.close(*opened);
    return std::nullopt;
  }
  return reading_handle(*opened, facts, path, std::move(disk_path));
}

HostResult<int> DryHost::reading_handle(int opened, const HostResult<HostStat>& facts,
                                        const std::string& path, std::string disk_path) {
  if (!facts) {
    (void)disk_.close(opened);
    return as_own(facts.error(), kOpen, path);
  }
  OpenFile file;
  file.path = path;
  file.disk_path = std::move(disk_path);
  file.disk_handle = opened;
  file.id = {facts->device, facts->inode};
  file.kind = facts->kind;
  if (facts->kind == HostKind::kRegular) {
    if (auto node = nodes_.find(file.id); node != nodes_.end()) {
      file.node = node->second;
      ++file.node->opens;
    }
  }
  return new_handle(std::move(file));
}

HostResult<int> DryHost::open_entry(Place& place, const Entry& entry, const std::string& path,
                                    OpenOptions options) {
  const bool writing = options.access != OpenAccess::kRead;
  OpenFile file;
  file.access = options.access;
  file.path = path;
  if (entry.kind == Entry::Kind::kMissing) {
    if (!options.create_new) return error(ENOENT, kOpen, path);
    if (place.trailing_slash) return error(EISDIR, kOpen, path);
    if (HostStatus allowed = disk_.may_write(place.directory.disk_path); !allowed)
      return as_own(allowed.error(), kOpen, path);
    HostResult<NodePtr> made = new_node(place.directory, kOpen, path);
    if (!made) return made.error();
    NodePtr node = *made;
    bool disk_has_name = place.slot && place.slot->over_disk;
    set_slot(place, Slot{Slot::Kind::kFile, node, {}}, disk_has_name);
    notify(place.directory.id, Notice::Kind::kMade, place.name);
    ++node->opens;
    file.node = node;
    file.id = node->id;
    file.disk_path = place.directory.disk_path;
    return new_handle(std::move(file));
  }
  if (options.create_new) return error(EEXIST, kOpen, path);
  if (entry.kind == Entry::Kind::kNode) {
    if (place.trailing_slash) return error(ENOTDIR, kOpen, path);
    if (writing && !entry.node->owner_writable && !is_root()) return error(EACCES, kOpen, path);
    ++entry.node->opens;
    file.node = entry.node;
    file.id = entry.node->id;
    file.disk_path = entry.node->space_path;
    return new_handle(std::move(file));
  }

  std::string disk_path = entry.disk_path;
  if (place.trailing_slash) disk_path += '/';
  file.disk_path = disk_path;
  if (!writing) {
    HostResult<int> opened = disk_.open(disk_path, options);
    if (!opened) return as_own(opened.error(), kOpen, path);
    return reading_handle(*opened, disk_.fstat(*opened), path, disk_path);
  }
  if (entry.facts.kind == HostKind::kSymlink) return error(ELOOP, kOpen, path);
  const HostStat& facts = entry.facts;
  if (place.trailing_slash && facts.kind != HostKind::kDirectory)
    return error(ENOTDIR, kOpen, path);
  if (facts.kind == HostKind::kDirectory) return error(EISDIR, kOpen, path);
  // A pipe or a socket: nobody reads the pipe a dry run would open (a device
  // would open, but none stands where a run writes).
  if (facts.kind != HostKind::kRegular) return error(ENXIO, kOpen, path);
  if (HostStatus allowed = disk_.may_write(disk_path); !allowed)
    return as_own(allowed.error(), kOpen, path);
  NodePtr node = node_for(facts, disk_path);
  ++node->opens;
  file.node = node;
  file.id = node->id;
  return new_handle(std::move(file));
}

// Whether the file system makes unnamed files cannot be told without making
// one. The dry host takes it to, as the local file systems a node keeps its
// tree on do; where it does not (a FUSE or network mount), the run puts a
// named slot file in its place, to the same end.
HostResult<int> DryHost::open_unnamed(const std::string& directory) {
  HostResult<Directory> there = directory_at(directory, kOpen, directory);
  if (!there) return there.error();
  if (HostStatus allowed = disk_.may_write(there->disk_path); !allowed)
    return as_own(allowed.error(), kOpen, directory);
  HostResult<NodePtr> made = new_node(*there, kOpen, directory);
  if (!made) return made.error();
  NodePtr node = *made;
  node->unnamed = true;
  node->links = 0;
  ++node->opens;
  OpenFile file;
  file.node = node;
  file.id = node->id;
  file.access = OpenAccess::kWrite;
  file.path = directory;
  file.disk_path = there->disk_path;
  return new_handle(std::move(file));
}

HostResult<DryHost::NodePtr> DryHost::node_of(OpenFile& file, Call call, int handle) {
  if (file.node) return file.node;
  if (file.kind != HostKind::kRegular) return handle_error(EINVAL, call, handle);
  HostResult<HostStat> facts = disk_.fstat(file.disk_handle);
  if (!facts) return as_own(facts.error(), call, "handle " + std::to_string(handle));
  node_for(*facts, file.disk_path);  // attaches itself to this handle
  return file.node;
}

// --- Reading and writing ---------------------------------------------------------

HostResult<std::size_t> DryHost::read(int handle, void* buffer, std::size_t count) {
  return read_in(self_, handle, buffer, count);
}

HostResult<std::size_t> DryHost::read_in(Process& process, int handle, void* buffer,
                                         std::size_t count) {
  if (handle == 0 && standard(process, 0)) return disk_.read(0, buffer, count);
  OpenFile* file = open_file(handle);
  if (!file || file->access == OpenAccess::kWrite) return handle_error(EBADF, kRead, handle);
  if (file->kind == HostKind::kDirectory) return handle_error(EISDIR, kRead, handle);
  last_read_.buffer = nullptr;
  if (file->node) return read_node(*file, static_cast<char*>(buffer), count);
  HostResult<std::size_t> got = disk_.read(file->disk_handle, buffer, count);
  if (!got) return as_own(got.error(), kRead, "handle " + std::to_string(handle));
  if (file->kind == HostKind::kRegular && *got > 0 && *got <= kRememberedRead) {
    if (!file->disk)
      file->disk = std::make_shared<const DiskFile>(
          DiskFile{file->disk_path, file->id.device, file->id.inode});
    last_read_.buffer = static_cast<const char*>(buffer);
    last_read_.bytes.assign(static_cast<const char*>(buffer), *got);
    last_read_.disk = file->disk;
    last_read_.disk_offset = file->position;
  }
  file->position += *got;
  return got;
}

HostResult<std::size_t> DryHost::read_node(OpenFile& file, char* buffer, std::size_t count) {
  const FileNode& node = *file.node;
  const std::uint64_t at = file.position;
  std::size_t got = 0;
  int pieces = 0;
  FileData::Piece first;
  HostStatus failed;
  node.data.pieces(at, count, [&](const FileData::Piece& piece) {
    if (!failed) return;
    char* out = buffer + (piece.at - at);
    std::size_t length = static_cast<std::size_t>(piece.length);
    switch (piece.kind) {
      case FileData::Piece::Kind::kBytes:
        std::memcpy(out, piece.bytes, length);
        break;
      case FileData::Piece::Kind::kZeros:
        std::memset(out, 0, length);
        break;
      case FileData::Piece::Kind::kDisk:
        failed = read_disk(piece.disk, piece.disk_offset, out, length);
        break;
    }
    if (pieces++ == 0) first = piece;
    got += length;
  });
  if (!failed) return failed.error();
  if (pieces == 1 && first.kind == FileData::Piece::Kind::kDisk && got <= kRememberedRead) {
    last_read_.buffer = buffer;
    last_read_.bytes.assign(buffer, got);
    last_read_.disk = first.disk;
    last_read_.disk_offset = first.disk_offset;
  }
  file.position += got;
  return got;
}

HostResult<int> DryHost::disk_handle_of(const std::shared_ptr<const DiskFile>& disk) {
  for (const CachedHandle& cached : disk_handles_)
    if (cached.disk == disk) return cached.handle;
  HostResult<int> opened = disk_.open(disk->path, OpenOptions{});
  if (!opened) return opened;
  HostResult<HostStat> facts = disk_.fstat(*opened);
  if (!facts || facts->device != disk->device || facts->inode != disk->inode) {
    // Another process put another file there since: its bytes are not these.
    (void)disk_.close(*opened);
    return error(EIO, kRead, disk->path);
  }
  if (disk_handles_.size() == kCachedDiskHandles) {
    (void)disk_.close(disk_handles_.front().handle);
    disk_handles_.erase(disk_handles_.begin());
  }
  disk_handles_.push_back({disk, *opened});
  return *opened;
}

HostStatus DryHost::read_disk(const std::shared_ptr<const DiskFile>& disk, std::uint64_t offset,
                              char* buffer, std::size_t count) {
  HostResult<int> handle = disk_handle_of(disk);
  if (!handle) return handle.error();
  if (HostResult<std::uint64_t> at = disk_.seek(*handle, offset); !at) return at.error();
  while (count > 0) {
    HostResult<std::size_t> got = disk_.read(*handle, buffer, count);
    if (!got) return got.error();
    // Shorter on the disk than when the dry run took it: cut by another process.
    if (*got == 0) return error(EIO, kRead, disk->path);
    buffer += *got;
    count -= *got;
  }
  return {};
}

HostResult<std::size_t> DryHost::write(int handle, const void* data, std::size_t count) {
  return write_in(self_, handle, data, count);
}

HostResult<std::size_t> DryHost::write_in(Process& process, int handle, const void* data,
                                          std::size_t count) {
  if ((handle == 1 || handle == 2) && standard(process, handle)) {
    terminal_.write_out(handle, std::string_view(static_cast<const char*>(data), count));
    return count;
  }
  OpenFile* file = open_file(handle);
  if (!file || file->access == OpenAccess::kRead) return handle_error(EBADF, kWrite, handle);
  if (count == 0) return count;
  FileNode& node = *file->node;
  const std::uint64_t at = file->position;
  // A full file system takes what fits in the blocks left, then nothing.
  std::uint64_t limit = room_limit(node);
  if (at + count > limit && at + count > node.data.data_end()) {
    if (limit <= at) return handle_error(ENOSPC, kWrite, handle);
    count = static_cast<std::size_t>(limit - at);
  }
  const auto* bytes = static_cast<const char*>(data);
  const auto from = reinterpret_cast<std::uintptr_t>(bytes);
  const auto read_at = reinterpret_cast<std::uintptr_t>(last_read_.buffer);
  if (last_read_.buffer && from >= read_at && from - read_at + count <= last_read_.bytes.size() &&
      std::memcmp(bytes, last_read_.bytes.data() + (from - read_at), count) == 0)
    node.data.write_reference(at, last_read_.disk, last_read_.disk_offset + (from - read_at),
                              count);
  else
    node.data.write(at, std::string_view(bytes, count));
  count_blocks(node, node.data.data_end());
  node.mtime_ns = node.ctime_ns = now_ns();
  file->position += count;
  return count;
}

// --- Room ---------------------------------------------------------------------------

// Asked once a file system: what the disk has left then is what the dry
// run's changes are counted against. Where the disk cannot tell, nothing is
// held back.
DryHost::Room& DryHost::room_for(std::uint64_t device, const std::string& disk_path) {
  auto [room, made] = rooms_.try_emplace(device);
  if (made) {
    HostResult<FreeSpace> space = disk_.free_space(disk_path);
    if (space && space->block_size > 0) {
      room->second.disk = *space;
    } else {
      room->second.disk.block_size = 4096;
      room->second.disk.bytes = std::numeric_limits<std::uint64_t>::max() / 2;
      room->second.disk.files = std::numeric_limits<std::uint64_t>::max() / 2;
    }
  }
  return room->second;
}

// Counted by the end of its data, holes within it included: a file takes
// at most that many blocks, and the copies a run makes have none.
std::uint64_t DryHost::room_limit(FileNode& node) {
  Room& room = room_of(node);
  const std::uint64_t block = room.disk.block_size;
  if (!node.counted) {
    node.blocks = blocks_of(node.data.data_end(), block);
    node.counted = true;
  }
  std::int64_t left = static_cast<std::int64_t>(room.disk.bytes / block) - room.blocks;
  std::uint64_t blocks = node.blocks + (left > 0 ? static_cast<std::uint64_t>(left) : 0);
  return blocks > kOffsetMax / block ? kOffsetMax : blocks * block;
}

void DryHost::count_blocks(FileNode& node, std::uint64_t data_end) {
  Room& room = room_of(node);
  if (!node.counted) room_limit(node);
  std::uint64_t blocks = blocks_of(data_end, room.disk.block_size);
  room.blocks += static_cast<std::int64_t>(blocks) - static_cast<std::int64_t>(node.blocks);
  node.blocks = blocks;
}

// --- The rest of a handle's calls ----------------------------------------------------

HostStatus DryHost::close(int handle) {
  return close_in(self_, handle);
}

HostStatus DryHost::close_in(Process& process, int handle) {
  if (standard(process, handle)) {
    process.standard_closed[handle] = true;
    return {};
  }
  auto it = handles_.find(handle);
  if (it == handles_.end()) return handle_error(EBADF, kClose, handle);
  OpenFile file = std::move(it->second);
  handles_.erase(it);
  if (file.disk_handle >= 0) (void)disk_.close(file.disk_handle);
  if (auto lock = locks_.find(file.id); lock != locks_.end() && lock->second == handle)
    locks_.erase(lock);
  if (file.node) {
    --file.node->opens;
    if (file.node->links == 0 && file.node->opens == 0) release(file.node);
  }
  return {};
}

HostResult<std::uint64_t> DryHost::seek(int handle, std::uint64_t position) {
  if (standard(self_, handle)) return handle_error(ESPIPE, kLseek, handle);
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kLseek, handle);
  if (position > kOffsetMax) return handle_error(EINVAL, kLseek, handle);
  if (!file->node) {
    if (HostResult<std::uint64_t> at = disk_.seek(file->disk_handle, position); !at)
      return as_own(at.error(), kLseek, "handle " + std::to_string(handle));
  }
  return file->position = position;
}

HostResult<std::uint64_t> DryHost::position(int handle) {
  if (standard(self_, handle)) return handle_error(ESPIPE, kLseek, handle);
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kLseek, handle);
  return file->position;
}

HostStatus DryHost::truncate(int handle, std::uint64_t size) {
  if (standard(self_, handle)) return handle_error(EINVAL, kFtruncate, handle);
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kFtruncate, handle);
  if (file->access == OpenAccess::kRead || file->kind != HostKind::kRegular || size > kOffsetMax)
    return handle_error(EINVAL, kFtruncate, handle);
  FileNode& node = *file->node;
  node.data.resize(size);
  count_blocks(node, node.data.data_end());
  node.mtime_ns = node.ctime_ns = now_ns();
  return {};
}

// Nothing is put on the disk. A standard handle that is no file cannot be
// synced.
HostStatus DryHost::sync(int handle) {
  if (standard(self_, handle)) {
    HostResult<HostStat> facts = disk_.fstat(handle);
    if (!facts || facts->kind != HostKind::kRegular) return handle_error(EINVAL, kFsync, handle);
    return {};
  }
  if (!open_file(handle)) return handle_error(EBADF, kFsync, handle);
  return {};
}

// Only the owner (or root) sets a time of its choosing, and not on a
// read-only mount.
HostStatus DryHost::set_modification_time(int handle, std::int64_t mtime_ns) {
  if (standard(self_, handle)) return {};
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kFutimens, handle);
  HostResult<HostStat> facts = fstat(handle);
  if (!facts) return as_own(facts.error(), kFutimens, "handle " + std::to_string(handle));
  if (facts->owner != user_ && !is_root()) return handle_error(EPERM, kFutimens, handle);
  if (file->access == OpenAccess::kRead && !file->disk_path.empty()) {
    HostStatus allowed = disk_.may_write(file->disk_path);
    if (!allowed && allowed.error_number() == EROFS) return handle_error(EROFS, kFutimens, handle);
  }
  if (file->kind == HostKind::kDirectory) {
    record_of(Directory{file->id, file->disk_path, {}}).changed_ns = mtime_ns;
    return {};
  }
  HostResult<NodePtr> node = node_of(*file, kFutimens, handle);
  if (!node) return node.error();
  (*node)->mtime_ns = mtime_ns;
  (*node)->ctime_ns = now_ns();
  return {};
}

HostResult<HostStat> DryHost::fstat(int handle) {
  return fstat_in(self_, handle);
}

HostResult<HostStat> DryHost::fstat_in(Process& process, int handle) {
  if (standard(process, handle)) return disk_.fstat(handle);
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kFstat, handle);
  if (file->node) return facts_of(*file->node);
  HostResult<HostStat> facts = disk_.fstat(file->disk_handle);
  if (!facts) return as_own(facts.error(), kFstat, "handle " + std::to_string(handle));
  return seen(*facts);
}

HostResult<DataStretch> DryHost::next_data(int handle, std::uint64_t from) {
  if (standard(self_, handle)) return handle_error(ESPIPE, kLseek, handle);
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kFstat, handle);
  if (!file->node) {
    HostResult<DataStretch> stretch = disk_.next_data(file->disk_handle, from);
    if (!stretch) return as_own(stretch.error(), kLseek, "handle " + std::to_string(handle));
    return stretch;
  }
  const FileData& data = file->node->data;
  const std::uint64_t size = data.size();
  if (from >= size) return DataStretch{size, size};
  // The holes of a disk file the dry run left as it is are the disk's; the
  // dry host keeps none of its own.
  if (data.untouched()) {
    HostResult<int> disk_handle = disk_handle_of(data.base());
    if (disk_handle) {
      if (HostResult<DataStretch> stretch = disk_.next_data(*disk_handle, from))
        return DataStretch{std::min(stretch->start, size), std::min(stretch->end, size)};
    }
  }
  return DataStretch{from, size};
}

// Locks between the dry run's own handles are kept here. A lock another
// process holds on a disk file refuses a try; a wait for it is taken to end
// (the holder lets go), as a run's would, and is noted.
HostStatus DryHost::lock(int handle, bool wait) {
  if (standard(self_, handle)) return {};
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kFlock, handle);
  auto held = locks_.find(file->id);
  if (held != locks_.end()) {
    if (held->second == handle) return {};
    // No other process here lets go of it: waiting would never end.
    return handle_error(wait ? EDEADLK : EWOULDBLOCK, kFlock, handle);
  }
  const bool on_disk = !file->node || file->node->data.base();
  if (on_disk) {
    if (int holder = disk_.lock_holder(file->disk_path).lock.pid; holder != 0) {
      if (!wait) return handle_error(EWOULDBLOCK, kFlock, handle);
      guesses_.push_back({Guess::Kind::kLockHeld, file->disk_path, holder});
    }
  }
  locks_[file->id] = handle;
  return {};
}

HostStatus DryHost::link(int handle, const std::string& path) {
  OpenFile* file = open_file(handle);
  if (!file) return handle_error(EBADF, kLinkat, handle);
  HostResult<Place> place = place_of(path, kLinkat);
  if (!place) return place.error();
  if (place->name.empty()) return error(EEXIST, kLinkat, path);
  if (place->slot) {
    if (HostStatus search = searchable(*place, kLinkat, path); !search) return search;
  }
  HostResult<Entry> there = entry_at(*place, kLinkat, path);
  if (!there) return there.error();
  if (there->kind != Entry::Kind::kMissing) return error(EEXIST, kLinkat, path);
  HostStatus allowed = disk_.may_write(place->directory.disk_path);
  if (!allowed && allowed.error_number() == EROFS) return as_own(allowed.error(), kLinkat, path);
  if (file->id.device != place->directory.id.device) return error(EXDEV, kLinkat, path);
  if (!allowed) return as_own(allowed.error(), kLinkat, path);
  if (file->kind == HostKind::kDirectory) return error(EPERM, kLinkat, path);
  HostResult<NodePtr> node = node_of(*file, kLinkat, handle);
  if (!node) return node.error();
  // A file whose last name went cannot be named again; an unnamed one can.
  if ((*node)->links == 0 && !(*node)->unnamed) return error(ENOENT, kLinkat, path);
  (*node)->unnamed = false;
  ++(*node)->links;
  (*node)->ctime_ns = now_ns();
  bool disk_has_name = place->slot && place->slot->over_disk;
  set_slot(*place, Slot{Slot::Kind::kFile, *node, {}}, disk_has_name);
  notify(place->directory.id, Notice::Kind::kMade, place->name);
  return {};
}

}  // namespace jorlu
