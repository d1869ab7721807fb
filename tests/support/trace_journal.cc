// Replays traced system calls on a model of the directory tree below a root:
// per process its working directory and descriptor table (shared offsets after
// dup, close-on-exec), per descriptor the node it names. Every call that may
// change a file is either turned into journal events or refused loudly, so the
// model stays right when the programs change the calls they make.
#include <memory>
#include <set>
#include <stdexcept>

#include "tests/support/disk_model.h"

namespace jorlu::test {

namespace {

// The size of the pieces write_at cuts a write into; pieces end at multiples of it in the file,
// not in the write.
constexpr unsigned long long kPage = 4096;

// Calls that change nothing below the root, whatever their arguments.
const std::set<std::string> kHarmless = {
    "access", "arch_prctl", "brk", "capget", "clock_getres", "clock_gettime", "clock_nanosleep",
    "exit", "exit_group", "faccessat", "faccessat2", "flock", "fstat", "fstatfs", "futex", "getcpu",
    "getcwd", "getdents", "getdents64", "getegid", "geteuid", "getgid", "getpgid", "getpgrp",
    "getpid", "getppid", "getrandom", "getrlimit", "getrusage", "getsid", "gettid", "gettimeofday",
    "getuid", "getxattr", "kill", "lgetxattr", "lstat", "madvise", "membarrier", "nanosleep",
    "newfstatat", "personality", "poll", "ppoll", "prctl", "prlimit64", "pselect6", "readlink",
    "readlinkat", "rseq", "rt_sigaction", "rt_sigprocmask", "rt_sigpending", "rt_sigreturn",
    "rt_sigsuspend", "rt_sigtimedwait", "sched_getaffinity", "sched_yield", "select",
    "set_robust_list", "set_tid_address", "setpgid", "setsid", "sigaltstack", "stat", "statfs",
    "statx", "sysinfo", "tgkill", "time", "times", "tkill", "umask", "uname", "wait4", "waitid",
    // A hint to write back, no promise of durability: not a flush in the model.
    "sync_file_range",
    // Modes and owners: not part of what is checked.
    "chmod", "fchmod", "fchmodat", "chown", "fchown", "fchownat", "lchown"};

// Calls that set a file's times in a way the model does not follow.
const std::set<std::string> kUnfollowedTimes = {"futimesat", "utimes", "utime"};

// Calls that would put bytes into a file by a way the model does not follow.
const std::set<std::string> kUnfollowedWrites = {"writev",          "pwritev",  "pwritev2",
                                                 "copy_file_range", "sendfile", "splice",
                                                 "fallocate",       "tee",      "vmsplice"};

// What one open call made. Descriptors from dup, fcntl or a fork point to the same OpenFile, so a
// read through one moves the offset of all, and F_SETFL changes append for all.
struct OpenFile {
  int node = -1;     // -1: outside the root (a pipe, /dev/null, a library)
  // The base for relative paths when the descriptor serves as a directory, and the new working
  // directory after fchdir. Empty for pipes and the first process's standard descriptors.
  std::string path;  // the absolute path it was opened by
  unsigned long long offset = 0;
  bool append = false;
  bool unnamed = false;  // O_TMPFILE: `path` is its directory
};

// One entry of a process's table. close_on_exec stands here and not in OpenFile because a
// duplicate has its own flag while it shares the file.
struct Descriptor {
  std::shared_ptr<OpenFile> file;
  bool close_on_exec = false;
};

// A file below the root mapped shared: its pages are the file's, so making
// them writable would write the file behind the model's back.
struct SharedMapping {
  // One past the last mapped byte; the start is the key in Process::shared.
  unsigned long long end = 0;
  std::string call;  // the mmap that made it
};

struct Process {
  std::string cwd;
  std::map<int, Descriptor> fds;
  std::map<unsigned long long, SharedMapping> shared;  // by start address
};

// Base 0 takes lengths in decimal and addresses in hexadecimal, as strace prints them.
unsigned long long number_argument(const std::string& arg) {
  return std::stoull(arg, nullptr, 0);
}

// Forgets the mappings, or the parts of them, in [start, end).
void unmap(std::map<unsigned long long, SharedMapping>& shared, unsigned long long start,
           unsigned long long end) {
  // Builds a new map, since a range may cut a mapping in two. With [0x1000, 0x5000) mapped,
  // unmapping [0x2000, 0x3000) keeps [0x1000, 0x2000) and [0x3000, 0x5000), both citing the same
  // mmap.
  std::map<unsigned long long, SharedMapping> kept;
  for (const auto& [from, mapping] : shared) {
    if (mapping.end <= start || from >= end) {
      kept[from] = mapping;
      continue;
    }
    if (from < start) kept[from] = {start, mapping.call};
    if (mapping.end > end) kept[end] = {mapping.end, mapping.call};
  }
  shared = std::move(kept);
}

// The first mapping that overlaps [start, end), or null.
const SharedMapping* overlapping(const std::map<unsigned long long, SharedMapping>& shared,
                                 unsigned long long start, unsigned long long end) {
  // Both ranges are half open, so mappings that merely touch the range do not count. The pointer
  // leads into `shared` and holds only until that map changes.
  for (const auto& [from, mapping] : shared)
    if (from < end && mapping.end > start) return &mapping;
  return nullptr;
}

// The second element of a pair as strace prints it: "[A, {B, C}]" gives
// "{B, C}".
std::string second_of_pair(const std::string& arg) {
  int depth = 0;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    char c = arg[i];
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    // At depth 1 the comma stands between the two elements; those inside a {tv_sec=...,
    // tv_nsec=...} are at depth 2 and are passed over.
    if (c == ',' && depth == 1) {
      std::size_t end = arg.rfind(']');
      if (end == std::string::npos || end < i) break;
      std::string second = arg.substr(i + 1, end - i - 1);
      second.erase(0, second.find_first_not_of(' '));
      second.erase(second.find_last_not_of(' ') + 1);
      return second;
    }
  }
  throw std::runtime_error("no pair: " + arg);
}

// Works on the text alone and follows no symbolic link. "/a/./b//../c" becomes "/a/c", ".." at the
// top is dropped, and a relative path comes out with a leading slash. The root and the paths
// tested against it go through here, which lets below_root compare them as strings.
std::string normal_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Turns one list of calls into a Journal. run sets call_ and hands each call to step, which picks
// a handler; the handler resolves paths and descriptors to nodes and passes a Change to emit. emit
// records it and applies it to live_ at once, so the next call is looked up in the tree this one
// left. Node 0 is the root, and -1 stands for anything outside it or not found.
class Recorder {
 public:
  Recorder(std::map<int, Node> before, const std::string& root, const std::string& start_directory,
           const std::vector<std::string>& file_systems)
      : root_(normal_path(root)), start_directory_(normal_path(start_directory)) {
    journal_.before = std::move(before);
    live_ = journal_.before;
    // New nodes are numbered from the size of the starting tree, so its nodes must be numbered
    // from 0 without gaps: with nodes 0, 1 and 2 the next is 3.
    next_node_ = static_cast<int>(live_.size());
    // Walks live_, so it has to come after the tree is filled in.
    mark_file_systems(0, 0, "", file_systems);
  }

