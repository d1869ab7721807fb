// DryHost: where a path leads in the dry world, and what is there.
//
// The dry run makes no directory and removes none; it changes the entries
// in them. So long as no directory, symlink or device has changed its place
// (bent_), the disk resolves the directories of a path exactly as the dry
// world would, in one call; a path the disk cannot resolve may lead through
// a name the dry run made or removed, and is walked component by component
// through the changes. Once something has been bent, every path is walked.
//
// Where a directory's path leads is remembered until something bends: the
// disk is taken as it stands, and a directory another process moves
// meanwhile is not seen to move. What lies in a directory is asked each time
// (the disk's call on the whole path checks the way there again, and an
// answer the dry run gives from its own changes asks whether the directory
// may still be searched).
#include <cerrno>

#include "sys/dry/dry_host.h"
#include "sys/seam/host_path.h"

namespace jorlu {

namespace {

using namespace dry_call;

constexpr std::size_t kPathMax = 4096;  // with its terminating NUL
constexpr std::size_t kNameMax = 255;
constexpr int kSymlinksFollowed = 40;
constexpr std::size_t kDirectoriesKept = 4096;

}  // namespace

std::string DryHost::Place::disk_path() const {
  return name.empty() ? directory.disk_path : host_joined(directory.disk_path, name);
}

HostResult<DryHost::Directory> DryHost::root() {
  if (!root_) {
    HostResult<HostStat> facts = disk_.stat("/");
    if (!facts) return facts.error();
    root_ = Directory{{facts->device, facts->inode}, "/", "/"};
  }
  return *root_;
}

DryHost::Slot* DryHost::slot_in(const Identity& directory, std::string_view name) {
  auto record = records_.find(directory);
  if (record == records_.end()) return nullptr;
  auto slot = record->second.slots.find(name);
  return slot == record->second.slots.end() ? nullptr : &slot->second;
}

HostResult<DryHost::Place> DryHost::place_of(const std::string& path, Call call,
                                             const std::string& subject) {
  if (path.empty()) return error(ENOENT, call, subject);
  if (path.size() >= kPathMax) return error(ENAMETOOLONG, call, subject);
  if (!path.starts_with('/'))
    return place_of(host_joined(disk_.working_directory(), path), call, subject);
  std::string_view body = path;
  Place place;
  while (body.size() > 1 && body.back() == '/') {
    body.remove_suffix(1);
    place.trailing_slash = true;
  }
  std::size_t slash = body.rfind('/');
  std::string_view name = body.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    HostResult<Directory> itself = directory_at(std::string(body), call, subject);
    if (!itself) return itself.error();
    place.directory = std::move(*itself);
    return place;
  }
  HostResult<Directory> parent = directory_at(
      slash == 0 ? std::string("/") : std::string(body.substr(0, slash)), call, subject);
  if (!parent) return parent.error();
  if (name.size() > kNameMax) return error(ENAMETOOLONG, call, subject);
  place.directory = std::move(*parent);
  place.name = std::string(name);
  place.slot = slot_in(place.directory.id, place.name);
  return place;
}

HostResult<DryHost::Directory> DryHost::directory_at(const std::string& path, Call call,
                                                     const std::string& subject) {
  if (auto known = directories_.find(path); known != directories_.end()) return known->second;
  std::optional<Directory> found;
  if (!bent_) {
    HostResult<HostStat> facts = disk_.stat(path);
    if (facts && facts->kind == HostKind::kDirectory)
      found = Directory{{facts->device, facts->inode}, path, {}};
  }
  if (!found) {
    HostResult<std::vector<Directory>> chain = walk(path, call, subject, 0);
    if (!chain) return chain.error();
    found = std::move(chain->back());
  }
  if (directories_.size() >= kDirectoriesKept) directories_.clear();
  directories_.emplace(path, *found);
  return std::move(*found);
}

