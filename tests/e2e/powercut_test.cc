// A power cut at any moment loses nothing, across runs and file systems.
// Real runs are recorded with strace:
// - one move (jorlu on a tree with one ticket, its interpreter running the
//   move batch), in three forms;
// - a delivery by a writer that never flushes (dd, as most mailers write
//   what they receive), then jorlu's move of it;
// - two moves of one name: v1 moved, v2 delivered by a writer that flushes
//   each file's data but not the directory (dd conv=fsync), v2 moved.
// The inbound and the areas are file systems of their own. Every disk state
// that the persistence model of tests/support/disk_model.h allows at every
// moment of a recording is built, and in each state, and again after the
// next run of the real jorlu on it (laid out in a scratch directory), the
// newest version of the name that was durable anywhere at that moment is
// whole in the inbound directory or at its place in the area: never an empty
// or partial copy where a whole one was durable, never an older version in
// place of a newer durable one. A ticket that survived has its file moved by
// the next run. A version whole at its place has the time its copy gave it.
// And what each completed run reported holds once the power fails right
// after it, everything lost that could be: a file it moved is whole at its
// place with its time, and neither it nor its ticket is in the inbound.
// Journals with a flush taken out or moved must each give states that break
// one of these: the copy's file flush, the copy's directory flush moved after
// the deletion, the two that carry a file across runs (the flush of the
// copy's source, and the directory's after del), the destination's flushes of
// a delivery's move, del's flush moved before its deletion, and the file's
// time set after its flush. So the check has teeth.
//
// Why the v2 delivery flushes its data: a ticket that comes back after a
// power cut with an empty file, while the area holds an older version, makes
// any later move replace that version with the empty file; only the writer's
// flush can prevent it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "tests/support/disk_model.h"
#include "tests/support/run_program.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

constexpr const char* kInbound = "BBS/IN/GAMES1.ZIP";
constexpr const char* kInboundDirectory = "BBS/IN";
constexpr const char* kTicket = "BBS/IN/GAMES1.TIC";
constexpr const char* kSecondTicket = "BBS/IN/GAMES2.TIC";
// The areas on a disk of their own, apart from the inbound's.
const std::vector<std::string> kFileSystems = {"FILES"};
constexpr int kWorkers = 4;
constexpr int kFaultsShown = 3;

enum class Sequence {
  kMove,               // one move of a file that was on the disk when it began
  kUnflushedDelivery,  // a delivery by a writer that never flushes, then a move
  kTwoMoves,           // v1 moved, v2 delivered (its data flushed), v2 moved
  kRefusedCopy,        // a copy onto a read-only file, refused: the ticket waits
};

struct Version {
  const char* name;
  const std::string* bytes;
};

// What a completed run of jorlu says of the announced file.
enum class Outcome {
  kMoved,         // whole at the target with its time; its ticket and its inbound copy gone
  kNotDelivered,  // left whole in the inbound
  kWaiting,       // left whole in the inbound with its ticket, for a later run
};

struct RunReport {
  Outcome outcome;
  int version;         // the version it announced, by its index in the form's versions
  const char* ticket;  // the ticket that announced it
};

struct Form {
  const char* title;
  Sequence sequence;
  const char* destination;        // the area's directory line in jorlu.cfg
  const char* target;             // where the copy lands
  std::vector<Version> versions;  // what the target may rightly hold, oldest first
  std::vector<RunReport> runs;    // each run of jorlu in the recording, in order
  int exit_status = 0;            // the last run's
  // The ticket states the announced file's size and CRC, so that a run
  // refuses a file that is not it: a next run on a state whose inbound file
  // is cut short or empty leaves it waiting (exit status 3).
  bool states_values = false;
};

// More than two pages, so that a torn write shows.
std::string random_bytes(unsigned seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string b(size, '\0');
  for (char& c : b) c = static_cast<char>(random());
  return b;
}

const std::string& announced() {
  static const std::string bytes = random_bytes(14, 10000);
  return bytes;
}

