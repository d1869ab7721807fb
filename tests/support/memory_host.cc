/*
 * Keeps a whole file system in memory and answers the Host calls from it with the error numbers a
 * Linux kernel would give. A table maps each absolute path to a shared node, and each open handle
 * shares the node it was opened on, so a file's bytes outlast its last name while a handle is
 * open. Calls that take a path go through resolve() first, then check permissions, then change the
 * table through name() and unname(), which also stamp times and queue notices. The test's own
 * calls use fold() instead, skip permissions and throw on misuse. Time is a counter that moves
 * only when the model moves it, so runs repeat exactly.
 */
#include "tests/support/memory_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "sys/seam/host_path.h"

namespace jorlu::test {
namespace {

// The search for a free handle starts here, which keeps new handles clear of the standard ones and
// lets 0 stand for "nobody" in a node's lock_holder.
constexpr int kFirstHandle = 5;
constexpr std::uint64_t kDevice = 1;
constexpr std::size_t kPathMax = 4096;  // with its terminating NUL
constexpr std::size_t kNameMax = 255;
// File offsets are signed 64-bit numbers on the host, so seek and truncate answer EINVAL above
// this, although their parameters are unsigned.
constexpr std::uint64_t kOffsetMax = std::numeric_limits<std::int64_t>::max();

// The result converts to both HostStatus and HostResult, so each call can return it directly.
// Callers mostly pass the path as it was given to them, not the resolved one.
HostError fail(int number, HostCall call, std::string subject) {
  return HostError{number, call, std::move(subject)};
}

HostError bad_handle(int number, HostCall call, int handle) {
  return fail(number, call, "handle " + std::to_string(handle));
}

// Whether `path` lies below `directory`.
bool below(const std::string& path, const std::string& directory) {
  // The added slash keeps "/AB" from counting as below "/A". The root needs its own case because
  // "/" plus "/" would match no path. A directory is not below itself.
  return directory == "/" ? path != "/" : path.starts_with(directory + "/");
}

}  // namespace

// The root is entered by hand because name() books an entry in its parent, and the root has none.
// resolve() relies on this entry being there.
MemoryHost::MemoryHost() {
  NodePtr root = new_node(true);
  root->links = 2;
  nodes_["/"] = root;
}

// --- The test's side ---------------------------------------------------------

std::string MemoryHost::fold(std::string_view host_path) const {
  // Works on the text alone and looks nothing up: "/a/none/../b" becomes "/a/b" even if "/a/none"
  // does not exist, where resolve() would answer ENOENT.
  std::string absolute =
      host_path.starts_with('/') ? std::string(host_path) : cwd + "/" + std::string(host_path);
  std::string folded = "/";
  for (std::string_view part : split_host_components(absolute)) {
    if (part == ".") continue;
    if (part == "..")
      folded = host_parent(folded);
    else
      folded = host_joined(folded, part);
  }
  return folded;
}

// The pointer is borrowed: it stays good only while a name or an open handle still holds the node.
const MemoryHost::Node* MemoryHost::node_at(std::string_view host_path) const {
  auto it = nodes_.find(fold(host_path));
  return it == nodes_.end() ? nullptr : it->second.get();
}

// Makes the missing directories from the top down, since name() needs the parent in the table: for
// "/a/b" first "/a", then "/a/b". Directories already there stay as they are, and doing it twice
// does no harm.
void MemoryHost::add_directory(std::string_view host_path) {
  std::string folded = fold(host_path), at = "/";
  for (std::string_view part : split_host_components(folded)) {
    at = host_joined(at, part);
    auto it = nodes_.find(at);
    if (it == nodes_.end())
      name(at, new_node(true));
    else if (!it->second->directory)
      throw std::invalid_argument("a file where a directory must be: " + at);
  }
}

void MemoryHost::add_file(std::string_view host_path, std::string_view bytes, bool read_only) {
  std::string path = fold(host_path);
  if (path == "/") throw std::invalid_argument("the root is no file");
  add_directory(host_parent(path));
  auto it = nodes_.find(path);
  NodePtr node;
  if (it == nodes_.end()) {
    node = new_node(false);
    name(path, node);
  } else {
    // The node of an existing file is kept and only its contents replaced, so open handles and
    // other names of the file see the new bytes.
    node = it->second;
    if (node->directory) throw std::invalid_argument("a directory where a file must be: " + path);
  }
  node->data = bytes;
  node->owner_writable = !read_only;
  node->mtime_ns = node->ctime_ns = tick();
}

// A file already at this path is emptied, because add_file() sets its bytes to none before the
// execute bit is given.
void MemoryHost::add_program(std::string_view host_path) {
  add_file(host_path, "");
  nodes_.at(fold(host_path))->executable = true;
}

// For a directory the `executable` flag means leave to search it. Without it the entries stay in
// the table, but resolve() answers EACCES for a path leading through it and the host's listing
// leaves them out.
void MemoryHost::set_searchable(std::string_view directory, bool searchable) {
  auto it = nodes_.find(fold(directory));
  if (it == nodes_.end() || !it->second->directory)
    throw std::invalid_argument("no directory: " + std::string(directory));
  it->second->executable = searchable;
  it->second->ctime_ns = tick();
}

// On a directory this governs making, removing and renaming its entries. Handles already open for
// writing go on working, since write() looks at the handle's access and not at this flag.
void MemoryHost::set_writable(std::string_view host_path, bool writable) {
  auto it = nodes_.find(fold(host_path));
  if (it == nodes_.end()) throw std::invalid_argument("nothing at " + std::string(host_path));
  it->second->owner_writable = writable;
  it->second->ctime_ns = tick();
}

// From here on the node no longer follows `user`, which facts() reports for nodes without an owner
// of their own. Permission checks do not look at the owner.
void MemoryHost::set_owner(std::string_view host_path, std::uint32_t owner, std::uint32_t group) {
  auto it = nodes_.find(fold(host_path));
  if (it == nodes_.end()) throw std::invalid_argument("nothing at " + std::string(host_path));
  it->second->owner = owner;
  it->second->group = group;
  it->second->ctime_ns = tick();
}

void MemoryHost::set_mode_bits(std::string_view host_path, std::uint32_t bits) {
  auto it = nodes_.find(fold(host_path));
  if (it == nodes_.end()) throw std::invalid_argument("nothing at " + std::string(host_path));
  // The mask drops the owner's three bits, which facts() builds from the node's flags. 04755 is
  // kept as 04055 and is reported as 04755 again if the node is writable and executable.
  it->second->other_bits = bits & 07077;
  it->second->ctime_ns = tick();
}

// Looks in the table without any permission check, so a test can see what a host call would refuse
// to show.
bool MemoryHost::exists(std::string_view host_path) const {
  return node_at(host_path) != nullptr;
}

bool MemoryHost::is_directory(std::string_view host_path) const {
  const Node* n = node_at(host_path);
  return n && n->directory;
}

// A missing path, a directory and an empty file all give the empty string; exists() and
// is_directory() tell them apart.
std::string MemoryHost::file(std::string_view host_path) const {
  const Node* n = node_at(host_path);
  return n && !n->directory ? n->data : std::string();
}

std::vector<std::string> MemoryHost::list(std::string_view host_path) const {
  std::string directory = fold(host_path);
  std::vector<std::string> names;
  // The range covers the whole tree below the directory, so deeper entries are sorted out by their
  // parent: of "/d/e" and "/d/e/f" only "e" is listed for "/d".
  for (auto it = first_below(directory); it != nodes_.end() && below(it->first, directory); ++it)
    if (host_parent(it->first) == directory) names.emplace_back(host_last_component(it->first));
  return names;
}

// --- The model ----------------------------------------------------------------

// The entries below a directory follow one another in byte order, from
// "DIR/" on ("DIR-X" sorts before it).
std::map<std::string, MemoryHost::NodePtr>::const_iterator MemoryHost::first_below(
    const std::string& directory) const {
  auto it = nodes_.lower_bound(directory == "/" ? directory : directory + "/");
  // The root is its own lower bound, and a directory is not one of its own entries.
  if (it != nodes_.end() && it->first == "/") ++it;
  return it;
}

// Moves the clock by one microsecond and gives the new time, so of two stamps taken from here the
// later one is always greater.
std::int64_t MemoryHost::tick() {
  return clock_ns_ += 1000;
}

// The node has no name yet: the caller passes it to name(), or marks it unnamed and ties it to a
// handle. Inode numbers count up and are not used again after a file is gone.
MemoryHost::NodePtr MemoryHost::new_node(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->executable = directory;
  node->other_bits = directory ? 055 : 044;
  node->inode = ++last_inode_;
  node->mtime_ns = node->ctime_ns = tick();
  return node;
}

// `privileged` plays the superuser here and in may_write() below: it overrides the flags of the
// node.
bool MemoryHost::may_search(const Node& directory) const {
  return privileged || directory.executable;
}

bool MemoryHost::may_write(const Node& node) const {
  return privileged || node.owner_writable;
}

HostStat MemoryHost::facts(const Node& node) const {
  HostStat s;
  s.kind = node.directory ? HostKind::kDirectory : HostKind::kRegular;
  s.owner_writable = node.owner_writable;
  s.size = node.directory ? 0 : node.data.size();
  s.mtime_ns = node.mtime_ns;
  s.ctime_ns = node.ctime_ns;
  s.device = kDevice;
  s.inode = node.inode;
  s.owner = node.owner.value_or(user);
  s.group = node.group;
  // Owner read is always set, as the model has no unreadable files. A writable plain file gives
  // 0400 + 0200 + 044 = 0644, a writable, searchable directory 0400 + 0200 + 0100 + 055 = 0755.
  s.mode = 0400 | (node.owner_writable ? 0200 : 0) | (node.executable ? 0100 : 0) | node.other_bits;
  s.links = node.links;
  return s;
}

// Compares nodes and not paths, so a watch holds when a directory further up is renamed.
// `directory` must be in the table, or at() throws.
void MemoryHost::notify(const std::string& directory, Notice::Kind kind, std::string_view name) {
  if (watched_ && nodes_.at(directory) == watched_) notices_.push_back({kind, std::string(name)});
}

// The parent must already be in the table. A file gains one link with each name it gets, and node
// and parent share one time stamp.
void MemoryHost::name(const std::string& path, const NodePtr& node) {
  nodes_[path] = node;
  std::string parent_path = host_parent(path);
  Node& parent = *nodes_.at(parent_path);
  if (node->directory) {
    node->links = 2;
    ++parent.links;
  } else {
    ++node->links;
  }
  node->ctime_ns = tick();
  parent.mtime_ns = parent.ctime_ns = node->ctime_ns;
  notify(parent_path, Notice::Kind::kMade, host_last_component(path));
}

void MemoryHost::unname(const std::string& path, bool noticed) {
  // This copy keeps the node alive after its entry is erased, for the bookkeeping that follows.
  // Afterwards it lives on only through other names, handles or the caller's own pointer.
  NodePtr node = nodes_.at(path);
  nodes_.erase(path);
  std::string parent_path = host_parent(path);
  Node& parent = *nodes_.at(parent_path);
  if (node->directory) {
    node->links = 0;
    --parent.links;
  } else {
    --node->links;
  }
  node->ctime_ns = tick();
  parent.mtime_ns = parent.ctime_ns = node->ctime_ns;
  if (node == watched_) {
    // The watched directory went (moved away or replaced): nothing is known.
    notices_.push_back({Notice::Kind::kLost, ""});
    watched_.reset();
  } else if (noticed) {
    notify(parent_path, Notice::Kind::kRemoved, host_last_component(path));
  }
}

// Walks the path as the kernel does, component by component: each directory
// on the way must be one (ENOTDIR) and searchable (EACCES) before its next
// component is looked up (ENOENT when missing and not the last).
HostResult<MemoryHost::Found> MemoryHost::resolve(const std::string& path, HostCall call) const {
  // Success does not mean that something is there: when only the last component is missing, Found
  // carries a null node and the path it would have. Each caller must test the node before using
  // it.
  if (path.empty()) return fail(ENOENT, call, path);
  // The limit counts the terminating NUL, so 4095 bytes are the longest path that passes. It is
  // checked on the path as given, before the working directory is put in front.
  if (path.size() >= kPathMax) return fail(ENAMETOOLONG, call, path);
  std::string absolute = path.starts_with('/') ? path : cwd + "/" + path;
  std::vector<std::string> parts = split_host_components(absolute);
  // The slash is lost when the path is split, so it is noted here; "/" alone has no components and
  // does not count.
  bool trailing_slash = absolute.ends_with('/') && !parts.empty();
  std::string at = "/";
  NodePtr current = nodes_.at(at);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Tested before "." and ".." are handled, so "file/." and "file/.." give ENOTDIR too.
    if (!current->directory) return fail(ENOTDIR, call, path);
    if (!may_search(*current)) return fail(EACCES, call, path);
    std::string_view part = parts[i];
    if (part.size() > kNameMax) return fail(ENAMETOOLONG, call, path);
    if (part == ".") continue;
    if (part == "..") {
      at = host_parent(at);
      current = nodes_.at(at);
      continue;
    }
    std::string next = host_joined(at, part);
    auto it = nodes_.find(next);
    if (it == nodes_.end()) {
      if (i + 1 < parts.size()) return fail(ENOENT, call, path);
      return Found{next, nullptr, trailing_slash};
    }
    at = std::move(next);
    current = it->second;
  }
  // A path such as "file/" asks for a directory, so a plain file at its end is refused.
  if (trailing_slash && !current->directory) return fail(ENOTDIR, call, path);
  return Found{at, current, trailing_slash};
}