  Journal run(const std::vector<SystemCall>& calls) {
    // Which process started which, from the results of the cloning calls: a
    // child's first calls may be printed before its parent's clone returns.
    for (const SystemCall& call : calls)
      if (is_clone(call.name) && !call.failed && !call.unknown_result)
        parent_of_[static_cast<int>(call.result)] = call.pid;
    // The calls must be in the order they completed, since each is judged by the state left by
    // those before it. The journal is moved out at the end, so a Recorder serves for one run.
    for (const SystemCall& call : calls) {
      call_ = &call;
      step(call);
    }
    return std::move(journal_);
  }

 private:
  // Which file system each node of the starting tree belongs to: 0 for the
  // root's, 1 + its index for one of `file_systems` and what lies below it.
  void mark_file_systems(int node, int file_system, const std::string& path,
                         const std::vector<std::string>& file_systems) {
    // A directory that matches no entry keeps the number passed down from its parent. With
    // file_systems {"d"}, the root gets 0 while "d" and "d/x" get 1.
    for (std::size_t i = 0; i < file_systems.size(); ++i)
      if (normal_path("/" + file_systems[i]) == normal_path("/" + path))
        file_system = static_cast<int>(i) + 1;
    file_system_[node] = file_system;
    for (const auto& [name, child] : live_.at(node).entries)
      mark_file_systems(child, file_system, path + "/" + name, file_systems);
  }

  int file_system_of(int node) const {
    auto it = file_system_.find(node);
    return it == file_system_.end() ? 0 : it->second;
  }

  static bool is_clone(const std::string& name) {
    return name == "clone" || name == "clone3" || name == "fork" || name == "vfork";
  }

  // Ends the whole recording: a call passed over here would leave every later event resting on a
  // wrong tree. It cites call_, so it may be called only while run is working on a call.
  [[noreturn]] void refuse(const std::string& why) const {
    throw std::runtime_error("the disk model cannot follow this call (" + why +
                             "): " + call_->line.substr(0, 300));
  }