const std::string& second_version() {
  static const std::string bytes = random_bytes(19, 9000);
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

const std::string& ticket_bytes() {
  static const std::string bytes =
      crlf_lines({"Area    GAMES", "Origin 2:292/854", "From 2:292/854", "File GAMES1.ZIP",
                  "Desc A file for the area"});
  return bytes;
}

// The CRC-32 of zip and of tickets, bit by bit.
std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The same ticket stating the announced file's size and CRC.
const std::string& stating_ticket_bytes() {
  static const std::string bytes = [] {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", crc32_of(announced()));
    return crlf_lines({"Area    GAMES", "Origin 2:292/854", "From 2:292/854", "File GAMES1.ZIP",
                       "Desc A file for the area", "Size " + std::to_string(announced().size()),
                       std::string("Crc ") + crc});
  }();
  return bytes;
}

const std::string& ticket_of(const Form& form) {
  return form.states_values ? stating_ticket_bytes() : ticket_bytes();
}

const std::vector<Form>& move_forms() {
  static const std::vector<Form> forms = {
      {"new file in the area",
       Sequence::kMove,
       "D:\\FILES\\GAMES",
       "FILES/GAMES/GAMES1.ZIP",
       {{"the announced file", &announced()}},
       {{Outcome::kMoved, 0, kTicket}}},
      {"file replacing one of the same name",
       Sequence::kMove,
       "D:\\FILES\\GAMES",
       "FILES/GAMES/GAMES1.ZIP",
       {{"the older file", &older()}, {"the announced file", &announced()}},
       {{Outcome::kMoved, 1, kTicket}}},
  };
  return forms;
}

const Form& unflushed_delivery() {
  static const Form form = {"delivery never flushed, then a move",
                            Sequence::kUnflushedDelivery,
                            "D:\\FILES\\GAMES",
                            "FILES/GAMES/GAMES1.ZIP",
                            {{"the announced file", &announced()}},
                            {{Outcome::kMoved, 0, kTicket}}};
  return form;
}

// The same delivery over an older version of the name in the area, by a
// ticket that states the file's size and CRC: a partial file never takes the
// older one's place.
const Form& unflushed_stated_delivery() {
  static const Form form = {"delivery never flushed over an older file, its ticket stating the CRC",
                            Sequence::kUnflushedDelivery,
                            "D:\\FILES\\GAMES",
                            "FILES/GAMES/GAMES1.ZIP",
                            {{"the older file", &older()}, {"the announced file", &announced()}},
                            {{Outcome::kMoved, 1, kTicket}},
                            0,
                            true};
  return form;
}

const Form& two_moves() {
  static const Form form = {"two moves of one name, v1 then v2",
                            Sequence::kTwoMoves,
                            "D:\\FILES\\GAMES",
                            "FILES/GAMES/GAMES1.ZIP",
                            {{"v1", &announced()}, {"v2", &second_version()}},
                            {{Outcome::kMoved, 0, kTicket}, {Outcome::kMoved, 1, kSecondTicket}}};
  return form;
}

// The area's file of that name is read-only: the copy is refused, the guard
// keeps the inbound file, and the run puts the ticket back.
const Form& refused_copy() {
  static const Form form = {"copy refused, its ticket put back",
                            Sequence::kRefusedCopy,
                            "D:\\FILES\\GAMES",
                            "FILES/GAMES/GAMES1.ZIP",
                            {{"the older file", &older()}, {"the announced file", &announced()}},
                            {{Outcome::kWaiting, 1, kTicket}},
                            3};  // a file not delivered
  return form;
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

std::string describe(const Layout& state) {
  std::string text;
  for (const auto& [path, bytes] : state)
    text +=
        "  " + path + (path.ends_with("/") ? "" : " (" + std::to_string(bytes.size()) + ")") + "\n";
  return text;
}

// --- What a state holds ------------------------------------------------------

constexpr int kAbsent = -2;   // no file at the path
constexpr int kForeign = -1;  // bytes of no version: an empty, partial or foreign file

// The version a path holds, by its index in the form's versions.
int held(const Layout& layout, const std::string& path, const Form& form) {
  auto it = layout.find(path);
  if (it == layout.end()) return kAbsent;
  for (std::size_t v = 0; v < form.versions.size(); ++v)
    if (it->second == *form.versions[v].bytes) return static_cast<int>(v);
  return kForeign;
}

std::string holds(const Layout& layout, const std::string& path, const Form& form) {
  int version = held(layout, path, form);
  if (version == kAbsent) return "nothing";
  if (version >= 0) return form.versions[version].name;
  std::size_t size = layout.at(path).size();
  return size == 0 ? "an empty file" : "a partial copy of " + std::to_string(size) + " bytes";
}

// The newest version whole in the inbound or at the target.
int newest_whole(const Layout& layout, const Form& form) {
  return std::max(held(layout, kInbound, form), held(layout, form.target, form));
}

bool tickets_whole(const Layout& layout, const Form& form) {
  for (const char* ticket : {kTicket, kSecondTicket}) {
    auto it = layout.find(ticket);
    if (it != layout.end() && it->second != ticket_of(form)) return false;
  }
  return true;
}

bool holds_a_ticket(const Layout& layout) {
  return layout.count(kTicket) || layout.count(kSecondTicket);
}

// Per version, the time a file holding it whole must have: the one its copy
// gave it, or else the one it had in the starting tree; nullopt where
// neither is known.
using VersionTimes = std::vector<std::optional<std::int64_t>>;

int version_of(const std::string& bytes, const Form& form) {
  for (std::size_t v = 0; v < form.versions.size(); ++v)
    if (bytes == *form.versions[v].bytes) return static_cast<int>(v);
  return kForeign;
}

VersionTimes version_times(const Journal& journal, const Form& form) {
  VersionTimes times(form.versions.size());
  std::map<int, Node> nodes = journal.before;
  for (const auto& [id, node] : nodes)
    if (int v = version_of(node.bytes, form); !node.directory && v >= 0 && node.mtime_ns)
      times[v] = node.mtime_ns;
  for (const Event& event : journal.events) {
    if (event.flush) continue;
    apply(nodes, event.change);
    if (event.change.kind != Change::kTime) continue;
    const Node& node = nodes[event.change.node];
    if (int v = version_of(node.bytes, form); v >= 0 && node.mtime_ns) times[v] = node.mtime_ns;
  }
  return times;
}

std::string time_in_words(std::int64_t ns) {
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%09lld s", static_cast<long long>(ns / 1'000'000'000),
                static_cast<long long>(ns % 1'000'000'000));
  return text;
}

// What is wrong with the time of a version whole at the target, if anything.
std::optional<std::string> wrong_time(const Layout& layout, const Times& times, const Form& form,
                                      const VersionTimes& expected) {
  int version = held(layout, form.target, form);
  if (version < 0 || !expected[version]) return {};
  auto time = times.find(form.target);
  if (time != times.end() && time->second == *expected[version]) return {};
  return std::string(form.target) + " holds " + form.versions[version].name + " with " +
         (time == times.end() ? "the time of its writing"
                              : "the time " + time_in_words(time->second)) +
         " instead of its own, " + time_in_words(*expected[version]);
}

// --- Faults ------------------------------------------------------------------

enum class Severity {
  kLosesTheFile,
  kEmptiesACopy,
  kUndoesARun,  // what a completed run reported does not hold after a power cut
  kLosesItsTime,
  kOther
};

struct Fault {
  Severity severity;
  std::size_t point;  // the moment of the power cut
  std::string text;
};

// What is wrong with `layout` where version `durable` (kForeign: none) was
// durable; nothing when it is sound.
std::optional<std::pair<Severity, std::string>> judge(const Layout& layout, const Form& form,
                                                      int durable) {
  // A ticket put back after a refused copy leaves the inbound only with its
  // file delivered: both are there, or the file is whole at its place. A cut
  // between the ticket's deletion and the end of its put back may leave the
  // file alone in the inbound, as the README says; never a part of the
  // ticket.
  if (form.sequence == Sequence::kRefusedCopy) {
    int newest = static_cast<int>(form.versions.size()) - 1;
    auto ticket = layout.find(kTicket);
    if (ticket != layout.end() && ticket->second != ticket_of(form))
      return {{Severity::kOther, std::string("the ticket ") + kTicket + " is there, damaged"}};
    bool waiting = held(layout, kInbound, form) == newest;
    if (!waiting && held(layout, form.target, form) != newest)
      return {{Severity::kLosesTheFile,
               std::string(form.versions[newest].name) + " is neither waiting with its ticket (" +
                   kTicket + ": " + (ticket == layout.end() ? "none" : "present") +
                   ", the inbound holds " + holds(layout, kInbound, form) + ") nor whole at " +
                   form.target + " (it holds " + holds(layout, form.target, form) + ")"}};
  }
  if (durable < 0) return {};
  std::string name = form.versions[durable].name;
  std::string inbound = holds(layout, kInbound, form), target = holds(layout, form.target, form);
  int at_target = held(layout, form.target, form);
  if (newest_whole(layout, form) < durable) {
    std::string text = name + " was durable and is whole nowhere: the inbound holds " + inbound +
                       ", " + form.target + " " + target;
    if (at_target >= 0) text += ", an older version in its place";
    return {{Severity::kLosesTheFile, text}};
  }
  if (at_target == kForeign)
    return {{Severity::kEmptiesACopy,
             std::string(form.target) + " holds " + target + " where " + name + " was durable"}};
  return {};
}

// The newest version durable at each point or before it: whole in the state
// a power cut there leaves when everything that could be lost is.
std::vector<int> durable_versions(const CrashStates& states, const Form& form) {
  std::vector<int> durable;
  int newest = kForeign;
  for (std::size_t index : states.durable_at_point) {
    newest = std::max(newest, newest_whole(states.layouts[index], form));
    durable.push_back(newest);
  }
  return durable;
}

// Per state, the moment that asks most of it: the first point where it may
// arise with the newest durable version.
struct Moment {
  int durable = kAbsent;
  std::size_t point = 0;
};

std::vector<Moment> moments(const CrashStates& states, const Form& form) {
  std::vector<int> durable = durable_versions(states, form);
  std::vector<Moment> result(states.layouts.size());
  for (std::size_t point = 0; point < states.at_point.size(); ++point)
    for (std::size_t index : states.at_point[point])
      if (durable[point] > result[index].durable) result[index] = {durable[point], point};
  return result;
}

// The next real run on a state, in a scratch tree: what is wrong after it.
std::optional<std::pair<Severity, std::string>> next_run(const Layout& state, const Times& times,
                                                         const Form& form, int durable,
                                                         const TempTree& scratch) {
  write_layout(state, scratch.path(), times);
  RunResult run = run_program(jorlu_path(), jorlu_options(scratch.path()));
  Layout after = read_layout(scratch.path());
  if (auto fault = judge(after, form, durable)) {
    fault->second = "after the next run: " + fault->second;
    return fault;
  }
  // A ticket that is not whole ends the run in the trap, as it should.
  // A ticket that states its file's values waits where the file is not whole.
  int newest = static_cast<int>(form.versions.size()) - 1;
  bool waits = form.states_values && run.exit_status == 3 && held(state, kInbound, form) != newest;
  if (run.exit_status != 0 && tickets_whole(state, form) && !waits)
    return {{Severity::kOther,
             "the next run ended with status " + std::to_string(run.exit_status) + ": " + run.err}};
  int inbound = held(state, kInbound, form);
  if (holds_a_ticket(state) && tickets_whole(state, form) && inbound >= 0 &&
      held(after, form.target, form) < inbound)
    return {{Severity::kOther, "a ticket survived with " + holds(state, kInbound, form) +
                                   " in the inbound, and the next run left " +
                                   holds(after, form.target, form) + " at " + form.target}};
  return {};
}

// Every state judged, and with `next_runs` the next real run on each; the
// faults, the most serious and earliest first.
std::vector<Fault> check_states(const Journal& journal, const CrashStates& states, const Form& form,
                                bool next_runs) {
  std::vector<Moment> when = moments(states, form);
  VersionTimes times = version_times(journal, form);
  std::vector<Fault> faults;
  std::mutex lock;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::optional<TempTree> scratch;
    if (next_runs) scratch.emplace();
    for (std::size_t i = next++; i < states.layouts.size(); i = next++) {
      const Layout& state = states.layouts[i];
      std::vector<std::pair<Severity, std::string>> found;
      if (auto fault = judge(state, form, when[i].durable))
        found.push_back({fault->first, "in the state itself: " + fault->second});
      if (auto fault = wrong_time(state, states.times[i], form, times))
        found.push_back({Severity::kLosesItsTime, "in the state itself: " + *fault});
      if (next_runs) {
        try {
          if (auto fault = next_run(state, states.times[i], form, when[i].durable, *scratch))
            found.push_back(*fault);
        } catch (const std::exception& e) {
          found.push_back({Severity::kOther, std::string("the next run: ") + e.what()});
        }
      }
      std::lock_guard<std::mutex> guard(lock);
      for (auto& [severity, text] : found)
        faults.push_back({severity, when[i].point,
                          text + "\n  power cut " + point_in_words(journal, when[i].point) +
                              "\n  leaving\n" + describe(state)});
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < (next_runs ? kWorkers : 1); ++w) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();
  std::stable_sort(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) {
    return std::pair(a.severity, a.point) < std::pair(b.severity, b.point);
  });
  return faults;
}

std::size_t count(const std::vector<Fault>& faults, Severity severity) {
  return static_cast<std::size_t>(std::count_if(
      faults.begin(), faults.end(), [&](const Fault& f) { return f.severity == severity; }));
}

// The point right after line `line` of the trace: every change of the calls
// up to it made, none of those after.
std::size_t point_after(const Journal& journal, int line) {
  std::size_t point = 0;
  for (std::size_t i = 0; i < journal.events.size(); ++i)
    if (journal.events[i].trace_line <= line) point = i + 1;
  return point;
}

// What is wrong with what a run reported, in the state `layout`.
std::optional<std::string> unkept(const RunReport& run, const Layout& layout, const Times& times,
                                  const Form& form, const VersionTimes& expected) {
  std::string name = form.versions[run.version].name;
  std::string inbound = holds(layout, kInbound, form);
  bool ticket = layout.count(run.ticket) != 0;
  switch (run.outcome) {
    case Outcome::kMoved:
      if (held(layout, form.target, form) != run.version)
        return "it reported " + name + " moved, and " + form.target + " holds " +
               holds(layout, form.target, form);
      if (auto time = wrong_time(layout, times, form, expected))
        return "it reported " + name + " moved, and " + *time;
      if (layout.count(kInbound) || ticket)
        return "it reported " + name + " moved, and the inbound still holds " +
               (layout.count(kInbound) ? inbound : std::string()) +
               (layout.count(kInbound) && ticket ? " and " : "") +
               (ticket ? std::string("its ticket ") + run.ticket : std::string());
      return {};
    case Outcome::kNotDelivered:
      if (held(layout, kInbound, form) != run.version)
        return "it reported " + name + " not delivered, and the inbound holds " + inbound;
      return {};
    case Outcome::kWaiting:
      if (held(layout, kInbound, form) != run.version || !ticket ||
          layout.at(run.ticket) != ticket_of(form))
        return "it left " + name + " waiting, and the inbound holds " + inbound +
               (ticket ? std::string(" and ") + (layout.at(run.ticket) == ticket_of(form)
                                                     ? "its ticket"
                                                     : "a damaged ticket")
                       : std::string(" without its ticket"));
      return {};
  }
  return {};
}

// Right after each completed run, the state the power cut leaves when
// everything that could be lost is: what the run reported holds there.
std::vector<Fault> check_runs(const Journal& journal, const CrashStates& states, const Form& form,
                              const std::vector<int>& run_ends) {
  std::vector<Fault> faults;
  VersionTimes times = version_times(journal, form);
  for (std::size_t r = 0; r < run_ends.size() && r < form.runs.size(); ++r) {
    std::size_t point = point_after(journal, run_ends[r]);
    std::size_t index = states.durable_at_point.at(point);
    const Layout& state = states.layouts[index];
    if (auto fault = unkept(form.runs[r], state, states.times[index], form, times))
      faults.push_back({Severity::kUndoesARun, point,
                        "run " + std::to_string(r + 1) + " of jorlu completed: " + *fault +
                            "\n  power cut " + point_in_words(journal, point) +
                            ", everything lost that could be,\n  leaving\n" + describe(state)});
  }
  return faults;
}

// --- Recordings --------------------------------------------------------------

struct Recording {
  Journal journal;
  std::string trace;          // as strace wrote it: the lines the messages cite
  std::vector<int> run_ends;  // the line of the trace where each run of jorlu ended
};

// The lines where the processes that run jorlu end, in order.
std::vector<int> ends_of_runs(const std::vector<SystemCall>& calls) {
  std::set<int> running;
  std::vector<int> ends;
  for (const SystemCall& call : calls) {
    if (call.name == "execve" && !call.failed && !call.unknown_result && !call.args.empty()) {
      if (string_argument(call.args[0]) == jorlu_path())
        running.insert(call.pid);
      else
        running.erase(call.pid);
    }
    if (call.name == "exit_group" && running.erase(call.pid)) ends.push_back(call.trace_line);
  }
  return ends;
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// dd writing `from` into the inbound path `to` in blocks of 512 bytes, as a
// mailer writes a file it receives; `flushed`: its data flushed before it ends.
std::string delivery(const std::string& from, const char* to, bool flushed) {
  return "dd if=" + quoted(from) + " of=" + quoted(std::string(to).substr(4)) + " bs=512" +
         (flushed ? " conv=fsync" : "") + " status=none";
}

void set_up(const TempTree& tree, const Form& form) {
  tree.write("BBS/jorlu.cfg",
             crlf_lines({"D:\\BBS", "D:\\BBS\\IN", "N", "GAMES", form.destination}));
  tree.mkdir(kInboundDirectory);
  tree.mkdir("FILES/GAMES");
  if (form.sequence == Sequence::kUnflushedDelivery) {
    if (form.versions.size() > 1) tree.write(form.target, older());
    return;
  }
  tree.write(kTicket, ticket_of(form));
  bool two_moves = form.sequence == Sequence::kTwoMoves;
  tree.write(kInbound, *(two_moves ? form.versions.front() : form.versions.back()).bytes);
  if (!two_moves && form.versions.size() > 1) tree.write(form.target, older());
  if (form.sequence == Sequence::kRefusedCopy)
    std::filesystem::permissions(tree.at(form.target), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
}

Recording record(const TempTree& tree, const Form& form) {
  set_up(tree, form);
  std::map<int, Node> before = snapshot_nodes(tree.path());
  RunOptions options = jorlu_options(tree.path());
  std::string program = jorlu_path();
  TempTree sources;  // what the writer delivers, outside the recorded tree
  if (form.sequence == Sequence::kUnflushedDelivery || form.sequence == Sequence::kTwoMoves) {
    std::string jorlu = quoted(jorlu_path());
    std::string ticket = sources.write("ticket", ticket_of(form));
    std::string script =
        form.sequence == Sequence::kUnflushedDelivery
            ? delivery(sources.write("file", announced()), kInbound, false) + " && " +
                  delivery(ticket, kTicket, false) + " && exec " + jorlu
            : jorlu + " && " + delivery(sources.write("v2", second_version()), kInbound, true) +
                  " && " + delivery(ticket, kSecondTicket, true) + " && exec " + jorlu;
    options.args = {"-c", script};
    program = "/bin/sh";
  }
  Recording recording;
  RunResult run;
  std::vector<SystemCall> calls = trace_program(program, options, run, &recording.trace);
  EXPECT_EQ(run.exit_status, form.exit_status) << run.err;
  recording.run_ends = ends_of_runs(calls);
  EXPECT_EQ(recording.run_ends.size(), form.runs.size()) << "runs of jorlu in the trace";
  recording.journal =
      record_journal(calls, std::move(before), tree.path(), tree.path() + "/BBS", kFileSystems);
  Layout real = read_layout(tree.path());
  EXPECT_EQ(final_layout(recording.journal), real)
      << "the model's replay differs from the tree the real run left:\n"
      << describe(real);
  // The times the model follows are the ones the real run left.
  Times real_times = read_times(tree.path());
  for (const auto& [path, time] : final_times(recording.journal))
    EXPECT_EQ(real_times[path], time) << "the model's replay gives " << path << " another time";
  EXPECT_TRUE(final_times(recording.journal).count(form.target))
      << "the model does not know the time of " << form.target;
  // The real run did what its last run reported.
  const RunReport& last = form.runs.back();
  const Version& newest = form.versions.back();
  if (last.outcome != Outcome::kWaiting) {
    EXPECT_EQ(held(real, form.target, form), static_cast<int>(form.versions.size()) - 1)
        << "the real run itself left " << holds(real, form.target, form) << " at " << form.target
        << " instead of " << newest.name << ":\n"
        << describe(real);
  }
  EXPECT_EQ(held(real, kInbound, form), last.outcome == Outcome::kMoved ? kAbsent : last.version)
      << "the real run itself left " << holds(real, kInbound, form) << " in the inbound:\n"
      << describe(real);
  EXPECT_EQ(real.count(last.ticket) != 0, last.outcome == Outcome::kWaiting)
      << "the real run left its ticket " << last.ticket << (real.count(last.ticket) ? "" : " not")
      << " in the inbound:\n"
      << describe(real);
  return recording;
}

// The faults in words: how many of each kind, the most serious in full, and
// where the trace is kept.
std::string report(const std::vector<Fault>& faults, std::size_t checked,
                   const Recording& recording, const Form& form) {
  std::string name = form.title;
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '-');
  std::string kept = testing::TempDir() + "jorlu-powercut-" + name + ".trace";
  write_host_file(kept, recording.trace);
  std::string text = std::to_string(faults.size()) + " faults in " + std::to_string(checked) +
                     " crash states (" + std::to_string(count(faults, Severity::kLosesTheFile)) +
                     " lose the file, " + std::to_string(count(faults, Severity::kEmptiesACopy)) +
                     " empty a copy, " + std::to_string(count(faults, Severity::kUndoesARun)) +
                     " undo what a completed run reported, " +
                     std::to_string(count(faults, Severity::kLosesItsTime)) + " lose its time, " +
                     std::to_string(count(faults, Severity::kOther)) +
                     " other); the trace is kept in " + kept + "; the first:\n";
  for (std::size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) text += faults[i].text;
  return text;
}

void expect_every_state_keeps_the_newest(const Form& form) {
  SCOPED_TRACE(form.title);
  TempTree tree;
  Recording recording;
  try {
    recording = record(tree, form);
  } catch (const std::exception& e) {
    // The other forms are still checked.
    ADD_FAILURE() << "the recording of " << form.title << " cannot be followed: " << e.what();
    return;
  }
  CrashStates states = crash_states(recording.journal);
  std::vector<Fault> faults = check_runs(recording.journal, states, form, recording.run_ends);
  std::vector<Fault> in_states = check_states(recording.journal, states, form, true);
  faults.insert(faults.end(), in_states.begin(), in_states.end());
  std::stable_sort(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) {
    return std::pair(a.severity, a.point) < std::pair(b.severity, b.point);
  });
  EXPECT_TRUE(faults.empty()) << report(faults, states.layouts.size(), recording, form);
  std::printf(
      "%s: %zu journal events, %zu crash points, %zu combinations, "
      "%zu distinct crash states checked, each with a next run\n",
      form.title, recording.journal.events.size(), states.points, states.combinations,
      states.layouts.size());
}

TEST(PowerCut, EveryCrashStateOfAMoveKeepsTheAnnouncedFile) {
  for (const Form& form : move_forms()) expect_every_state_keeps_the_newest(form);
}

TEST(PowerCut, EveryCrashStateOfAnUnflushedDeliveryAndItsMoveKeepsTheFile) {
  expect_every_state_keeps_the_newest(unflushed_delivery());
}

TEST(PowerCut, AnUnflushedDeliveryWhoseTicketStatesItsCrcNeverTakesTheOlderFilesPlace) {
  expect_every_state_keeps_the_newest(unflushed_stated_delivery());
}

TEST(PowerCut, EveryCrashStateOfTwoMovesOfOneNameKeepsTheNewestDurableVersion) {
  expect_every_state_keeps_the_newest(two_moves());
}

// The run puts back the ticket of a file it could not deliver. Modes are not
// part of a state, so the next run on each finds the area's file writable and
// delivers.
TEST(PowerCut, EveryCrashStateOfARefusedCopyKeepsTheTicketWithItsFile) {
  expect_every_state_keeps_the_newest(refused_copy());
}

// --- The check's teeth -------------------------------------------------------

int node_at(const std::map<int, Node>& nodes, const std::string& path) {
  int node = 0;
  for (const auto& part : std::filesystem::path(path)) {
    const auto& entries = nodes.at(node).entries;
    auto it = entries.find(part.string());
    if (it == entries.end()) return -1;
    node = it->second;
  }
  return node;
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

// Takes out the flushes of `object`; how many there were.
std::size_t remove_flushes(Journal& journal, int object) {
  return std::erase_if(journal.events,
                       [&](const Event& e) { return e.flush && e.object == object; });
}

TEST(PowerCut, TheCheckFindsTheLossWhenAFlushIsMissing) {
  for (const Form& form : move_forms()) {
    SCOPED_TRACE(form.title);
    TempTree tree;
    Recording recording = record(tree, form);
    auto [node, directory] = target_node(recording.journal, form);
    ASSERT_GE(node, 0) << "no call of the recording puts a file at " << form.target;

    // The copy's data never flushed: the inbound file is deleted, so it is lost.
    Journal no_file_flush = recording.journal;
    ASSERT_GT(remove_flushes(no_file_flush, node), 0u) << "the copy made no flush of its file";
    CrashStates states = crash_states(no_file_flush);
    std::vector<Fault> faults = check_states(no_file_flush, states, form, false);
    EXPECT_GT(count(faults, Severity::kLosesTheFile), 0u)
        << "with the copy's file flush taken out, no crash state loses the file: the check has "
           "no teeth";
    std::printf("%s, copy not flushed: %zu of %zu states fail, the first: %s", form.title,
                faults.size(), states.layouts.size(),
                faults.empty() ? "-\n" : faults[0].text.c_str());

    // The directory flushed only after the inbound file is deleted.
    Journal late = recording.journal;
    auto& events = late.events;
    auto flush = std::find_if(events.begin(), events.end(),
                              [&](const Event& e) { return e.flush && e.object == directory; });
    ASSERT_NE(flush, events.end()) << "the copy made no flush of its directory";
    Event moved = *flush;
    events.erase(flush);
    auto deletion = std::find_if(events.begin(), events.end(), [&](const Event& e) {
      return !e.flush && e.change.kind == Change::kUnlink && e.change.name == "GAMES1.ZIP" &&
             e.change.directory != directory;
    });
    ASSERT_NE(deletion, events.end()) << "the recording never deletes the inbound file";
    events.insert(deletion + 1, moved);
    states = crash_states(late);
    faults = check_states(late, states, form, false);
    EXPECT_GT(count(faults, Severity::kLosesTheFile), 0u)
        << "with the directory flushed after the deletion, no crash state loses the file: the "
           "check has no teeth";
    std::printf("%s, directory flushed after the deletion: %zu of %zu states fail, the first: %s",
                form.title, faults.size(), states.layouts.size(),
                faults.empty() ? "-\n" : faults[0].text.c_str());
  }
}

// The mend taken out of a recording of `form`, by the flushes of `object`;
// the states and the faults, each state with a next run.
void expect_loss_without(const Form& form, const char* flush, Journal journal, int object,
                         bool older_in_place) {
  ASSERT_GE(object, 0);
  ASSERT_GT(remove_flushes(journal, object), 0u) << "the recording has no " << flush;
  CrashStates states = crash_states(journal);
  std::vector<Fault> faults = check_states(journal, states, form, true);
  std::size_t losses = count(faults, Severity::kLosesTheFile);
  std::size_t in_place =
      static_cast<std::size_t>(std::count_if(faults.begin(), faults.end(), [](const Fault& f) {
        return f.text.find("an older version in its place") != std::string::npos;
      }));
  EXPECT_GT(losses, 0u) << "without the " << flush << ", no crash state of " << form.title
                        << " loses the file: the check has no teeth";
  if (older_in_place) {
    EXPECT_GT(in_place, 0u) << "without the " << flush
                            << ", no next run puts an older version in place of a newer one";
  }
  std::printf(
      "%s without the %s: %zu combinations, %zu distinct states; %zu lose the file (%zu "
      "with an older version in its place), %zu faults in all; the first:\n%s",
      form.title, flush, states.combinations, states.layouts.size(), losses, in_place,
      faults.size(), faults.empty() ? "-\n" : faults[0].text.c_str());
}

TEST(PowerCut, WithoutTheFlushOfTheCopysSourceAnUnflushedDeliveryIsLost) {
  const Form& form = unflushed_delivery();
  TempTree tree;
  Recording recording = record(tree, form);
  const Journal& journal = recording.journal;
  int directory = node_at(journal.before, kInboundDirectory);
  auto made = std::find_if(journal.events.begin(), journal.events.end(), [&](const Event& e) {
    return !e.flush && e.change.kind == Change::kLink && e.change.directory == directory &&
           e.change.name == "GAMES1.ZIP";
  });
  ASSERT_NE(made, journal.events.end()) << "the delivery never makes " << kInbound;
  // The writer never flushes: every flush of the inbound file is the copy's.
  expect_loss_without(form, "flush of the copy's source", journal, made->change.node, false);
}

TEST(PowerCut, WithoutTheFlushAfterDelTwoMovesPutAnOlderVersionInPlace) {
  const Form& form = two_moves();
  TempTree tree;
  Recording recording = record(tree, form);
  // Only del flushes the inbound directory.
  expect_loss_without(form, "flush of the inbound directory after del", recording.journal,
                      node_at(recording.journal.before, kInboundDirectory), true);
}

// --- What a completed run reported: the check's teeth ------------------------

// The flushes of the file at the target and of its directory taken out.
bool without_the_destinations_flushes(Journal& journal, const Form& form) {
  auto [node, directory] = target_node(journal, form);
  if (node < 0) return false;
  std::size_t removed = remove_flushes(journal, node);
  return remove_flushes(journal, directory) > 0 && removed > 0;
}

// Each deletion of the inbound file made durable before it happens: the
// inbound directory's next flush moved to just before it.
bool dels_flush_before_its_deletion(Journal& journal, const Form&) {
  int inbound = node_at(journal.before, kInboundDirectory);
  auto& events = journal.events;
  bool moved = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Change& c = events[i].change;
    if (events[i].flush || c.kind != Change::kUnlink || c.directory != inbound ||
        c.name != "GAMES1.ZIP")
      continue;
    auto flush = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end(),
                              [&](const Event& e) { return e.flush && e.object == inbound; });
    if (flush == events.end()) continue;
    Event early = *flush;
    events.erase(flush);
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(i), early);
    ++i;
    moved = true;
  }
  return moved;
}