// Null for a handle that is not open. The pointer leads into the map and holds until that handle
// is closed; opening others does not move it.
MemoryHost::OpenFile* MemoryHost::open_file(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int MemoryHost::new_handle(NodePtr node, OpenAccess access) {
  int handle = kFirstHandle;
  while (handles_.count(handle)) ++handle;  // the lowest free one, as the kernel gives
  handles_[handle] = OpenFile{std::move(node), access};
  return handle;
}

// --- Open files ------------------------------------------------------------------

HostResult<int> MemoryHost::open(const std::string& path, OpenOptions options) {
  auto found = resolve(path, HostCall::kOpen);
  if (!found) return found.error();
  NodePtr node = found->node;
  if (!node) {
    // Without create_new a missing file is never made, and with it an existing one is never
    // opened.
    if (!options.create_new) return fail(ENOENT, HostCall::kOpen, path);
    if (found->trailing_slash) return fail(EISDIR, HostCall::kOpen, path);
    // Making an entry needs a writable parent. The lookup cannot throw, because resolve() has just
    // walked through that directory.
    if (!may_write(*nodes_.at(host_parent(found->path))))
      return fail(EACCES, HostCall::kOpen, path);
    node = new_node(false);
    name(found->path, node);
    writes.push_back(found->path);
    return new_handle(node, options.access);
  }
  if (options.create_new) return fail(EEXIST, HostCall::kOpen, path);
  bool writing = options.access != OpenAccess::kRead;
  // A directory can be opened for reading only; read() on such a handle then answers EISDIR.
  if (node->directory && writing) return fail(EISDIR, HostCall::kOpen, path);
  if (writing && !may_write(*node)) return fail(EACCES, HostCall::kOpen, path);
  (writing ? writes : reads).push_back(found->path);
  return new_handle(node, options.access);
}

HostResult<int> MemoryHost::open_unnamed(const std::string& directory) {
  auto found = resolve(directory, HostCall::kOpen);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kOpen, directory);
  if (!found->node->directory) return fail(ENOTDIR, HostCall::kOpen, directory);
  if (!may_write(*found->node)) return fail(EACCES, HostCall::kOpen, directory);
  // Checked last, so a missing or unwritable directory still gives its own error even when unnamed
  // files are refused.
  if (refuse_unnamed_files) return fail(EOPNOTSUPP, HostCall::kOpen, directory);
  NodePtr node = new_node(false);
  // The node is in no directory and lives through its handle alone. The flag tells it from a file
  // whose last name was removed, which also has no links, and lets link() name it.
  node->unnamed = true;
  // There is no file path to record, so the directory stands in for it.
  writes.push_back(found->path);
  return new_handle(node, OpenAccess::kWrite);
}