  // Finds the state of a process or makes it. The first process of the trace starts in
  // start_directory_ with descriptors 0 to 2 open on something outside the root; any later one
  // must be the child of a known cloning call.
  Process& process(int pid) {
    auto it = processes_.find(pid);
    if (it != processes_.end()) return it->second;
    if (processes_.empty()) {
      Process& first = processes_[pid];
      first.cwd = start_directory_;
      for (int fd = 0; fd < 3; ++fd) first.fds[fd] = {std::make_shared<OpenFile>(), false};
      return first;
    }
    auto parent = parent_of_.find(pid);
    if (parent == parent_of_.end()) refuse("a process of unknown origin");
    // The parent may itself not have been seen yet, in which case this call makes it first. The
    // reference that step holds to another process stays valid, because std::map does not move its
    // elements on insertion.
    Process copy = process(parent->second);
    // The child has its own table: the open files (and their offsets) are shared.
    return processes_[pid] = copy;
  }

  // The strict lookup, for calls whose effect depends on the file: without an entry the model
  // could not tell whether the root is touched. known_file is the lenient one.
  Descriptor& descriptor(Process& p, const std::string& arg) {
    auto it = p.fds.find(std::stoi(arg));
    if (it == p.fds.end()) refuse("a descriptor never opened");
    return it->second;
  }

  // An absolute path ignores dirfd, as the kernel does. With the working directory "/t/a", "../b"
  // gives "/t/b".
  std::string absolute(Process& p, const std::string& dirfd, const std::string& path) {
    if (path.starts_with("/")) return normal_path(path);
    std::string base = dirfd == "AT_FDCWD" ? p.cwd : descriptor(p, dirfd).file->path;
    return normal_path(base + "/" + path);
  }

  // The components below the root, or false for a path outside it.
  bool below_root(const std::string& path, std::vector<std::string>& parts) const {
    // The added slash keeps "/tmp/ab" from counting as below "/tmp/a".
    if (path != root_ && !path.starts_with(root_ + "/")) return false;
    parts.clear();
    // With the root "/t", "/t/a/b" leaves "/a/b" and gives {"a", "b"}. The root itself leaves
    // nothing and gives no parts, yet still counts as inside.
    std::string rest = path.substr(root_.size());
    std::size_t start = 1;
    while (start <= rest.size() && !rest.empty()) {
      std::size_t slash = rest.find('/', start);
      if (slash == std::string::npos) slash = rest.size();
      parts.push_back(rest.substr(start, slash - start));
      start = slash + 1;
    }
    return true;
  }

  // Follows the first `count` names from the root; callers pass one less than the size to reach
  // the parent directory. A count of 0 gives the root, and a missing name or a file in the middle
  // gives -1.
  int lookup(const std::vector<std::string>& parts, std::size_t count) {
    int node = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Node& dir = live_.at(node);
      auto it = dir.entries.find(parts[i]);
      if (!dir.directory || it == dir.entries.end()) return -1;
      node = it->second;
    }
    return node;
  }

  // The directory and the last name of a path below the root.
  std::pair<int, std::string> parent_and_name(const std::vector<std::string>& parts) {
    if (parts.empty()) refuse("a change of the root itself");
    int dir = lookup(parts, parts.size() - 1);
    if (dir < 0) refuse("a path whose directory the model does not hold");
    return {dir, parts.back()};
  }

  // Changes to names, contents and times go through here, so the journal and live_ cannot drift
  // apart. Handlers must look up the nodes they need before calling it, since the names may be
  // gone afterwards.
  void emit(const Change& change) {
    Event event;
    event.change = change;
    // The note is added after the cut, so a long write still shows which file it went to.
    event.call = readable_call(call_->line).substr(0, 200) + note_;
    event.trace_line = call_->trace_line;
    journal_.events.push_back(event);
    apply(live_, change);
  }

  // A node made in `directory` is on its file system.
  int new_node(int directory) {
    int node = next_node_++;
    file_system_[node] = file_system_of(directory);
    return node;
  }

  // Recorded in the journal only: a flush changes what would survive a power cut, not what the
  // programs see, so live_ stays as it is.
  void flush(int node, bool data_only = false) {
    Event event;
    event.flush = true;
    event.data_only = data_only;
    event.object = node;
    event.call = readable_call(call_->line).substr(0, 200) + note_;
    event.trace_line = call_->trace_line;
    journal_.events.push_back(event);
  }

  // For the messages: which file a descriptor of the call names.
  void note_file(const OpenFile& file) {
    // With the root "/t", the file "/t/d/a" is noted as "d/a" and the root as ".". The note is
    // read only by emit and flush, so setting it for a file that then produces no event has no
    // effect.
    std::string path = file.path.size() > root_.size() ? file.path.substr(root_.size() + 1) : ".";
    note_ = file.unnamed ? " (an unnamed file in " + path + ")" : " (" + path + ")";
  }

