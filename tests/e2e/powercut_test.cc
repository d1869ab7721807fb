// A power cut at any moment of a move loses nothing. One real move (jorlu on
// a tree with one ticket, its interpreter running the move batch) is recorded
// with strace; every disk state that the persistence model of
// tests/support/disk_model.h allows at every moment of that recording is
// built, and on each state
// - the announced file is whole (its bytes) in the inbound directory or at
//   its place in the area, and no file there is a partial or empty copy;
// - the next run of the real jorlu on that state, laid out in a scratch
//   directory, loses nothing either: the file is still whole somewhere, and a
//   ticket that survived has its file moved.
// Two journals broken on purpose (the copy's file flush taken out, the
// directory flush moved after the deletion) must each give a state that
// loses the file: the check has teeth.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "tests/support/disk_model.h"
#include "tests/support/run_program.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

constexpr const char* kInbound = "BBS/IN/GAMES1.ZIP";
constexpr const char* kTicket = "BBS/IN/GAMES1.TIC";
constexpr int kWorkers = 4;

struct Form {
  const char* title;
  const char* destination;  // the area's directory line in jorlu.cfg
  const char* target;       // where the copy lands
  bool replaces;            // an older file is there before the move
};

const Form kForms[] = {
    {"new file in the area", "D:\\FILES\\GAMES", "FILES/GAMES/GAMES1.ZIP", false},
    {"file replacing one of the same name", "D:\\FILES\\GAMES", "FILES/GAMES/GAMES1.ZIP", true},
    {"destination naming a file", "D:\\FILES\\GAMES\\KEEP.ZIP", "FILES/GAMES/KEEP.ZIP", true},
};

// More than two pages, so that a torn write shows.
const std::string& announced() {
  static const std::string bytes = [] {
    std::mt19937 random(14);
    std::string b(10000, '\0');
    for (char& c : b) c = static_cast<char>(random());
    return b;
  }();
  return bytes;
}

const std::string& older() {
  static const std::string bytes = [] {
    std::string b;
    while (b.size() < 5000) b += "an older file under the same name\r\n";
    return b;
  }();
  return bytes;
}

void set_up(const TempTree& tree, const Form& form) {
  tree.write("BBS/jorlu.cfg",
             crlf_lines({"D:\\BBS", "D:\\BBS\\IN", "N", "GAMES", form.destination}));
  tree.write(kTicket, crlf_lines({"Area    GAMES", "Origin 2:292/854", "From 2:292/854",
                                  "File GAMES1.ZIP", "Desc A file for the area"}));
  tree.write(kInbound, announced());
  tree.mkdir("FILES/GAMES");
  if (form.replaces) tree.write(form.target, older());
}

// jorlu in the home directory of a tree that drive D: maps, so that any
// scratch directory can hold a state.
RunOptions jorlu_options(const std::string& root) {
  RunOptions options;
  options.cwd = root + "/BBS";
  options.env = {
      {"DOSDRIVES", "D:=" + root}, {"COMSPEC", std::nullopt}, {"JORLU_DOSSTATE", std::nullopt}};
  return options;
}

// What is wrong with a state of the tree, or "" when nothing is.
std::string fault(const Layout& state, const Form& form) {
  auto at = [&](const std::string& path) {
    auto it = state.find(path);
    return it == state.end() ? std::optional<std::string>() : it->second;
  };
  std::optional<std::string> inbound = at(kInbound), target = at(form.target);
  if (inbound != announced() && target != announced()) return "the announced file is lost";
  if (inbound && *inbound != announced())
    return "the inbound file holds " + std::to_string(inbound->size()) + " other bytes";
  if (target && *target != announced() && !(form.replaces && *target == older()))
    return std::string(form.target) + " holds " + std::to_string(target->size()) +
           " bytes of neither file";
  return "";
}

std::string describe(const Layout& state) {
  std::string text;
  for (const auto& [path, bytes] : state)
    text +=
        "  " + path + (path.ends_with("/") ? "" : " (" + std::to_string(bytes.size()) + ")") + "\n";
  return text;
}

Journal record_move(const TempTree& tree, const Form& form) {
  set_up(tree, form);
  std::map<int, Node> before = snapshot_nodes(tree.path());
  RunResult run;
  std::vector<SystemCall> calls = trace_program(jorlu_path(), jorlu_options(tree.path()), run);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  Journal journal = record_journal(calls, std::move(before), tree.path(), tree.path() + "/BBS");
  // The model replays the run as it happened.
  EXPECT_EQ(final_layout(journal), read_layout(tree.path())) << describe(read_layout(tree.path()));
  EXPECT_EQ(read_layout(tree.path()).at(form.target), announced());
  return journal;
}