HostResult<std::size_t> MemoryHost::read(int handle, void* buffer, std::size_t count) {
  if (handle == 0 && standard(0)) return std::size_t{0};  // at the end of input
  OpenFile* f = open_file(handle);
  if (!f || f->access == OpenAccess::kWrite) return bad_handle(EBADF, HostCall::kRead, handle);
  if (f->node->directory) return bad_handle(EISDIR, HostCall::kRead, handle);
  const std::string& data = f->node->data;
  std::size_t taken = 0;
  // At or past the end nothing is copied and 0 is returned. With 10 bytes, position 8 and a count
  // of 5, the last 2 are read.
  if (f->position < data.size()) {
    taken = std::min<std::size_t>(count, data.size() - f->position);
    std::memcpy(buffer, data.data() + f->position, taken);
    f->position += taken;
  }
  return taken;
}

HostResult<std::size_t> MemoryHost::write(int handle, const void* data, std::size_t count) {
  std::string_view bytes(static_cast<const char*>(data), count);
  if ((handle == 1 || handle == 2) && standard(handle)) {
    (handle == 1 ? out : err).append(bytes);
    return count;
  }
  OpenFile* f = open_file(handle);
  if (!f || f->access == OpenAccess::kRead) return bad_handle(EBADF, HostCall::kWrite, handle);
  // An empty write must leave before the padding below, or it would lengthen a file whose position
  // lies past its end.
  if (count == 0) return count;
  std::string& file = f->node->data;
  // After a seek past the end the gap is filled with zero bytes; without this, replace() would
  // throw for a position beyond the size.
  if (file.size() < f->position) file.resize(f->position);
  // Overwrites what is there and appends the rest: 5 bytes at position 4 of a 6-byte file replace
  // 2 and leave it 9 long.
  file.replace(f->position, std::min<std::size_t>(count, file.size() - f->position), bytes);
  f->position += count;
  f->node->mtime_ns = f->node->ctime_ns = tick();
  return count;
}