  void write_at(int node, unsigned long long offset, const std::string& bytes) {
    // Page by page: a power cut may keep some pages of a write and not others.
    std::size_t done = 0;
    while (done < bytes.size()) {
      unsigned long long at = offset + done;
      // The first piece runs up to the next page boundary. 200 bytes at offset 4000 become 96
      // bytes at 4000 and 104 bytes at 4096. A write of no bytes emits nothing.
      std::size_t piece = std::min<std::size_t>(bytes.size() - done, kPage - at % kPage);
      Change change;
      change.kind = Change::kWrite;
      change.node = node;
      change.offset = at;
      change.bytes = bytes.substr(done, piece);
      emit(change);
      done += piece;
    }
  }

  // Called only for an open that succeeded, so the result is the new descriptor. Files outside the
  // root are entered too, with node -1, because later calls may use them as a directory or
  // duplicate them.
  void open_call(Process& p, const std::string& dirfd, const std::string& path_arg,
                 const std::string& flags) {
    int fd = static_cast<int>(call_->result);
    auto file = std::make_shared<OpenFile>();
    file->path = absolute(p, dirfd, string_argument(path_arg));
    file->append = has_flag(flags, "O_APPEND");
    std::vector<std::string> parts;
    if (below_root(file->path, parts)) {
      // Tested first because the path then names an existing directory, which the branch below
      // would take for the opened file itself.
      if (has_flag(flags, "O_TMPFILE")) {
        file->unnamed = true;
        int directory = lookup(parts, parts.size());
        if (directory < 0) refuse("an unnamed file in a directory the model does not hold");
        file->node = new_node(directory);  // a file without a name until it is linked
        // The index operator adds an empty node. No change is emitted as there is no name yet, but
        // writes through the descriptor already need the node in live_.
        live_[file->node];
      } else {
        file->node = lookup(parts, parts.size());
        // The open succeeded, so a name the model lacks must have been created by it. Without
        // O_CREAT the model has already lost track of the tree.
        if (file->node < 0) {
          if (!has_flag(flags, "O_CREAT")) refuse("opened a file the model does not hold");
          auto [dir, name] = parent_and_name(parts);
          Change link;
          link.kind = Change::kLink;
          link.node = new_node(dir);
          link.directory = dir;
          link.name = name;
          emit(link);
          // Later opens of the same name find this node, while the descriptor keeps it even if the
          // name is renamed or removed.
          file->node = link.node;
        } else if (has_flag(flags, "O_TRUNC") && !live_.at(file->node).directory) {
          Change cut;
          cut.kind = Change::kTruncate;
          cut.node = file->node;
          emit(cut);
        }
      }
    }
    p.fds[fd] = {file, has_flag(flags, "O_CLOEXEC")};
  }

  void rename_call(Process& p, const std::string& from_dirfd, const std::string& from,
                   const std::string& to_dirfd, const std::string& to) {
    std::string from_path = absolute(p, from_dirfd, string_argument(from));
    std::string to_path = absolute(p, to_dirfd, string_argument(to));
    std::vector<std::string> from_parts, to_parts;
    bool from_inside = below_root(from_path, from_parts);
    bool to_inside = below_root(to_path, to_parts);
    if (!from_inside && !to_inside) return;
    // The model would have to gain a file of unknown contents or lose one with no event to
    // describe it.
    if (from_inside != to_inside) refuse("a rename across the root");
    Change change;
    change.kind = Change::kRename;
    change.node = lookup(from_parts, from_parts.size());
    if (change.node < 0) refuse("renamed a file the model does not hold");
    std::tie(change.directory, change.name) = parent_and_name(from_parts);
    std::tie(change.to_directory, change.to_name) = parent_and_name(to_parts);
    // The kernel fails such a rename with EXDEV, so one that succeeded contradicts the file
    // systems the model was given.
    if (file_system_of(change.directory) != file_system_of(change.to_directory))
      refuse("a rename between file systems");
    emit(change);
  }

  void unlink_call(Process& p, const std::string& dirfd, const std::string& path_arg) {
    std::vector<std::string> parts;
    if (!below_root(absolute(p, dirfd, string_argument(path_arg)), parts)) return;
    Change change;
    change.kind = Change::kUnlink;
    std::tie(change.directory, change.name) = parent_and_name(parts);
    // Looked up before emit takes the name away. rmdir comes here too, as removing a directory is
    // also the removal of one name.
    change.node = lookup(parts, parts.size());
    if (change.node < 0) refuse("removed a file the model does not hold");
    emit(change);
  }

  void mkdir_call(Process& p, const std::string& dirfd, const std::string& path_arg) {
    std::vector<std::string> parts;
    if (!below_root(absolute(p, dirfd, string_argument(path_arg)), parts)) return;
    Change change;
    change.kind = Change::kLink;
    change.makes_directory = true;
    std::tie(change.directory, change.name) = parent_and_name(parts);
    change.node = new_node(change.directory);
    emit(change);
  }

