/*
 * Turns a directory into numbered nodes, replays recorded changes on them and works out what a
 * power cut could leave behind. snapshot_nodes gives the root number 0, apply edits a node map in
 * place, and layout_of walks from node 0 back to paths and bytes. crash_states replays every
 * allowed selection of a journal's changes on a fresh copy of its starting nodes and merges equal
 * layouts. Nodes are not removed when their names go; they only stop being reachable from the
 * root.
 */
#include "tests/support/disk_model.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace jorlu::test {

// Lists the objects whose flush makes the change durable. An entry change belongs to its
// directory, not to the file it names. A rename within one directory lists it once, or
// crash_states would count the change twice for the same object.
std::vector<int> Change::objects() const {
  switch (kind) {
    case kWrite:
    case kTruncate:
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

std::map<int, Node> snapshot_nodes(const std::string& root) {
  std::map<int, Node> nodes;
  int next = 0;
  std::function<int(const fs::path&)> add = [&](const fs::path& path) {
    int id = next++;
    Node& node = nodes[id];
    // symlink_status does not follow links, so a symbolic link is neither kind and ends in the
    // throw below.
    if (fs::is_directory(fs::symlink_status(path))) {
      node.directory = true;
      std::vector<fs::path> children;
      for (const auto& entry : fs::directory_iterator(path)) children.push_back(entry.path());
      // Directory iteration has no fixed order; sorting gives the same tree the same numbers each
      // time.
      std::sort(children.begin(), children.end());
      for (const auto& child : children) {
        int child_id = add(child);
        nodes[id].entries[child.filename().string()] = child_id;
      }
    } else if (fs::is_regular_file(fs::symlink_status(path))) {
      node.bytes = read_host_file(path.string());
    } else {
      throw std::runtime_error("neither file nor directory: " + path.string());
    }
    return id;
  };
  add(root);
  return nodes;
}

Layout layout_of(const std::map<int, Node>& nodes) {
  Layout layout;
  std::set<int> seen;
  std::function<void(int, const std::string&)> walk = [&](int id, const std::string& prefix) {
    // Only directories are recorded here, so a file linked under two names is fine and appears at
    // both. Stopping at a repeated directory also keeps a cycle from recursing forever.
    if (!seen.insert(id).second) throw std::runtime_error("a directory reached twice");
    for (const auto& [name, child] : nodes.at(id).entries) {
      const Node& node = nodes.at(child);
      if (node.directory) {
        layout[prefix + name + "/"] = "";
        walk(child, prefix + name + "/");
      } else {
        layout[prefix + name] = node.bytes;
      }
    }
  };
  walk(0, "");
  return layout;
}

Layout read_layout(const std::string& root) {
  return layout_of(snapshot_nodes(root));
}

void write_layout(const Layout& layout, const std::string& root) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  // The map is sorted, so "a/" comes before "a/x" and a listed directory exists before its files
  // are written.
  for (const auto& [path, bytes] : layout) {
    if (path.ends_with("/"))
      fs::create_directories(root + "/" + path);
    else
      write_host_file(root + "/" + path, bytes);
  }
}

void apply(std::map<int, Node>& nodes, const Change& change) {
  switch (change.kind) {
    case Change::kWrite: {
      std::string& bytes = nodes[change.node].bytes;
      // Growing first keeps replace within range and fills gaps with zeros: 2 bytes at offset 5 of
      // a 3-byte file make it 7 long, with bytes 3 and 4 zero.
      if (bytes.size() < change.offset + change.bytes.size())
        bytes.resize(change.offset + change.bytes.size(), '\0');
      bytes.replace(change.offset, change.bytes.size(), change.bytes);
      break;
    }
    case Change::kTruncate:
      nodes[change.node].bytes.resize(change.offset, '\0');
      break;
    case Change::kLink:
      // Indexing also creates the node, so a new file whose data was lost shows up empty instead
      // of making layout_of throw.
      nodes[change.node].directory |= change.makes_directory;
      nodes[change.directory].entries[change.name] = change.node;
      break;
    case Change::kUnlink:
      nodes[change.directory].entries.erase(change.name);
      break;
    case Change::kRename: {
      auto& from = nodes[change.directory].entries;
      auto it = from.find(change.name);
      // The old name can be missing in a replay: a flush of the target directory makes a rename
      // durable while an earlier link in the source directory is still lost.
      if (it != from.end() && it->second == change.node) from.erase(it);
      nodes[change.to_directory].entries[change.to_name] = change.node;
      break;
    }
  }
}

namespace {

// Twenty objects with one pending change each already exceed this, as 2^20 is 1,048,576.
constexpr std::size_t kMostCombinationsAtOnePoint = 1'000'000;

}  // namespace

Layout final_layout(const Journal& journal) {
  std::map<int, Node> nodes = journal.before;
  for (const Event& event : journal.events)
    if (!event.flush) apply(nodes, event.change);
  return layout_of(nodes);
}

std::string point_in_words(const Journal& journal, std::size_t point) {
  if (point == 0 || point > journal.events.size()) return "before the first call";
  // Point n lies just after event n - 1.
  const Event& event = journal.events[point - 1];
  return "after line " + std::to_string(event.trace_line) + " of the trace: " + event.call;
}

CrashStates crash_states(const Journal& journal) {
  CrashStates result;
  std::map<Layout, std::size_t> seen;
  const auto& events = journal.events;
  for (std::size_t point = 0; point <= events.size(); ++point) {
    ++result.points;
    std::vector<std::size_t>& here = result.at_point.emplace_back();
    // Per object: its changes so far, and how many of them a flush made durable.
    std::map<int, std::vector<std::size_t>> changes;
    std::map<int, std::size_t> durable;
    for (std::size_t i = 0; i < point; ++i) {
      if (events[i].flush) {
        // A flush covers the object's changes up to here; later ones stay pending until its next
        // flush.
        durable[events[i].object] = changes[events[i].object].size();
        continue;
      }
      for (int object : events[i].change.objects()) changes[object].push_back(i);
    }
    std::vector<bool> is_durable(point, false);
    // One flushed object is enough: a rename between directories becomes durable for both.
    for (const auto& [object, list] : changes)
      for (std::size_t k = 0; k < durable[object]; ++k) is_durable[list[k]] = true;
    // The changes each object may still lose, durable ones left out.
    std::vector<std::vector<std::size_t>> pending;
    std::size_t total = 1;
    for (const auto& [object, list] : changes) {
      std::vector<std::size_t> open;
      for (std::size_t index : list)
        if (!is_durable[index]) open.push_back(index);
      if (open.empty()) continue;
      // An object with n pending changes can keep 0 to n of them; two objects with 2 and 3 give 3
      // * 4 = 12 choices.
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
          ++owners[pending[o][k]];
          if (k < lengths[o]) ++votes[pending[o][k]];
        }
      bool consistent = true;
      std::vector<bool> kept = is_durable;
      for (const auto& [index, count] : owners) {
        int vote = votes.count(index) ? votes[index] : 0;
        // A rename pending in two directories has two owners; if only one prefix reaches it, the
        // vote is 1 of 2 and the choice is skipped.
        if (vote != 0 && vote != count) consistent = false;
        if (vote == count) kept[index] = true;
      }
      if (consistent) {
        ++result.combinations;
        std::map<int, Node> nodes = journal.before;
        for (std::size_t i = 0; i < point; ++i)
          if (kept[i]) apply(nodes, events[i].change);
        Layout layout = layout_of(nodes);
        // The size before the push is the index a new layout will get; for a known one, emplace
        // keeps the old index.
        auto [found, added] = seen.emplace(layout, result.layouts.size());
        if (added) result.layouts.push_back(std::move(layout));
        // The first choice keeps nothing that could be lost.
        if (here.empty()) result.durable_at_point.push_back(found->second);
        if (std::find(here.begin(), here.end(), found->second) == here.end())
          here.push_back(found->second);
      }
      // Steps the prefix lengths like an odometer: full ones go back to 0 and the next goes up.
      // Limits 1 and 2 give 00, 10, 01, 11, 02, 12. With nothing pending, the loop ends after one
      // pass.
      std::size_t o = 0;
      while (o < pending.size() && lengths[o] == pending[o].size()) lengths[o++] = 0;
      if (o == pending.size()) break;
      ++lengths[o];
    }
  }
  return result;
}

}  // namespace jorlu::test