HostStatus MemoryHost::close(int handle) {
  if (standard(handle)) {
    standard_open_[handle] = false;
    return {};
  }
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kClose, handle);
  // Handle numbers are used again, so a lock left behind would seem to belong to the next file
  // opened under this number.
  if (f->node->lock_holder == handle) f->node->lock_holder = 0;
  handles_.erase(handle);
  return {};
}

HostResult<std::uint64_t> MemoryHost::seek(int handle, std::uint64_t position) {
  if (standard(handle)) return bad_handle(ESPIPE, HostCall::kSeek, handle);
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kSeek, handle);
  // Any position up to the limit is accepted, even past the end; the file grows only when
  // something is written there.
  if (position > kOffsetMax) return bad_handle(EINVAL, HostCall::kSeek, handle);
  return f->position = position;
}

HostResult<std::uint64_t> MemoryHost::position(int handle) {
  if (standard(handle)) return bad_handle(ESPIPE, HostCall::kSeek, handle);
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kSeek, handle);
  return f->position;
}

HostStatus MemoryHost::truncate(int handle, std::uint64_t size) {
  if (standard(handle)) return bad_handle(EINVAL, HostCall::kTruncate, handle);
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kTruncate, handle);
  if (f->access == OpenAccess::kRead || f->node->directory || size > kOffsetMax)
    return bad_handle(EINVAL, HostCall::kTruncate, handle);
  // Growing fills with zero bytes. The positions of open handles stay where they are, even past
  // the new end.
  f->node->data.resize(size);
  f->node->mtime_ns = f->node->ctime_ns = tick();
  return {};
}