  // The source can be named in three ways: by a descriptor with an empty path and AT_EMPTY_PATH,
  // by a descriptor's entry under /proc, or by an ordinary path. The first two are how a file
  // opened with O_TMPFILE gets its name, and they must lead to the node that already holds its
  // bytes.
  void link_call(Process& p, const std::string& from_dirfd, const std::string& from,
                 const std::string& to_dirfd, const std::string& to, const std::string& flags) {
    int node = -1;
    std::string from_name = string_argument(from);
    std::vector<std::string> parts;
    if (from_name.empty() && has_flag(flags, "AT_EMPTY_PATH")) {
      node = descriptor(p, from_dirfd).file->node;
    } else {
      std::string from_path = absolute(p, from_dirfd, from_name);
      std::string self = "/proc/self/fd/", mine = "/proc/" + std::to_string(call_->pid) + "/fd/";
      if (from_path.starts_with(self) || from_path.starts_with(mine)) {
        // What follows the prefix is the descriptor number: "/proc/self/fd/5" leaves "5".
        std::size_t prefix = from_path.starts_with(self) ? self.size() : mine.size();
        node = descriptor(p, from_path.substr(prefix)).file->node;
      } else if (below_root(from_path, parts)) {
        node = lookup(parts, parts.size());
      }
    }
    std::vector<std::string> to_parts;
    bool to_inside = below_root(absolute(p, to_dirfd, string_argument(to)), to_parts);
    // A node of -1 means a source outside the root or one the model does not hold. That is no
    // concern when the target is outside as well, but refused when just one side is inside.
    if (!to_inside && node < 0) return;
    if (!to_inside || node < 0) refuse("a link across the root");
    Change change;
    change.kind = Change::kLink;
    change.node = node;
    std::tie(change.directory, change.name) = parent_and_name(to_parts);
    if (file_system_of(node) != file_system_of(change.directory))
      refuse("a link between file systems");
    emit(change);
  }

  // utimensat(dirfd, path or NULL, times or NULL, flags): only the
  // modification time is followed, the access time is not checked.
  void time_call(Process& p, const std::vector<std::string>& a) {
    int node = -1;
    // Without a path the call acts on the file of the descriptor itself.
    if (a[1] == "NULL") {
      OpenFile& file = *descriptor(p, a[0]).file;
      node = file.node;
      note_file(file);
    } else {
      std::vector<std::string> parts;
      if (below_root(absolute(p, a[0], string_argument(a[1])), parts))
        node = lookup(parts, parts.size());
    }
    if (node < 0) return;
    Change change;
    change.kind = Change::kTime;
    change.node = node;
    if (a[2] != "NULL") {
      std::string modification = second_of_pair(a[2]);
      // With UTIME_OMIT the modification time stays as it was, so there is no event. For
      // UTIME_NOW, as for times of NULL, the change is emitted without a time of its own.
      if (modification.find("UTIME_OMIT") != std::string::npos) return;
      if (modification.find("UTIME_NOW") == std::string::npos) {
        std::size_t sec = modification.find("tv_sec="), nsec = modification.find("tv_nsec=");
        if (sec == std::string::npos || nsec == std::string::npos) refuse("a time not understood");
        // Seconds and nanoseconds are joined into one count: {tv_sec=5, tv_nsec=20} gives
        // 5,000,000,020. std::stoll stops at the comma or brace after the digits.
        change.mtime_ns = std::stoll(modification.substr(sec + 7)) * 1'000'000'000LL +
                          std::stoll(modification.substr(nsec + 8));
      }
    }
    emit(change);
  }

  int inside_node(Process& p, const std::string& fd_arg) {
    return descriptor(p, fd_arg).file->node;
  }

  // For calls that change nothing: a descriptor inherited from outside the
  // trace is no error there.
  OpenFile* known_file(Process& p, const std::string& fd_arg) {
    auto it = p.fds.find(std::stoi(fd_arg));
    return it == p.fds.end() ? nullptr : it->second.file.get();
  }

