#include "tests/support/memory_system.h"

#include <algorithm>
#include <cstring>

#include "sys/dos/dos_path_rules.h"
#include "sys/dos/find.h"
#include "sys/dos/name_mapping.h"
#include "sys/text.h"

namespace jorlu::test {

namespace {

// Handles the program gets start above the standard ones, as on the host.
constexpr Handle kFirstHandle = 5;

bool is_standard(Handle h) {
  return h == kStdIn || h == kStdOut || h == kStdErr;
}

std::string joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  append_host_component(path, name);
  return path;
}

// The name of the last component of a host path.
std::string_view last_name(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

MemorySystem::MemorySystem(std::string_view drives, std::string_view working_directory) {
  std::array<std::string, 26> roots;
  std::vector<std::string> problems;
  parse_dosdrives(drives, roots, problems);
  nodes_["/"] = Node{true, false, 0, ++last_id_, nullptr};
  for (int d = 0; d < 26; ++d) {
    drives_.drives[d].root = roots[d];
    drives_.drives[d].set_current({});
    if (!roots[d].empty()) add_directory(roots[d]);
  }
  add_directory(working_directory);
  if (std::optional<PrefixMatch> match = longest_prefix_drive(drives_, working_directory)) {
    drives_.current = match->drive;
    drives_.drives[match->drive - 'A'].set_current(
        split_host_components(working_directory.substr(match->rest)));
  }
}

// --- The test's side -------------------------------------------------------

void MemorySystem::add_directory(std::string_view host_path) {
  std::string path;
  for (const std::string& component : split_host_components(host_path)) {
    append_host_component(path.empty() ? (path = "/") : path, component);
    Node& node = nodes_[path];
    if (!node.directory) node = Node{true, false, 0, ++last_id_, nullptr};
  }
}

void MemorySystem::add_file(std::string_view host_path, std::string_view bytes, bool read_only) {
  add_directory(host_parent(std::string(host_path)));
  Node& node = nodes_[std::string(host_path)];
  node = Node{};
  node.id = ++last_id_;
  node.read_only = read_only;
  node.data = std::make_shared<std::string>(bytes);
}

bool MemorySystem::exists(std::string_view host_path) const {
  return node(host_path) != nullptr;
}

bool MemorySystem::is_directory(std::string_view host_path) const {
  const Node* n = node(host_path);
  return n && n->directory;
}

std::string MemorySystem::file(std::string_view host_path) const {
  const Node* n = node(host_path);
  return n && n->data ? *n->data : "";
}

std::vector<std::string> MemorySystem::list(std::string_view host_path) const {
  std::string prefix(host_path);
  if (prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    std::string_view path = it->first;
    if (!path.starts_with(prefix)) break;
    std::string_view rest = path.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --- Mapping ---------------------------------------------------------------

const MemorySystem::Node* MemorySystem::node(std::string_view host_path) const {
  auto it = nodes_.find(host_path);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::string MemorySystem::spelling(const std::string& directory, std::string_view component) const {
  if (exists(joined(directory, component))) return std::string(component);
  // list() gives byte order: the first case-blind match wins.
  for (const std::string& name : list(directory))
    if (name.size() == component.size() && equal_ignoring_case(name, component)) return name;
  return std::string(component);
}

DosError MemorySystem::map(std::string_view name, Mapped& out) const {
  std::size_t first_given = 0;
  if (DosError error = split_dos_name(drives_, name, out.drive, out.components, first_given))
    return error;
  out.path = drives_.find(out.drive)->root;
  for (std::size_t c = 0; c < out.components.size(); ++c) {
    // Each of the caller's components in the host spelling found where the
    // ones before it lead.
    if (c >= first_given) out.components[c] = spelling(out.path, out.components[c]);
    append_host_component(out.path, out.components[c]);
  }
  return dos::kOk;
}

DosError MemorySystem::missing(const std::string& host_path) const {
  return is_directory(host_parent(host_path)) ? dos::kFileNotFound : dos::kPathNotFound;
}

// --- Drives and directories ------------------------------------------------

char MemorySystem::current_drive() {
  return drives_.current;
}

DosError MemorySystem::current_directory(char drive, std::string& out) {
  const Drive* d = drives_.find_or_current(drive);
  if (!d) return dos::kInvalidDrive;
  out = d->current_dos;
  return dos::kOk;
}

DosError MemorySystem::set_current_directory(std::string_view path) {
  if (names_no_directory(path)) return dos::kPathNotFound;
  Mapped name;
  if (DosError error = map(path, name)) return error;
  if (!is_directory(name.path)) return dos::kPathNotFound;
  drives_.drives[name.drive - 'A'].set_current(std::move(name.components));
  return dos::kOk;
}

std::string MemorySystem::dos_path_of(std::string_view host_path) {
  std::optional<PrefixMatch> match = longest_prefix_drive(drives_, host_path);
  if (!match) return std::string(host_path);
  return std::string(1, match->drive) + ":/" + std::string(host_path.substr(match->rest));
}

// --- Files -------------------------------------------------------------------

DosError MemorySystem::open_node(const std::string& host_path, Access access, Handle& out) {
  const Node* n = node(host_path);
  if (!n) return missing(host_path);
  if (n->directory) return dos::kAccessDenied;
  if (access != Access::kRead && n->read_only) return dos::kAccessDenied;
  Handle h = kFirstHandle;
  while (handles_.count(h)) ++h;
  handles_[h] = OpenFile{n->data, host_path, access};
  (access == Access::kRead ? reads : writes).push_back(host_path);
  out = h;
  return dos::kOk;
}

DosError MemorySystem::open_file(std::string_view path, Access access, Handle& out) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  return open_node(name.path, access, out);
}

DosError MemorySystem::create_file(std::string_view path, Handle& out) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  if (!is_directory(host_parent(name.path))) return dos::kPathNotFound;
  if (const Node* n = node(name.path)) {
    if (n->directory || n->read_only) return dos::kAccessDenied;
    n->data->clear();
  } else {
    add_file(name.path, "");
  }
  return open_node(name.path, Access::kReadWrite, out);
}

MemorySystem::OpenFile* MemorySystem::handle(Handle h) {
  auto it = handles_.find(h);
  return it == handles_.end() ? nullptr : &it->second;
}

DosError MemorySystem::read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) {
  count_read = 0;
  if (h == kStdIn) return dos::kOk;  // standard input is at its end
  OpenFile* f = handle(h);
  if (!f) return dos::kInvalidHandle;
  if (f->access == Access::kWrite) return dos::kAccessDenied;
  const std::string& data = *f->data;
  if (f->position < data.size()) {
    count_read = std::min(count, data.size() - f->position);
    std::memcpy(buffer, data.data() + f->position, count_read);
    f->position += count_read;
  }
  return dos::kOk;
}

DosError MemorySystem::write(Handle h, const void* data, std::size_t count,
                             std::size_t& count_written) {
  count_written = 0;
  if (h == kStdOut || h == kStdErr) {
    write_out(h, std::string_view(static_cast<const char*>(data), count));
    count_written = count;
    return dos::kOk;
  }
  OpenFile* f = handle(h);
  if (!f) return dos::kInvalidHandle;
  if (f->access == Access::kRead) return dos::kAccessDenied;
  std::string& bytes = *f->data;
  // A write of nothing cuts the file at the position, as DOS does.
  if (count == 0) {
    bytes.resize(std::min(bytes.size(), f->position));
    return dos::kOk;
  }
  if (bytes.size() < f->position) bytes.resize(f->position);
  bytes.replace(f->position, std::min(count, bytes.size() - f->position),
                static_cast<const char*>(data), count);
  f->position += count;
  count_written = count;
  return dos::kOk;
}

DosError MemorySystem::close(Handle h) {
  if (is_standard(h)) return dos::kOk;
  return handles_.erase(h) ? dos::kOk : dos::kInvalidHandle;
}

DosError MemorySystem::flush_file(Handle h) {
  return is_standard(h) || handle(h) ? dos::kOk : dos::kInvalidHandle;
}

DosError MemorySystem::set_file_time(Handle h, std::int64_t mtime_ns) {
  OpenFile* f = handle(h);
  if (!f) return dos::kInvalidHandle;
  f->mtime_ns = mtime_ns;
  auto it = nodes_.find(f->path);
  if (it != nodes_.end() && it->second.data == f->data) it->second.mtime_ns = mtime_ns;
  return dos::kOk;
}

DosError MemorySystem::file_info(std::string_view path, FileInfo& out) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  auto it = nodes_.find(name.path);
  if (it == nodes_.end()) return missing(name.path);
  const Node& n = it->second;
  out = FileInfo{};
  out.is_directory = n.directory;
  out.is_regular = !n.directory;
  if (n.directory) out.attributes |= attr::kDirectory;
  if (n.read_only) out.attributes |= attr::kReadOnly;
  if (!name.components.empty() && name.components.back()[0] == '.') out.attributes |= attr::kHidden;
  out.size = n.data ? n.data->size() : 0;
  out.mtime_ns = n.mtime_ns;
  out.device = 1;
  out.inode = n.id;
  out.host_path = std::move(name.path);
  return dos::kOk;
}

DosError MemorySystem::seek(Handle h, std::uint64_t position) {
  OpenFile* f = handle(h);
  if (!f) return dos::kInvalidHandle;
  f->position = static_cast<std::size_t>(position);
  return dos::kOk;
}

// Files held here have no holes: all of a file is one stretch of data.
DosError MemorySystem::next_data(Handle h, std::uint64_t from, std::uint64_t& start,
                                 std::uint64_t& end) {
  OpenFile* f = handle(h);
  if (!f) return dos::kInvalidHandle;
  end = f->data->size();
  start = std::min<std::uint64_t>(from, end);
  return dos::kOk;
}

DosError MemorySystem::handle_info(Handle h, FileInfo& out) {
  OpenFile* f = handle(h);
  if (!f) return dos::kInvalidHandle;
  out = FileInfo{};
  out.is_regular = true;
  out.size = f->data->size();
  out.mtime_ns = f->mtime_ns;
  out.device = 1;
  out.inode = f->id;
  auto it = nodes_.find(f->path);
  if (!f->unnamed && it != nodes_.end() && it->second.data == f->data) {
    out.mtime_ns = it->second.mtime_ns;
    out.inode = it->second.id;
  }
  return dos::kOk;
}

// Only files and directories are held here.
DosError MemorySystem::entry_kind(std::string_view path, EntryKind& out) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  const Node* n = node(name.path);
  if (!n) return missing(name.path);
  out = n->directory ? EntryKind::kDirectory : EntryKind::kOrdinary;
  return dos::kOk;
}