// Each time set on a file moved to just after that file's next flush.
bool time_set_after_the_flush(Journal& journal, const Form&) {
  auto& events = journal.events;
  bool moved = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].flush || events[i].change.kind != Change::kTime) continue;
    int node = events[i].change.node;
    auto flush = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end(),
                              [&](const Event& e) { return e.flush && e.object == node; });
    if (flush == events.end()) continue;
    Event late = events[i];
    std::ptrdiff_t after = flush - events.begin();
    events.insert(flush + 1, late);
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
    i = static_cast<std::size_t>(after);  // past the moved one
    moved = true;
  }
  return moved;
}

struct Slip {
  const char* title;
  const Form* form;
  std::function<bool(Journal&, const Form&)> make;  // false: nothing in the recording to change
  std::vector<Severity> wanted;                     // each must be found
};

TEST(PowerCut, WhatACompletedRunReportedFailsWithoutItsFlushesOrItsTime) {
  const Form& new_file = move_forms().front();
  const Slip slips[] = {
      {"the destination's flushes taken out",
       &unflushed_delivery(),
       without_the_destinations_flushes,
       {Severity::kUndoesARun}},
      {"del's flush before its deletion",
       &new_file,
       dels_flush_before_its_deletion,
       {Severity::kUndoesARun}},
      {"del's flush before its deletion",
       &two_moves(),
       dels_flush_before_its_deletion,
       {Severity::kUndoesARun}},
      {"the time set after the copy's flush",
       &new_file,
       time_set_after_the_flush,
       {Severity::kUndoesARun, Severity::kLosesItsTime}},
      {"the time set after the copy's flush",
       &two_moves(),
       time_set_after_the_flush,
       {Severity::kUndoesARun, Severity::kLosesItsTime}},
  };
  std::map<const Form*, Recording> recordings;
  std::vector<std::unique_ptr<TempTree>> trees;
  for (const Slip& slip : slips) {
    SCOPED_TRACE(std::string(slip.form->title) + ", " + slip.title);
    if (!recordings.count(slip.form)) {
      trees.push_back(std::make_unique<TempTree>());
      recordings[slip.form] = record(*trees.back(), *slip.form);
    }
    const Recording& recording = recordings[slip.form];
    Journal journal = recording.journal;
    ASSERT_TRUE(slip.make(journal, *slip.form)) << "the recording has nothing to change";
    CrashStates states = crash_states(journal);
    std::vector<Fault> faults = check_runs(journal, states, *slip.form, recording.run_ends);
    std::vector<Fault> in_states = check_states(journal, states, *slip.form, false);
    faults.insert(faults.end(), in_states.begin(), in_states.end());
    for (Severity wanted : slip.wanted)
      EXPECT_GT(count(faults, wanted), 0u)
          << "with " << slip.title << ", no check finds "
          << (wanted == Severity::kUndoesARun ? "a completed run's report undone"
                                              : "a copy without its time")
          << ": the check has no teeth";
    std::printf("%s, %s: %zu faults in %zu states, the first: %s", slip.form->title, slip.title,
                faults.size(), states.layouts.size(),
                faults.empty() ? "-\n" : faults[0].text.c_str());
  }
}

}  // namespace
}  // namespace jorlu::test