HostStatus MemoryHost::sync(int handle) {
  if (standard(handle)) return bad_handle(EINVAL, HostCall::kSync, handle);  // a pipe or terminal
  if (!open_file(handle)) return bad_handle(EBADF, HostCall::kSync, handle);
  return {};
}

HostStatus MemoryHost::set_modification_time(int handle, std::int64_t mtime_ns) {
  if (standard(handle)) return {};
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kSetTime, handle);
  f->node->mtime_ns = mtime_ns;
  // Only the modification time can be chosen; the change time comes from the clock, as it does for
  // other changes to a node.
  f->node->ctime_ns = tick();
  return {};
}

HostResult<HostStat> MemoryHost::fstat(int handle) {
  if (standard(handle)) {
    HostStat s;
    s.kind = HostKind::kOther;
    s.device = kDevice;
    s.owner = user;
    return s;
  }
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kHandleFacts, handle);
  return facts(*f->node);
}

HostResult<DataStretch> MemoryHost::next_data(int handle, std::uint64_t from) {
  if (standard(handle)) return bad_handle(ESPIPE, HostCall::kSeek, handle);
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kSeek, handle);
  std::uint64_t size = f->node->directory ? 0 : f->node->data.size();
  // The model has no holes, so all from `from` to the end is one stretch. For 10 bytes, 4 gives 4
  // to 10, while 10 or more gives the empty stretch 10 to 10.
  if (from >= size) return DataStretch{size, size};
  return DataStretch{from, size};
}