DosError MemorySystem::delete_file(std::string_view path) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  const Node* n = node(name.path);
  if (!n) return missing(name.path);
  if (n->directory || n->read_only) return dos::kAccessDenied;
  nodes_.erase(name.path);
  removed.push_back(name.path);
  return dos::kOk;
}

DosError MemorySystem::flush_directory(std::string_view path) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  // No directory to flush is a missing path, whatever is there instead.
  return is_directory(name.path) ? dos::kOk : dos::kPathNotFound;
}

DosError MemorySystem::begin_replacement(std::string_view path, Handle& out,
                                         std::optional<FileInfo>& existing) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  if (!is_directory(host_parent(name.path))) return dos::kPathNotFound;
  existing.reset();
  FileInfo info;
  if (file_info(path, info) == dos::kOk) existing = info;
  Handle h = kFirstHandle;
  while (handles_.count(h)) ++h;
  OpenFile file{std::make_shared<std::string>(), name.path, Access::kWrite};
  file.unnamed = true;
  file.id = ++last_id_;
  handles_[h] = std::move(file);
  writes.push_back(name.path);
  out = h;
  return dos::kOk;
}

DosError MemorySystem::commit_replacement(Handle h) {
  OpenFile* f = handle(h);
  if (!f || !f->unnamed) return dos::kInvalidHandle;
  OpenFile file = std::move(*f);
  handles_.erase(h);
  if (const Node* n = node(file.path); n && (n->directory || n->read_only))
    return dos::kAccessDenied;
  Node& placed = nodes_[file.path];
  placed = Node{};
  placed.id = file.id;
  placed.mtime_ns = file.mtime_ns;
  placed.data = std::move(file.data);
  return dos::kOk;
}