// As the kernel walks a path: each directory on the way must be searchable
// before its next component is looked up, "." stays, ".." goes up, a symlink
// leads where the disk resolves it.
HostResult<std::vector<DryHost::Directory>> DryHost::walk(const std::string& path, Call call,
                                                          const std::string& subject, int depth) {
  if (depth > kSymlinksFollowed) return error(ELOOP, call, subject);
  std::string absolute =
      path.starts_with('/') ? path : host_joined(disk_.working_directory(), path);
  HostResult<Directory> top = root();
  if (!top) return as_own(top.error(), call, subject);
  std::vector<Directory> chain{*top};
  for (const std::string& part : split_host_components(absolute)) {
    const Directory& here = chain.back();
    if (HostStatus search = disk_.may_execute(here.disk_path); !search)
      return as_own(search.error(), call, subject);
    if (part == ".") continue;
    if (part == "..") {
      if (chain.size() > 1) chain.pop_back();
      continue;
    }
    if (part.size() > kNameMax) return error(ENAMETOOLONG, call, subject);
    std::string entry_path;
    if (const Slot* slot = slot_in(here.id, part)) {
      if (slot->kind == Slot::Kind::kGone) return error(ENOENT, call, subject);
      if (slot->kind == Slot::Kind::kFile) return error(ENOTDIR, call, subject);
      entry_path = slot->disk_path;
    } else {
      entry_path = host_joined(here.disk_path, part);
    }
    HostResult<HostStat> facts = disk_.lstat(entry_path);
    if (!facts) return as_own(facts.error(), call, subject);
    if (facts->kind == HostKind::kSymlink) {
      // The target as the disk resolves it, walked again through the dry
      // world's changes.
      HostResult<std::string> target = disk_.real_path(entry_path);
      if (!target) return as_own(target.error(), call, subject);
      HostResult<std::vector<Directory>> followed = walk(*target, call, subject, depth + 1);
      if (!followed) return followed.error();
      chain = std::move(*followed);
      continue;
    }
    if (facts->kind != HostKind::kDirectory) return error(ENOTDIR, call, subject);
    Directory next{{facts->device, facts->inode}, entry_path, host_joined(here.real_path, part)};
    chain.push_back(std::move(next));
  }
  return chain;
}

HostResult<DryHost::Entry> DryHost::entry_at(Place& place, Call call, const std::string& subject) {
  Entry entry;
  if (place.name.empty()) {
    HostResult<HostStat> facts = disk_.stat(place.directory.disk_path);
    if (!facts) return as_own(facts.error(), call, subject);
    entry.kind = Entry::Kind::kDisk;
    entry.disk_path = place.directory.disk_path;
    entry.facts = *facts;
    return entry;
  }
  std::string disk_path;
  if (const Slot* slot = place.slot) {
    if (slot->kind == Slot::Kind::kGone) return entry;
    if (slot->kind == Slot::Kind::kFile) {
      entry.kind = Entry::Kind::kNode;
      entry.node = slot->file;
      entry.facts = facts_of(*slot->file);
      return entry;
    }
    disk_path = slot->disk_path;
  } else {
    disk_path = place.disk_path();
  }
  HostResult<HostStat> facts = disk_.lstat(disk_path);
  if (!facts) {
    if (facts.error_number() == ENOENT) return entry;
    return as_own(facts.error(), call, subject);
  }
  entry.kind = Entry::Kind::kDisk;
  entry.disk_path = std::move(disk_path);
  entry.facts = *facts;
  return entry;
}

HostStatus DryHost::searchable(const Place& place, Call call, const std::string& subject) {
  if (HostStatus search = disk_.may_execute(place.directory.disk_path); !search)
    return as_own(search.error(), call, subject);
  return {};
}

HostStat DryHost::facts_of(const FileNode& node) const {
  HostStat facts;
  facts.kind = HostKind::kRegular;
  facts.owner_writable = node.owner_writable;
  facts.size = node.data.size();
  facts.mtime_ns = node.mtime_ns;
  facts.ctime_ns = node.ctime_ns;
  facts.device = node.id.device;
  facts.inode = node.id.inode;
  facts.owner = node.owner;
  facts.group = node.group;
  facts.mode = node.mode;
  facts.links = node.links;
  return facts;
}