HostStatus MemoryHost::lock(int handle, bool wait) {
  if (standard(handle)) return {};
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kLock, handle);
  // The lock belongs to the node and is held by one handle, so two handles on the same file
  // exclude each other. Taking it again through the holder succeeds.
  int& holder = f->node->lock_holder;
  if (holder != 0 && holder != handle)
    // No other process here lets go of it: waiting would never end.
    return bad_handle(wait ? EDEADLK : EWOULDBLOCK, HostCall::kLock, handle);
  holder = handle;
  return {};
}

HostStatus MemoryHost::link(int handle, const std::string& path) {
  OpenFile* f = open_file(handle);
  if (!f) return bad_handle(EBADF, HostCall::kLink, handle);
  NodePtr node = f->node;
  auto found = resolve(path, HostCall::kLink);
  if (!found) return found.error();
  if (found->node) return fail(EEXIST, HostCall::kLink, path);
  if (!may_write(*nodes_.at(host_parent(found->path)))) return fail(EACCES, HostCall::kLink, path);
  if (node->directory) return fail(EPERM, HostCall::kLink, path);
  // A file whose last name went cannot be named again; an unnamed one can.
  if (node->links == 0 && !node->unnamed) return fail(ENOENT, HostCall::kLink, path);
  // From now on it is an ordinary file: once its last name is removed, it cannot be linked again.
  node->unnamed = false;
  name(found->path, node);
  return {};
}

// --- Names ---------------------------------------------------------------------------

HostResult<HostStat> MemoryHost::stat(const std::string& path) {
  auto found = resolve(path, HostCall::kStat);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kStat, path);
  return facts(*found->node);
}

// The model has no symbolic links, so this finds what stat() finds; only the call named in an
// error differs.
HostResult<HostStat> MemoryHost::lstat(const std::string& path) {
  auto found = resolve(path, HostCall::kLinkFacts);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kLinkFacts, path);
  return facts(*found->node);
}

HostStatus MemoryHost::may_execute(const std::string& path) {
  auto found = resolve(path, HostCall::kMayExecute);
  if (!found) return found.error();
  const Node* node = found->node.get();
  if (!node) return fail(ENOENT, HostCall::kMayExecute, path);
  // The superuser may search every directory, but runs only files that carry
  // an execute bit.
  bool allowed = node->directory ? may_search(*node) : node->executable;
  if (!allowed) return fail(EACCES, HostCall::kMayExecute, path);
  return {};
}

HostStatus MemoryHost::may_write(const std::string& path) {
  auto found = resolve(path, HostCall::kMayWrite);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kMayWrite, path);
  // Asks about the item itself, while making or removing it depends on its parent's flag.
  if (!may_write(*found->node)) return fail(EACCES, HostCall::kMayWrite, path);
  return {};
}

HostResult<FreeSpace> MemoryHost::free_space(const std::string& path) {
  auto found = resolve(path, HostCall::kFreeSpace);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kFreeSpace, path);
  return FreeSpace{free_bytes, free_files, 4096};
}

HostStatus MemoryHost::unlink(const std::string& path) {
  auto found = resolve(path, HostCall::kUnlink);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kUnlink, path);
  if (found->path == "/") return fail(EISDIR, HostCall::kUnlink, path);
  // The parent's flag decides, not the file's, so a read-only file in a writable directory can be
  // removed.
  if (!may_write(*nodes_.at(host_parent(found->path))))
    return fail(EACCES, HostCall::kUnlink, path);
  if (found->node->directory) return fail(EISDIR, HostCall::kUnlink, path);
  unname(found->path, true);
  removed.push_back(found->path);
  return {};
}

