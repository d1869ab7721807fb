// A disk that loses power: the changes a recorded program run made below one
// directory, and every state that directory can be left in when the power
// fails at any moment of the run.
//
// The persistence model (nothing stronger is assumed):
// - A change to one file or directory (data written or cut, an entry created,
//   removed or renamed) is durable once an fsync or fdatasync of that file or
//   directory has returned after it. Until then it may be lost, but the
//   changes of one object persist in their order: a prefix of them survives.
//   Data is written in 4096-byte pages, each page a change of its own, so a
//   write may be torn at a page boundary.
// - Across objects there is no order: changes of two objects that no fsync
//   orders may persist in any combination.
// - A rename is atomic: its entry is either at the old name or the new one.
// - fsync of a directory makes its entries durable, and nothing else: not the
//   data of the files they name. fsync of a file makes its data and its time
//   durable, not the entry that names it; fdatasync its data only.
// - A file's modification time is a change of the file like its data, in the
//   same order: set by a call that names it (utimensat), or by a write or a
//   cut, whose time no trace shows.
// - Not relied on, though ext4 gives them: data=ordered (data written before
//   the metadata that exposes it is committed), the flush of a file's data on a
//   rename over an existing file or a truncate to zero (auto_da_alloc), the
//   journal's commit of every earlier metadata change with any fsync, and the
//   order of metadata changes across directories within one journal.
// - Parts of the tree may be file systems of their own (an inbound spool on
//   one disk, the areas on another). The model already orders nothing between
//   objects, so it holds for them as for one file system; what they add is
//   that no rename or link moves a file from one to another (the recording
//   refuses one, which the real kernel would refuse with EXDEV) and that
//   syncfs flushes only the file system it is called on.
// Modes and owners are not modelled: the checks look at names, bytes and
// times.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/syscall_trace.h"

namespace jorlu::test {

// Files by their path below the root; a directory stands as "path/" with no
// bytes.
using Layout = std::map<std::string, std::string>;
// The modification times of files that the model knows, in nanoseconds by
// path: those of the starting tree and those a call set. A file written or
// cut since has the time of that write, which no trace shows: it is left out.
using Times = std::map<std::string, std::int64_t>;

struct Node {
  bool directory = false;
  std::string bytes;
  std::map<std::string, int> entries;
  std::optional<std::int64_t> mtime_ns;  // a file's, where known
};

// One change of the disk, made durable by the fsync of the objects it touches.
struct Change {
  enum Kind { kWrite, kTruncate, kLink, kUnlink, kRename, kTime } kind = kWrite;
  int node = -1;       // the file written or cut, or the node linked or renamed
  int directory = -1;  // the directory of an entry change (the source of a rename)
  int to_directory = -1;
  std::string name, to_name;
  unsigned long long offset = 0;  // where a write starts; the size a cut leaves
  std::string bytes;
  bool makes_directory = false;  // a link of a new directory
  // The time a kTime change sets; nullopt: the time of the call itself.
  std::optional<std::int64_t> mtime_ns;
  std::vector<int> objects() const;
};

struct Event {
  bool flush = false;      // an fsync of `object` instead of a change
  bool data_only = false;  // a flush of the data alone (fdatasync): not a time set
  int object = -1;
  Change change;
  std::string call;    // the system call it came from
  int trace_line = 0;  // its line in the trace
};

struct Journal {
  std::map<int, Node> before;  // node 0 is the root
  std::vector<Event> events;
};

// Makes one change to a set of nodes.
void apply(std::map<int, Node>& nodes, const Change& change);

// The nodes below a real directory, as a starting image.
std::map<int, Node> snapshot_nodes(const std::string& root);
Layout layout_of(const std::map<int, Node>& nodes);
Times times_of(const std::map<int, Node>& nodes);
Layout read_layout(const std::string& root);
Times read_times(const std::string& root);
// Empties `root` and creates the layout there, its files with `times` where
// they name one.
void write_layout(const Layout& layout, const std::string& root, const Times& times = {});

// The changes below `root` of the traced calls, starting from `before` (the
// tree when the trace began); `start_directory` is the working directory of
// the first process; each of `file_systems` (directories below the root, as
// "FILES") is a file system of its own, with what lies below it. Throws
// std::runtime_error on a call that may change a file in a way the model does
// not know.
Journal record_journal(const std::vector<SystemCall>& calls, std::map<int, Node> before,
                       const std::string& root, const std::string& start_directory,
                       const std::vector<std::string>& file_systems = {});

struct CrashStates {
  // Each state once: its names and bytes, and its known times.
  std::vector<Layout> layouts;
  std::vector<Times> times;

  std::size_t points = 0;        // the moments considered: before each event and at the end
  std::size_t combinations = 0;  // states counted before equal ones were merged
  // Per point, the states (indices into `layouts` and `times`) a power cut there may
  // leave; and the one it leaves when everything that could be lost is:
  // what is durable at that point.
  std::vector<std::vector<std::size_t>> at_point;
  std::vector<std::size_t> durable_at_point;
};

// The moment of a point in words: "before the first call", or "after line N
// of the trace: CALL" (the call of the last event before it).
std::string point_in_words(const Journal& journal, std::size_t point);

// Every state the persistence model allows at every moment of the journal.
CrashStates crash_states(const Journal& journal);

// The state after the whole run, as the program saw it.
Layout final_layout(const Journal& journal);
Times final_times(const Journal& journal);

}  // namespace jorlu::test