// --- Searches ------------------------------------------------------------------

DosError MemorySystem::find_first(std::string_view spec, std::uint8_t attributes,
                                  FindRecord& record) {
  record = FindRecord{};
  std::string_view last = last_component_of(spec);

  auto add_if_found = [&](const std::string& path) {
    const Node& n = nodes_.at(path);
    FoundFile found;
    found.name = std::string(last_name(path));
    found.attributes = n.directory ? attr::kDirectory : attr::kArchive;
    if (n.read_only) found.attributes |= attr::kReadOnly;
    if (found.name[0] == '.') found.attributes |= attr::kHidden;
    found.size = n.data ? n.data->size() : 0;
    if (attributes_admit(found.attributes, attributes))
      record.pending.add(found.name, found.attributes, found.size);
  };

  if (!has_wildcard(last)) {
    // One name: the entry the mapping gives, whatever its length.
    Mapped name;
    if (DosError error = map(spec, name)) return error;
    if (name.components.empty()) return dos::kNoMoreFiles;  // a drive's root is no entry
    if (!exists(name.path))
      return missing(name.path) == dos::kFileNotFound ? dos::kNoMoreFiles : dos::kPathNotFound;
    add_if_found(name.path);
    return find_next(record);
  }
  Mapped directory;
  if (DosError error = map(spec.substr(0, spec.size() - last.size()), directory)) return error;
  if (!is_directory(directory.path)) return dos::kPathNotFound;
  WildcardPattern pattern(last);
  for (const std::string& entry : list(directory.path))
    if (is_valid_83_name(entry) && pattern.matches(entry))
      add_if_found(joined(directory.path, entry));
  return find_next(record);
}

