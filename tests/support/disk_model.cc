/*
 * Turns a directory tree into numbered nodes, replays a journal of changes on them and enumerates
 * what a power cut could leave. snapshot_nodes gives the starting image, apply makes one change,
 * and walk flattens the nodes into the path-keyed maps that are compared and written back to disk.
 * crash_states joins these: at each point it works out which changes are durable, tries the
 * allowed subsets of the rest, and replays each subset from the starting image. Changes refer to
 * nodes by id and not by path, so a file keeps its bytes while its names come and go.
 */
#include "tests/support/disk_model.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace jorlu::test {

// The objects whose flush makes this change durable, and in whose order it stands. A rename within
// one directory names it once; twice would enter the change twice in that directory's list in
// crash_states.
std::vector<int> Change::objects() const {
  switch (kind) {
    case kWrite:
    case kTruncate:
    case kTime:
      return {node};
    case kLink:
    case kUnlink:
      return {directory};
    case kRename:
      if (directory == to_directory) return {directory};
      return {directory, to_directory};
  }
  return {};
}

// Ids are given in preorder, so the root is 0. With a/x and b below it, a is 1, x is 2 and b is 3.
std::map<int, Node> snapshot_nodes(const std::string& root) {
  std::map<int, Node> nodes;
  int next = 0;
  std::function<int(const fs::path&)> add = [&](const fs::path& path) {
    int id = next++;
    // The reference survives the recursion below, since inserting into a std::map does not move
    // its elements.
    Node& node = nodes[id];
    if (fs::is_directory(fs::symlink_status(path))) {
      node.directory = true;
      std::vector<fs::path> children;
      for (const auto& entry : fs::directory_iterator(path)) children.push_back(entry.path());
      // Directory iteration has no fixed order; sorting gives equal trees equal ids.
      std::sort(children.begin(), children.end());
      for (const auto& child : children) {
        int child_id = add(child);
        nodes[id].entries[child.filename().string()] = child_id;
      }
    } else if (fs::is_regular_file(fs::symlink_status(path))) {
      node.bytes = read_host_file(path.string());
      struct stat facts;
      if (::lstat(path.c_str(), &facts) != 0)
        throw std::runtime_error("cannot stat " + path.string());
      node.mtime_ns = facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec;
    } else {
      throw std::runtime_error("neither file nor directory: " + path.string());
    }
    return id;
  };
  add(root);
  return nodes;
}

namespace {

// Every file and directory below the root with its path ("path/" for a
// directory).
void walk(const std::map<int, Node>& nodes,
          const std::function<void(const std::string&, const Node&)>& visit) {
  // Only directories are entered here, so a file with two names is visited under both, while a
  // directory with two parents, or a cycle, throws.
  std::set<int> seen;
  std::function<void(int, const std::string&)> down = [&](int id, const std::string& prefix) {
    if (!seen.insert(id).second) throw std::runtime_error("a directory reached twice");
    for (const auto& [name, child] : nodes.at(id).entries) {
      const Node& node = nodes.at(child);
      std::string path = prefix + name + (node.directory ? "/" : "");
      visit(path, node);
      if (node.directory) down(child, path);
    }
  };
  down(0, "");
}

}  // namespace

Layout layout_of(const std::map<int, Node>& nodes) {
  Layout layout;
  walk(nodes, [&](const std::string& path, const Node& node) {
    layout[path] = node.directory ? "" : node.bytes;
  });
  return layout;
}

Times times_of(const std::map<int, Node>& nodes) {
  Times times;
  walk(nodes, [&](const std::string& path, const Node& node) {
    // A time that a write or cut has made unknown is left out, not reported as zero.
    if (!node.directory && node.mtime_ns) times[path] = *node.mtime_ns;
  });
  return times;
}

Layout read_layout(const std::string& root) {
  return layout_of(snapshot_nodes(root));
}

Times read_times(const std::string& root) {
  return times_of(snapshot_nodes(root));
}