HostStatus MemoryHost::rename(const std::string& from, const std::string& to) {
  auto source = resolve(from, HostCall::kRename);
  if (!source) return source.error();
  if (!source->node) return fail(ENOENT, HostCall::kRename, from);
  auto target = resolve(to, HostCall::kRename);
  if (!target)
    return fail(target.error().number, HostCall::kRename, from);  // the one call names `from`
  NodePtr node = source->node;
  if (source->path == "/" || target->path == "/") return fail(EBUSY, HostCall::kRename, from);
  if (!may_write(*nodes_.at(host_parent(source->path))) ||
      !may_write(*nodes_.at(host_parent(target->path))))
    return fail(EACCES, HostCall::kRename, from);
  if (target->node == node) return {};  // two names of one file: nothing happens
  if (node->directory) {
    // A directory moved below itself would be cut off from the root.
    if (below(target->path, source->path)) return fail(EINVAL, HostCall::kRename, from);
    if (target->node && !target->node->directory) return fail(ENOTDIR, HostCall::kRename, from);
    // Together with the test before it, this lets a directory replace only an empty one, so no
    // entries are left behind without a parent.
    if (target->node && !list(target->path).empty())
      return fail(ENOTEMPTY, HostCall::kRename, from);
  } else {
    if (target->node && target->node->directory) return fail(EISDIR, HostCall::kRename, from);
    if (target->trailing_slash) return fail(ENOTDIR, HostCall::kRename, from);
  }
  // What lies below a directory moves with it.
  std::vector<std::pair<std::string, NodePtr>> inside;
  // These entries are taken out directly and not through unname(), so their links, times and
  // notices stay untouched. Moving "/a" to "/b" turns "/a/x/y" into "/b" plus "/x/y".
  for (auto it = first_below(source->path); it != nodes_.end() && below(it->first, source->path);) {
    inside.emplace_back(target->path + it->first.substr(source->path.size()), it->second);
    it = nodes_.erase(it);
  }
  if (target->node) unname(target->path, false);  // replaced: no notice of its own
  // The old name goes before the new one is given, so a file's link count ends where it began. The
  // local `node` keeps it alive in between.
  unname(source->path, true);
  name(target->path, node);
  for (auto& [path, moved] : inside) nodes_[path] = std::move(moved);
  return {};
}

HostStatus MemoryHost::sync_directory(const std::string& path) {
  auto found = resolve(path, HostCall::kOpen);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kOpen, path);
  if (!found->node->directory) return fail(ENOTDIR, HostCall::kOpen, path);
  return {};
}

HostResult<std::string> MemoryHost::real_path(const std::string& path) {
  auto found = resolve(path, HostCall::kRealPath);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kRealPath, path);
  // Without symbolic links the path resolve() built is already the real one: absolute and free of
  // "." and "..".
  return found->path;
}

HostStatus MemoryHost::list(
    const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
    const std::function<void(std::string_view name, const HostStat&)>& found) {
  auto there = resolve(directory, HostCall::kList);
  if (!there) return there.error();
  if (!there->node) return fail(ENOENT, HostCall::kList, directory);
  if (!there->node->directory) return fail(ENOTDIR, HostCall::kList, directory);
  // Its names can be read; an entry of a directory that may not be searched
  // cannot be looked up, and is left out.
  bool searchable = may_search(*there->node);
  // The names are copied before the first callback runs, so the callbacks may add or remove files;
  // a name that has gone by the time of its lookup is skipped.
  for (const std::string& name : list(there->path)) {
    if (!wanted(name) || !searchable) continue;
    auto it = nodes_.find(host_joined(there->path, name));
    if (it != nodes_.end()) found(name, facts(*it->second));
  }
  return {};
}

// --- Notices -------------------------------------------------------------------------

HostStatus MemoryHost::watch(const std::string& directory) {
  // The earlier watch and its untaken notices are gone even if the new watch fails.
  unwatch();
  if (!gives_notices) return fail(ENOSYS, HostCall::kStartNotices, directory);
  auto found = resolve(directory, HostCall::kWatch);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kWatch, directory);
  if (!found->node->directory) return fail(ENOTDIR, HostCall::kWatch, directory);
  watched_ = found->node;
  return {};
}