// The next run on each state, in scratch trees of their own; the faults found.
std::vector<std::string> next_runs(const std::vector<Layout>& states, const Form& form) {
  std::vector<std::string> faults;
  std::mutex lock;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    TempTree scratch;
    for (std::size_t i = next++; i < states.size(); i = next++) {
      std::string problem;
      try {
        write_layout(states[i], scratch.path());
        RunResult run = run_program(jorlu_path(), jorlu_options(scratch.path()));
        Layout after = read_layout(scratch.path());
        problem = fault(after, form);
        if (problem.empty() && run.exit_status != 0) problem = "jorlu ended with " + run.err;
        if (problem.empty() && states[i].count(kTicket) && after[form.target] != announced())
          problem = "the ticket survived, but the next run did not move its file";
        if (!problem.empty()) problem += "\nafter the next run on\n" + describe(states[i]);
      } catch (const std::exception& e) {
        problem = e.what();
      }
      if (!problem.empty()) {
        std::lock_guard<std::mutex> guard(lock);
        faults.push_back(problem);
      }
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();
  return faults;
}

// The node that ends up at the target, and the directory that holds it.
std::pair<int, int> target_node(const Journal& journal, const Form& form) {
  std::string leaf = std::filesystem::path(form.target).filename().string();
  std::pair<int, int> found{-1, -1};
  for (const Event& event : journal.events) {
    const Change& c = event.change;
    if (event.flush) continue;
    if (c.kind == Change::kRename && c.to_name == leaf) found = {c.node, c.to_directory};
    if (c.kind == Change::kLink && c.name == leaf) found = {c.node, c.directory};
  }
  return found;
}

// The first state whose fault reads `wanted`, "" when none.
std::string first_fault(const Journal& journal, const Form& form, const std::string& wanted,
                        std::size_t& checked) {
  CrashStates states = crash_states(journal);
  checked = states.layouts.size();
  for (const Layout& state : states.layouts) {
    std::string problem = fault(state, form);
    if (problem.find(wanted) != std::string::npos) return problem + " in\n" + describe(state);
  }
  return "";
}

TEST(PowerCut, EveryCrashStateOfAMoveKeepsTheAnnouncedFile) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.title);
    TempTree tree;
    Journal journal = record_move(tree, form);
    CrashStates states = crash_states(journal);
    for (const Layout& state : states.layouts) ASSERT_EQ(fault(state, form), "") << describe(state);
    std::vector<std::string> faults = next_runs(states.layouts, form);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first:\n" << faults.front();
    std::printf(
        "%s: %zu journal events, %zu crash points, %zu combinations, "
        "%zu distinct crash states checked, each with a next run\n",
        form.title, journal.events.size(), states.points, states.combinations,
        states.layouts.size());
  }
}

TEST(PowerCut, TheCheckFindsTheLossWhenAFlushIsMissing) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.title);
    TempTree tree;
    Journal journal = record_move(tree, form);
    auto [node, directory] = target_node(journal, form);
    ASSERT_GE(node, 0);

    // The copy's data never flushed.
    Journal no_file_flush = journal;
    std::erase_if(no_file_flush.events,
                  [&](const Event& e) { return e.flush && e.object == node; });
    ASSERT_LT(no_file_flush.events.size(), journal.events.size());
    // Where the inbound file is deleted, it is lost; where it stays, the
    // older file at the destination is.
    bool keeps_inbound = std::string(form.target).ends_with("KEEP.ZIP");
    std::size_t checked = 0;
    std::string problem =
        first_fault(no_file_flush, form, keeps_inbound ? "neither file" : "lost", checked);
    EXPECT_NE(problem, "");
    std::printf("%s, copy not flushed: %zu states, found: %s", form.title, checked,
                problem.c_str());

    // The directory flushed only after the inbound file is deleted. In the
    // form whose destination names a file, the inbound file stays.
    if (keeps_inbound) continue;
    Journal late_directory_flush = journal;
    auto& events = late_directory_flush.events;
    auto flush = std::find_if(events.begin(), events.end(),
                              [&](const Event& e) { return e.flush && e.object == directory; });
    ASSERT_NE(flush, events.end());
    Event moved = *flush;
    events.erase(flush);
    auto deletion = std::find_if(events.begin(), events.end(), [&](const Event& e) {
      return !e.flush && e.change.kind == Change::kUnlink && e.change.name == "GAMES1.ZIP" &&
             e.change.directory != directory;
    });
    ASSERT_NE(deletion, events.end());
    events.insert(deletion + 1, moved);
    problem = first_fault(late_directory_flush, form, "lost", checked);
    EXPECT_NE(problem, "");
    std::printf("%s, directory flushed after the deletion: %zu states, found: %s", form.title,
                checked, problem.c_str());
  }
}

}  // namespace
}  // namespace jorlu::test