HostStat DryHost::seen(const HostStat& disk_facts) const {
  Identity id{disk_facts.device, disk_facts.inode};
  if (disk_facts.kind == HostKind::kRegular) {
    if (auto node = nodes_.find(id); node != nodes_.end()) return facts_of(*node->second);
  } else if (disk_facts.kind == HostKind::kDirectory) {
    if (auto record = records_.find(id); record != records_.end()) {
      HostStat facts = disk_facts;
      if (record->second.changed_ns) facts.mtime_ns = facts.ctime_ns = *record->second.changed_ns;
      facts.links = static_cast<std::uint64_t>(static_cast<std::int64_t>(facts.links) +
                                               record->second.links_delta);
      return facts;
    }
  }
  return disk_facts;
}

// A symlink of the disk leads where the disk resolves it, and that path is
// looked up again in the dry world: a target the dry run removed is gone, one
// it changed shows its change. (A target that is not on the disk cannot be
// resolved without reading the link: the link leads nowhere.)
HostResult<DryHost::Entry> DryHost::followed(Entry entry, Call call, const std::string& subject) {
  for (int depth = 0; entry.kind == Entry::Kind::kDisk && entry.facts.kind == HostKind::kSymlink;
       ++depth) {
    if (depth == kSymlinksFollowed) return error(ELOOP, call, subject);
    HostResult<std::string> target = disk_.real_path(entry.disk_path);
    if (!target) return as_own(target.error(), call, subject);
    HostResult<Place> place = place_of(*target, call, subject);
    if (!place) return place.error();
    HostResult<Entry> next = entry_at(*place, call, subject);
    if (!next) return next.error();
    entry = std::move(*next);
  }
  return entry;
}

bool DryHost::removed(const HostStat& disk_facts) const {
  if (disk_facts.kind != HostKind::kRegular) return false;
  Identity id{disk_facts.device, disk_facts.inode};
  if (auto node = nodes_.find(id); node != nodes_.end()) return node->second->links == 0;
  return removed_.count(id) != 0;
}

HostResult<HostStat> DryHost::facts_at(Place& place, bool follow, Call call,
                                       const std::string& subject) {
  if (place.name.empty()) {
    HostResult<HostStat> facts = disk_.stat(place.directory.disk_path);
    if (!facts) return as_own(facts.error(), call, subject);
    return seen(*facts);
  }
  if (place.slot) {
    if (HostStatus search = searchable(place, call, subject); !search) return search.error();
  }
  HostResult<Entry> entry = entry_at(place, call, subject);
  if (!entry) return entry.error();
  if (entry->kind == Entry::Kind::kDisk && entry->facts.kind == HostKind::kSymlink &&
      (follow || place.trailing_slash)) {
    entry = followed(std::move(*entry), call, subject);
    if (!entry) return entry.error();
  }
  if (entry->kind == Entry::Kind::kMissing) return error(ENOENT, call, subject);
  if (place.trailing_slash && entry->facts.kind != HostKind::kDirectory)
    return error(ENOTDIR, call, subject);
  return entry->kind == Entry::Kind::kNode ? facts_of(*entry->node) : seen(entry->facts);
}

HostResult<std::string> DryHost::real_path_of(const Directory& directory, Call call,
                                              const std::string& subject) {
  if (!directory.real_path.empty()) return directory.real_path;
  if (auto known = real_paths_.find(directory.id); known != real_paths_.end()) return known->second;
  HostResult<std::string> real = disk_.real_path(directory.disk_path);
  if (!real) return as_own(real.error(), call, subject);
  if (real_paths_.size() >= kDirectoriesKept) real_paths_.clear();
  real_paths_.emplace(directory.id, *real);
  return real;
}

}  // namespace jorlu