std::vector<Notice> MemoryHost::take_notices() {
  // Hands the notices over and leaves the queue empty; the watch itself goes on.
  return std::exchange(notices_, {});
}

void MemoryHost::unwatch() {
  watched_.reset();
  notices_.clear();
}

// --- Processes -----------------------------------------------------------------------

HostStatus MemoryHost::run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment,
                           const std::string& working_directory) {
  // Recorded before any check, so a test also sees the runs that were refused.
  runs.push_back({program, arguments, environment, working_directory});
  // The child changes to its working directory first, then runs the program.
  auto place = resolve(working_directory, HostCall::kRun);
  // A bad working directory is reported against the program, since the caller asked for one run
  // and not for the steps within it.
  if (!place) return fail(place.error().number, HostCall::kRun, program);
  if (!place->node) return fail(ENOENT, HostCall::kRun, program);
  if (!place->node->directory) return fail(ENOTDIR, HostCall::kRun, program);
  // resolve() checks only the directories it passes through, so the last one needs its own test.
  if (!may_search(*place->node)) return fail(EACCES, HostCall::kRun, program);
  auto found = resolve(program, HostCall::kRun);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kRun, program);
  // `privileged` does not help here: a file without the execute bit is refused in any case.
  if (found->node->directory || !found->node->executable)
    return fail(EACCES, HostCall::kRun, program);
  if (!on_run) return {};
  // A copy, because on_run may call run() again, and a growing `runs` could move the entry while
  // it is in use.
  Run asked = runs.back();
  return on_run(*this, asked);
}

std::vector<std::string> MemoryHost::starting_environment() {
  return environment;
}

std::string MemoryHost::working_directory() {
  return cwd;
}

// --- Signals and the directory lock ----------------------------------------------------

std::string MemoryHost::user_name(std::uint32_t number) {
  return number == 0 ? "root" : "user " + std::to_string(number);
}

std::string MemoryHost::group_name(std::uint32_t number) {
  return number == 0 ? "root" : "group " + std::to_string(number);
}

bool MemoryHost::break_checking() {
  return break_on_;
}

void MemoryHost::set_break_checking(bool on) {
  break_on_ = on;
}

void MemoryHost::hold_stop_signals() {
  stop_signals_held = true;
}

bool MemoryHost::stop_requested() {
  // Asking does not clear the request; it stands until the test resets it.
  return stop_pending;
}

HostStatus MemoryHost::lock_directory(const std::string& path, std::int64_t wait_ms,
                                      const std::function<void()>& waiting) {
  // A lock held before is given up first, even when the new one is then refused.
  unlock_directory();
  auto found = resolve(path, HostCall::kOpen);
  if (!found) return found.error();
  if (!found->node) return fail(ENOENT, HostCall::kOpen, path);
  if (!found->node->directory) return fail(ENOTDIR, HostCall::kOpen, path);
  // The test plays the other process by filling in `others`; a pid of 0 means nobody. Only one may
  // wait, so a taken waiting place fails at once with EADDRINUSE.
  if (others.lock.pid != 0) {
    if (others.waiting.pid != 0) return fail(EADDRINUSE, HostCall::kTakeWaitPlace, path);
    if (wait_ms <= 0) return fail(ETIMEDOUT, HostCall::kLock, path);
    if (waiting) waiting();
    // Asked after the callback, which may itself have raised the stop request.
    if (stop_pending) return fail(ECANCELED, HostCall::kLock, path);
    // The wait is not slept through: the clock jumps ahead by its length, 250 ms being 250,000,000
    // ns, and then the call times out.
    clock_ns_ += wait_ms * 1'000'000;
    return fail(ETIMEDOUT, HostCall::kLock, path);
  }
  // The resolved path is kept, so a test can compare it whatever spelling was asked for; an empty
  // string means no lock is held.
  locked = found->path;
  return {};
}

LockHolders MemoryHost::lock_holder(const std::string&) {
  // The path plays no part: the same holders are reported for each directory.
  return others;
}

void MemoryHost::unlock_directory() {
  locked.clear();
}

}  // namespace jorlu::test