DosError MemorySystem::find_next(FindRecord& record) {
  return record.pending.take(record.found) ? dos::kOk : dos::kNoMoreFiles;
}

// --- Processes -------------------------------------------------------------------

DosError MemorySystem::execute(std::string_view path, std::string_view tail) {
  executions.push_back({std::string(path), std::string(tail)});
  Mapped name;
  if (DosError error = map(path, name)) return error;
  const Node* n = node(name.path);
  if (!n || n->directory) return dos::kFileNotFound;
  if (!on_execute) return dos::kOk;
  Execution run = executions.back();
  return on_execute(*this, run);
}

const std::vector<std::string>& MemorySystem::environment() {
  return environment_;
}

void MemorySystem::set_environment_variable(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=";
  for (std::string& variable : environment_)
    if (variable.starts_with(entry)) {
      variable = entry + std::string(value);
      return;
    }
  environment_.push_back(entry + std::string(value));
}

std::string MemorySystem::executable_directory() {
  return executable_dir;
}

// --- Break checking, stop signals, console, clock, display -------------------------

bool MemorySystem::break_checking() {
  return break_on_;
}

void MemorySystem::set_break_checking(bool on) {
  break_on_ = on;
}

void MemorySystem::hold_stop_signals() {}

bool MemorySystem::stop_requested() {
  return stop_pending;
}

DosError MemorySystem::lock_directory(std::string_view path) {
  Mapped name;
  if (DosError error = map(path, name)) return error;
  if (!is_directory(name.path)) return dos::kPathNotFound;
  locked = name.path;
  return dos::kOk;
}

int MemorySystem::directory_lock_holder(std::string_view) {
  return 0;  // no other process ever holds a lock here
}

void MemorySystem::unlock_directory() {
  locked.clear();
}

bool MemorySystem::is_console(int handle) {
  return handle == kStdIn ? console_in : handle == kStdOut ? console_out : false;
}

void MemorySystem::flush_keyboard() {}

void MemorySystem::wait_key() {
  ++keys_waited;
}

Clock MemorySystem::now() {
  return clock;
}

DisplaySize MemorySystem::display_size() {
  return size;
}

void MemorySystem::write_out(int handle, std::string_view bytes) {
  if (handle == kStdOut) out += bytes;
  if (handle == kStdErr) err += bytes;
}

std::optional<CursorPosition> MemorySystem::cursor_position() {
  return std::nullopt;
}

}  // namespace jorlu::test