  // The order of the first checks matters. An unknown name is refused even if the call failed, so
  // a new call is noticed the first time it shows up. A call without a result is left out, and a
  // failed or harmless one only makes sure that its process exists.
  void step(const SystemCall& call) {
    note_.clear();
    const std::string& name = call.name;
    const auto& a = call.args;
    auto need = [&](std::size_t count) {
      if (a.size() < count) refuse("too few arguments");
    };
    // Must agree with the branches below: a name added here without a branch of its own falls
    // through to the last one and is treated as making a special file.
    bool known =
        kHarmless.count(name) || kUnfollowedWrites.count(name) || kUnfollowedTimes.count(name) ||
        name == "utimensat" || is_clone(name) || name == "open" || name == "openat" ||
        name == "creat" || name == "close" || name == "dup" || name == "dup2" || name == "dup3" ||
        name == "fcntl" || name == "close_range" || name == "read" || name == "pread64" ||
        name == "readv" || name == "preadv" || name == "write" || name == "pwrite64" ||
        name == "lseek" || name == "ftruncate" || name == "truncate" || name == "fsync" ||
        name == "fdatasync" || name == "sync" || name == "syncfs" || name == "rename" ||
        name == "renameat" || name == "renameat2" || name == "unlink" || name == "unlinkat" ||
        name == "rmdir" || name == "mkdir" || name == "mkdirat" || name == "link" ||
        name == "linkat" || name == "chdir" || name == "fchdir" || name == "execve" ||
        name == "mmap" || name == "mprotect" || name == "pkey_mprotect" || name == "munmap" ||
        name == "mremap" || name == "ioctl" || name == "pipe" || name == "pipe2" ||
        name == "symlink" || name == "symlinkat" || name == "mknod" || name == "mknodat";
    if (!known) refuse("a call the model does not know");
    if (call.unknown_result) return;
    // Done before harmless calls are left, so that a child copies its parent's table at its very
    // first call and not after the parent has moved on.
    Process& p = process(call.pid);
    if (call.failed || kHarmless.count(name)) return;

    if (kUnfollowedWrites.count(name)) {
      // The descriptor written to: the third argument of copy_file_range and splice, the first of
      // the others. tee is refused whatever its descriptors are.
      std::size_t target = name == "copy_file_range" || name == "splice" ? 2 : 0;
      need(target + 1);
      if (name == "tee" || inside_node(p, a[target]) >= 0)
        refuse("bytes written into a file by a way the model does not follow");
      return;
    }
    if (is_clone(name)) {
      // The flags stand in different places for clone and clone3, so the whole line is searched.
      // process gives a child its own copy of the table and directory, which would be wrong if the
      // two were shared.
      if (call.line.find("CLONE_FILES") != std::string::npos ||
          call.line.find("CLONE_FS") != std::string::npos ||
          call.line.find("CLONE_THREAD") != std::string::npos)
        refuse("a process sharing descriptors or directory with its parent");
      // Makes the child now if it has not been seen yet, so that what the parent opens or closes
      // after this does not reach the child's table.
      process(static_cast<int>(call.result));
      return;
    }
    if (name == "open" || name == "creat") {
      need(2);
      open_call(p, "AT_FDCWD", a[0], name == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : a[1]);
    } else if (name == "openat") {
      need(3);
      open_call(p, a[0], a[1], a[2]);
    } else if (name == "close") {
      need(1);
      p.fds.erase(std::stoi(a[0]));
    } else if (name == "close_range") {
      need(3);
      unsigned long first = std::stoul(a[0]);
      // strace prints the largest descriptor as "~0U". close_range(3, ~0U, 0) thus drops every
      // entry from 3 up, and with CLOSE_RANGE_CLOEXEC the entries stay but are marked.
      unsigned long last = a[1] == "~0U" ? ~0UL : std::stoul(a[1]);
      bool only_mark = has_flag(a[2], "CLOSE_RANGE_CLOEXEC");
      for (auto it = p.fds.begin(); it != p.fds.end();) {
        auto fd = static_cast<unsigned long>(it->first);
        if (fd < first || fd > last) {
          ++it;
        } else if (only_mark) {
          it++->second.close_on_exec = true;
        } else {
          it = p.fds.erase(it);
        }
      }
    } else if (name == "dup") {
      need(1);
      p.fds[static_cast<int>(call.result)] = {descriptor(p, a[0]).file, false};
    } else if (name == "dup2" || name == "dup3") {
      need(2);
      bool cloexec = name == "dup3" && a.size() > 2 && has_flag(a[2], "O_CLOEXEC");
      // Replaces whatever the target number named before, which is the silent close that dup2 and
      // dup3 do.
      p.fds[std::stoi(a[1])] = {descriptor(p, a[0]).file, cloexec};
    } else if (name == "fcntl") {
      need(2);
      // A descriptor the model has no entry for is ignored here, since fcntl writes nothing into
      // the file.
      if (!known_file(p, a[0])) return;
      Descriptor& d = descriptor(p, a[0]);
      if (a[1] == "F_DUPFD" || a[1] == "F_DUPFD_CLOEXEC") {
        p.fds[static_cast<int>(call.result)] = {d.file, a[1] == "F_DUPFD_CLOEXEC"};
      } else if (a[1] == "F_SETFD") {
        d.close_on_exec = a.size() > 2 && has_flag(a[2], "FD_CLOEXEC");
      } else if (a[1] == "F_SETFL") {
        d.file->append = a.size() > 2 && has_flag(a[2], "O_APPEND");
      }
    } else if (name == "read" || name == "readv") {
      need(1);
      if (OpenFile* file = known_file(p, a[0]))
        file->offset += static_cast<unsigned long long>(call.result);
    } else if (name == "pread64" || name == "preadv") {
      // The offset stays.
    } else if (name == "write" || name == "pwrite64") {
      need(3);
      OpenFile& file = *descriptor(p, a[0]).file;
      if (file.node < 0) return;
      note_file(file);
      // A write may take fewer bytes than it was given: of 5 bytes with a result of 3, just the
      // first 3 reach the model.
      std::string bytes = string_argument(a[1]).substr(0, static_cast<std::size_t>(call.result));
      if (name == "pwrite64") {
        need(4);
        write_at(file.node, std::stoull(a[3]), bytes);
        return;
      }
      // In append mode the write goes to the end as live_ has it now, including what other
      // descriptors added. With 10 bytes in the file, 4 more go to offset 10 and the shared offset
      // becomes 14. pwrite64 above returns early because it leaves that offset alone.
      unsigned long long at = file.append ? live_.at(file.node).bytes.size() : file.offset;
      write_at(file.node, at, bytes);
      file.offset = at + bytes.size();
    } else if (name == "lseek") {
      need(1);
      // The result is the new offset from the start of the file, so the kind of seek need not be
      // looked at.
      if (OpenFile* file = known_file(p, a[0]))
        file->offset = static_cast<unsigned long long>(call.result);
    } else if (name == "ftruncate" || name == "truncate") {
      need(2);
      int node = -1;
      if (name == "ftruncate") {
        node = inside_node(p, a[0]);
        note_file(*descriptor(p, a[0]).file);
      } else {
        std::vector<std::string> parts;
        if (below_root(absolute(p, "AT_FDCWD", string_argument(a[0])), parts))
          node = lookup(parts, parts.size());
      }
      if (node < 0) return;
      Change cut;
      cut.kind = Change::kTruncate;
      cut.node = node;
      cut.offset = std::stoull(a[1]);
      emit(cut);
    } else if (name == "fsync" || name == "fdatasync") {
      need(1);
      int node = inside_node(p, a[0]);
      note_file(*descriptor(p, a[0]).file);
      // Directories have nodes too, so an fsync of a directory's descriptor is recorded as a flush
      // of the directory itself.
      if (node >= 0) flush(node, name == "fdatasync");
    } else if (name == "utimensat") {
      need(3);
      time_call(p, a);
    } else if (kUnfollowedTimes.count(name)) {
      need(2);
      // futimesat has a directory descriptor before its path, and a NULL path means that
      // descriptor; utimes and utime begin with the path.
      bool at = name == "futimesat";
      std::vector<std::string> parts;
      bool inside =
          at && a[1] == "NULL"
              ? inside_node(p, a[0]) >= 0
              : below_root(absolute(p, at ? a[0] : "AT_FDCWD", string_argument(a[at ? 1 : 0])),
                           parts);
      if (inside) refuse("a time set by a call the model does not follow");
    } else if (name == "sync") {
      // One event for each node the model holds, as if each had been given an fsync of its own.
      for (const auto& [node, unused] : live_) flush(node);
    } else if (name == "syncfs") {
      need(1);
      int node = inside_node(p, a[0]);
      if (node < 0) return;
      for (const auto& [other, unused] : live_)
        if (file_system_of(other) == file_system_of(node)) flush(other);
    } else if (name == "rename") {
      need(2);
      rename_call(p, "AT_FDCWD", a[0], "AT_FDCWD", a[1]);
    } else if (name == "renameat" || name == "renameat2") {
      need(4);
      // An exchange swaps two names and a whiteout leaves an entry behind, while a kRename change
      // moves a single name. RENAME_NOREPLACE can pass: once it has succeeded it is a plain
      // rename.
      if (a.size() > 4 && (has_flag(a[4], "RENAME_EXCHANGE") || has_flag(a[4], "RENAME_WHITEOUT")))
        refuse("an exchanging rename");
      rename_call(p, a[0], a[1], a[2], a[3]);
    } else if (name == "unlink" || name == "rmdir") {
      need(1);
      unlink_call(p, "AT_FDCWD", a[0]);
    } else if (name == "unlinkat") {
      need(2);
      unlink_call(p, a[0], a[1]);
    } else if (name == "mkdir") {
      need(1);
      mkdir_call(p, "AT_FDCWD", a[0]);
    } else if (name == "mkdirat") {
      need(2);
      mkdir_call(p, a[0], a[1]);
    } else if (name == "link") {
      need(2);
      link_call(p, "AT_FDCWD", a[0], "AT_FDCWD", a[1], "0");
    } else if (name == "linkat") {
      need(5);
      link_call(p, a[0], a[1], a[2], a[3], a[4]);
    } else if (name == "chdir") {
      need(1);
      p.cwd = absolute(p, "AT_FDCWD", string_argument(a[0]));
    } else if (name == "fchdir") {
      need(1);
      p.cwd = descriptor(p, a[0]).file->path;
    } else if (name == "execve") {
      // The new program keeps the descriptors not marked close-on-exec, with their offsets, but
      // none of the old mappings.
      for (auto it = p.fds.begin(); it != p.fds.end();)
        it = it->second.close_on_exec ? p.fds.erase(it) : std::next(it);
      p.shared.clear();
    } else if (name == "mmap") {
      need(5);
      unsigned long long start = static_cast<unsigned long long>(call.result);
      unsigned long long end = start + number_argument(a[1]);
      unmap(p.shared, start, end);  // MAP_FIXED replaces what was there
      OpenFile* file = a[4] == "-1" ? nullptr : known_file(p, a[4]);
      bool shared = has_flag(a[3], "MAP_SHARED") || has_flag(a[3], "MAP_SHARED_VALIDATE");
      // Writes to a private mapping stay in memory, and a file outside the root is of no interest.
      // A shared mapping that can only be read is remembered, as mprotect may make it writable
      // later.
      if (!file || file->node < 0 || !shared) return;
      if (has_flag(a[2], "PROT_WRITE")) refuse("a file mapped for writing");
      p.shared[start] = {end, call.line.substr(0, 200)};
    } else if (name == "mprotect" || name == "pkey_mprotect") {
      need(3);
      unsigned long long start = number_argument(a[0]);
      // Taking write permission away cannot change a file, so only calls that grant it are
      // checked.
      if (!has_flag(a[2], "PROT_WRITE")) return;
      if (const SharedMapping* mapping =
              overlapping(p.shared, start, start + number_argument(a[1])))
        refuse("a file mapped for writing by mprotect, mapped by " + mapping->call);
    } else if (name == "munmap") {
      need(2);
      unsigned long long start = number_argument(a[0]);
      unmap(p.shared, start, start + number_argument(a[1]));
    } else if (name == "mremap") {
      need(3);
      unsigned long long start = number_argument(a[0]);
      unsigned long long end = start + number_argument(a[1]);
      if (overlapping(p.shared, start, end)) refuse("a shared file mapping moved by mremap");
      unsigned long long moved = static_cast<unsigned long long>(call.result);
      // The mapping that moved is not a tracked one, but its new place may cover some that are,
      // and these are gone now.
      unmap(p.shared, moved, moved + number_argument(a[2]));
    } else if (name == "ioctl") {
      need(2);
      OpenFile* file = known_file(p, a[0]);
      // An ioctl can change a file in ways its arguments do not show here, cloning another file's
      // contents for one. On terminals and pipes it passes.
      if (file && file->node >= 0) refuse("an ioctl on a file below the root");
    } else if (name == "pipe" || name == "pipe2") {
      need(1);
      std::string pair = a[0];
      std::size_t comma = pair.find(',');
      if (!pair.starts_with("[") || comma == std::string::npos) refuse("pipe descriptors");
      // From "[3, 4]" std::stoi reads 3 and stops at the comma, then skips the blank and reads 4.
      // Each end gets an OpenFile of its own with node -1, so writes into a pipe make no events.
      p.fds[std::stoi(pair.substr(1))] = {std::make_shared<OpenFile>(), false};
      p.fds[std::stoi(pair.substr(comma + 1))] = {std::make_shared<OpenFile>(), false};
    } else {
      // symlink, mknod and the like: harmless outside the root only.
      std::vector<std::string> parts;
      // Every quoted argument is tested, so for a symbolic link a target below the root is enough
      // to refuse the call.
      for (const auto& arg : a)
        if (arg.starts_with("\"") &&
            below_root(absolute(p, "AT_FDCWD", string_argument(arg)), parts))
          refuse("a special file below the root");
    }
  }

  std::string root_, start_directory_;
  Journal journal_;
  // Starts as a copy of journal_.before and is kept in step by emit; the copy in the journal stays
  // untouched as the starting point for a replay.
  std::map<int, Node> live_;        // the tree as the programs see it
  std::map<int, int> file_system_;  // node -> its file system
  std::string note_;                // the file a descriptor of the call names
  int next_node_ = 0;
  std::map<int, Process> processes_;
  // Child to parent, filled by run before the first step so that process can find the parent of a
  // child whose calls come first.
  std::map<int, int> parent_of_;
  const SystemCall* call_ = nullptr;
};

}  // namespace

// Node 0 of `before` must be the tree at `root` as it stood when the trace began, and
// `start_directory` the working directory of the first process. `file_systems` holds paths
// relative to the root. Throws std::runtime_error on the first call the model cannot follow, so
// there is no partial journal.
Journal record_journal(const std::vector<SystemCall>& calls, std::map<int, Node> before,
                       const std::string& root, const std::string& start_directory,
                       const std::vector<std::string>& file_systems) {
  return Recorder(std::move(before), root, start_directory, file_systems).run(calls);
}

}  // namespace jorlu::test