void write_layout(const Layout& layout, const std::string& root, const Times& times) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  // The map's order puts "a/" before "a/b", so a listed directory exists before its files are
  // written.
  for (const auto& [path, bytes] : layout) {
    if (path.ends_with("/")) {
      fs::create_directories(root + "/" + path);
      continue;
    }
    std::string host_path = root + "/" + path;
    write_host_file(host_path, bytes);
    auto time = times.find(path);
    if (time == times.end()) continue;
    // Set after the bytes, since writing them moves the modification time. UTIME_OMIT leaves the
    // access time alone.
    struct timespec set[2] = {{0, UTIME_OMIT},
                              {static_cast<time_t>(time->second / 1'000'000'000),
                               static_cast<long>(time->second % 1'000'000'000)}};
    if (::utimensat(AT_FDCWD, host_path.c_str(), set, AT_SYMLINK_NOFOLLOW) != 0)
      throw std::runtime_error("cannot set the time of " + host_path);
  }
}

// Must also work when earlier changes were lost: operator[] makes a missing node, so a file whose
// link survived without its writes appears empty, and writes to a file without a name do no harm.
void apply(std::map<int, Node>& nodes, const Change& change) {
  switch (change.kind) {
    case Change::kWrite: {
      // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file give 7
      // bytes, with 3 and 4 zero.
      std::string& bytes = nodes[change.node].bytes;
      if (bytes.size() < change.offset + change.bytes.size())
        bytes.resize(change.offset + change.bytes.size(), '\0');
      bytes.replace(change.offset, change.bytes.size(), change.bytes);
      nodes[change.node].mtime_ns.reset();
      break;
    }
    case Change::kTruncate:
      nodes[change.node].bytes.resize(change.offset, '\0');
      nodes[change.node].mtime_ns.reset();
      break;
    case Change::kTime:
      nodes[change.node].mtime_ns = change.mtime_ns;
      break;
    case Change::kLink:
      nodes[change.node].directory |= change.makes_directory;
      nodes[change.directory].entries[change.name] = change.node;
      break;
    case Change::kUnlink:
      // Only the name goes. The node stays for other names or later writes, and walk no longer
      // reaches it by this one.
      nodes[change.directory].entries.erase(change.name);
      break;
    case Change::kRename: {
      auto& from = nodes[change.directory].entries;
      auto it = from.find(change.name);
      // The old name may be missing or belong to another node when a rename is durable but earlier
      // changes of its source directory were lost. Such an entry must stay. Erasing before
      // inserting also keeps a rename onto the same name intact.
      if (it != from.end() && it->second == change.node) from.erase(it);
      nodes[change.to_directory].entries[change.to_name] = change.node;
      break;
    }
  }
}

namespace {

// The limit applies to the product of choices, before inconsistent ones are dropped. Passing it
// throws, so a result is never silently partial.
constexpr std::size_t kMostCombinationsAtOnePoint = 1'000'000;

}  // namespace

namespace {

std::map<int, Node> final_nodes(const Journal& journal) {
  std::map<int, Node> nodes = journal.before;
  for (const Event& event : journal.events)
    if (!event.flush) apply(nodes, event.change);
  return nodes;
}

}  // namespace

Layout final_layout(const Journal& journal) {
  return layout_of(final_nodes(journal));
}

Times final_times(const Journal& journal) {
  return times_of(final_nodes(journal));
}

std::string point_in_words(const Journal& journal, std::size_t point) {
  // Point p lies just after events[p - 1], so point 0 has no event to name.
  if (point == 0 || point > journal.events.size()) return "before the first call";
  const Event& event = journal.events[point - 1];
  return "after line " + std::to_string(event.trace_line) + " of the trace: " + event.call;
}

// Points run from 0 to the number of events, both included. Equal states are merged across all
// points, so at_point holds indices that several points may share.
CrashStates crash_states(const Journal& journal) {
  CrashStates result;
  std::map<std::pair<Layout, Times>, std::size_t> seen;
  const auto& events = journal.events;
  for (std::size_t point = 0; point <= events.size(); ++point) {
    ++result.points;
    std::vector<std::size_t>& here = result.at_point.emplace_back();
    // Per object its changes so far; a flush makes those before it durable
    // (a flush of the data alone, not the times set).
    std::map<int, std::vector<std::size_t>> changes;
    std::vector<bool> is_durable(point, false);
    for (std::size_t i = 0; i < point; ++i) {
      if (events[i].flush) {
        // A rename between directories stands in both lists, so flushing either directory makes it
        // durable for both.
        for (std::size_t index : changes[events[i].object])
          if (!events[i].data_only || events[index].change.kind != Change::kTime)
            is_durable[index] = true;
        continue;
      }
      for (int object : events[i].change.objects()) changes[object].push_back(i);
    }
    // The changes each object may still lose, durable ones left out.
    std::vector<std::vector<std::size_t>> pending;
    std::size_t total = 1;
    for (const auto& [object, list] : changes) {
      std::vector<std::size_t> open;
      for (std::size_t index : list)
        if (!is_durable[index]) open.push_back(index);
      if (open.empty()) continue;
      // An object with n open changes can keep 0 to n of them. A file with 2 and a directory with
      // 1 give 3 * 2 = 6 choices.
      total *= open.size() + 1;
      if (total > kMostCombinationsAtOnePoint)
        throw std::runtime_error("too many crash states at one point of the journal");
      pending.push_back(std::move(open));
    }
    // Every choice of a prefix per object; a change that two objects share
    // (a rename between directories) persists in both or in neither.
    std::vector<std::size_t> lengths(pending.size(), 0);
    for (;;) {
      std::map<std::size_t, int> votes;  // change -> objects that keep it
      std::map<std::size_t, int> owners;
      for (std::size_t o = 0; o < pending.size(); ++o)
        for (std::size_t k = 0; k < pending[o].size(); ++k) {
          // A rename between two directories has two owners, other changes one. One vote of two
          // means that only one directory's prefix holds it, and the choice is dropped.
          ++owners[pending[o][k]];
          if (k < lengths[o]) ++votes[pending[o][k]];
        }
      bool consistent = true;
      // Starts from the durable changes, which are in no pending list and so get no votes.
      std::vector<bool> kept = is_durable;
      for (const auto& [index, count] : owners) {
        int vote = votes.count(index) ? votes[index] : 0;
        if (vote != 0 && vote != count) consistent = false;
        if (vote == count) kept[index] = true;
      }
      if (consistent) {
        ++result.combinations;
        std::map<int, Node> nodes = journal.before;
        // Kept changes are replayed in journal order, whichever object they belong to.
        for (std::size_t i = 0; i < point; ++i)
          if (kept[i]) apply(nodes, events[i].change);
        // The index offered is that of the next new state; if an equal state is known,
        // found->second is its older index.
        auto [found, added] =
            seen.emplace(std::pair(layout_of(nodes), times_of(nodes)), result.layouts.size());
        if (added) {
          result.layouts.push_back(found->first.first);
          result.times.push_back(found->first.second);
        }
        // The first choice keeps nothing that could be lost.
        if (here.empty()) result.durable_at_point.push_back(found->second);
        if (std::find(here.begin(), here.end(), found->second) == here.end())
          here.push_back(found->second);
      }
      // Counts like an odometer: full lengths go back to 0 and the next one grows. Sizes 2 and 1
      // give (0,0), (1,0), (2,0), (0,1), (1,1), (2,1). With nothing pending the loop body runs
      // once.
      std::size_t o = 0;
      while (o < pending.size() && lengths[o] == pending[o].size()) lengths[o++] = 0;
      if (o == pending.size()) break;
      ++lengths[o];
    }
  }
  return result;
}

}  // namespace jorlu::test
