// jorlu --check against the real run, on seeded random trees: tickets of many
// shapes (moves, orphans, files not there, areas not there, short tickets, LF
// line ends, tickets read by keyword, device names, '%', trailing blanks, long names, two spellings
// of one name, one file announced twice, a read-only ticket). For each tree the check's verdict per
// ticket is turned into what the run must then do (its exit status, its summary's counts, which
// tickets stay, where each file ends), and the real run on the same tree is held to it.
// JORLU_CHECK_SEEDS sets how many trees (40 by default), JORLU_CHECK_FIRST_SEED
// the first seed (1), to run one failing tree again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "tests/e2e/bbs_tree.h"
#include "tests/e2e/seeded_trees.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// The check's verdict on one ticket, as its "run:" line or its "not reached".
enum class Verdict {
  kNone,
  kMoved,
  kNotDelivered,
  kOrphanDeleted,
  kOrphanKept,
  kWaiting,
  kTrap,
  kNotReached
};

struct Prediction {
  // Stays -1 if the report has no Outcome line.
  int status = -1;
  std::map<std::string, Verdict> verdicts;  // by ticket name as listed
  std::map<std::string, std::string> verdict_lines;
  // The maps sort by the bytes of the name, so the run's order has to be kept apart.
  std::vector<std::string> order;  // the tickets as a run takes them
};

Prediction read_check(const std::string& out) {
  Prediction p;
  std::istringstream in(out);
  std::string line, ticket;
  bool in_tickets = false;
  while (std::getline(in, line)) {
    if (line.rfind("Tickets: ", 0) == 0) {
      in_tickets = true;
    } else if (line.rfind("Outcome: ", 0) == 0) {
      p.status = line.rfind("Outcome: a run would complete, leaving", 0) == 0 ? 3
                 : line.rfind("Outcome: a run would complete", 0) == 0        ? 0
                                                                              : 1;
    } else if (in_tickets && !line.empty() && line[0] != ' ') {
      std::size_t colon = line.find(": not reached");
      ticket = colon == std::string::npos ? line : line.substr(0, colon);
      p.verdicts[ticket] = colon == std::string::npos ? Verdict::kNone : Verdict::kNotReached;
      p.order.push_back(ticket);
    } else if (in_tickets && line.rfind("  run: ", 0) == 0) {
      Verdict v = Verdict::kNone;
      if (line.rfind("  run: ends in the trap", 0) == 0 ||
          line.find("deleting the batch then fails") != std::string::npos)
        v = Verdict::kTrap;
      else if (line.rfind("  run: waiting", 0) == 0)
        v = Verdict::kWaiting;
      else if (line.rfind("  run: orphan kept", 0) == 0)
        v = Verdict::kOrphanKept;
      else if (line.rfind("  run: orphan deleted", 0) == 0)
        v = Verdict::kOrphanDeleted;
      else if (line.find("does not deliver") != std::string::npos ||
               line.find("not in the inbound") != std::string::npos)
        v = Verdict::kNotDelivered;
      else if (line.find("the file is there") != std::string::npos ||
               line.find("moved in its place") != std::string::npos)
        v = Verdict::kMoved;
      p.verdicts[ticket] = v;
      p.verdict_lines[ticket] = line;
    }
  }
  return p;
}

// The summary's counts as the check's verdicts make them.
std::string expected_summary(const Prediction& p) {
  int tickets = 0, moved = 0, deleted = 0, kept = 0, undelivered = 0, waiting = 0;
  for (const auto& [name, v] : p.verdicts) {
    if (v == Verdict::kMoved) ++moved;
    if (v == Verdict::kNotDelivered) ++undelivered;
    if (v == Verdict::kOrphanDeleted) ++deleted;
    if (v == Verdict::kOrphanKept) ++kept;
    if (v == Verdict::kWaiting) ++waiting;
    if (v != Verdict::kTrap && v != Verdict::kNotReached && v != Verdict::kNone &&
        v != Verdict::kWaiting)
      ++tickets;
  }
  std::string line = std::to_string(tickets) + (tickets == 1 ? " ticket: " : " tickets: ");
  line += std::to_string(moved) + " moved, ";
  if (deleted > 0)
    line += std::to_string(deleted) + (deleted == 1 ? " orphan" : " orphans") + " deleted, ";
  if (kept > 0) line += std::to_string(kept) + (kept == 1 ? " orphan" : " orphans") + " kept, ";
  line += std::to_string(undelivered) + " not delivered; ";
  if (waiting > 0)
    line += std::to_string(waiting) + (waiting == 1 ? " ticket" : " tickets") + " waiting; ";
  line += p.status == 1 ? "ended in the trap" : "completed";
  return line;
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  // A missing area directory reads as empty; directory_iterator would throw on it.
  if (!fs::is_directory(directory)) return names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

std::map<std::string, std::string> every_file(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info;
    ::lstat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) state += " " + read_host_file(entry.path());
    entries[entry.path().string()] = state;
  }
  return entries;
}

int from_environment(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  // atoi gives 0 for text that does not start with a number, so such a JORLU_CHECK_SEEDS runs no
  // tree.
  return text != nullptr ? std::atoi(text) : otherwise;
}

TEST(CheckAgrees, WithTheRealRunOnSeededTrees) {
  const int first = from_environment("JORLU_CHECK_FIRST_SEED", 1);
  for (int seed = first; seed < first + from_environment("JORLU_CHECK_SEEDS", 40); ++seed) {
    BbsTree bbs;
    TreePlan plan = make_tree(bbs, static_cast<unsigned>(seed));
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + plan.describe());

    auto before = every_file(bbs.tree().path());
    RunOptions options = bbs.run_options();
    options.args = {"--check"};
    RunResult checked = run_program(jorlu_path(), options);
    ASSERT_EQ(every_file(bbs.tree().path()), before) << "--check changed the tree";
    Prediction p = read_check(checked.out);
    ASSERT_EQ(checked.exit_status, p.status) << checked.out;
    SCOPED_TRACE("--check said:\n" + checked.out);

    RunResult run = bbs.run();
    SCOPED_TRACE("the run wrote:\n" + run.out + "\nand on standard error:\n" + run.err);
    EXPECT_EQ(run.exit_status, p.status);
    EXPECT_EQ(summary_of(run.err), expected_summary(p));

    // Tickets: one not reached, one left waiting, or one that ends the run
    // before it is deleted (a read-only ticket), stays; every other goes.
    std::set<std::string> inbound = names_in(bbs.inbound());
    for (const auto& [name, v] : p.verdicts) {
      bool stays = v == Verdict::kNotReached || v == Verdict::kWaiting ||
                   (v == Verdict::kTrap &&
                    (p.verdict_lines[name].find("line(s), a run reads") != std::string::npos ||
                     p.verdict_lines[name].find("the ticket is read-only") != std::string::npos));
      EXPECT_EQ(inbound.count(name) == 1, stays) << name;
    }

    // Files: where each ends, by the verdicts of the tickets that name it.
    std::map<std::string, const TicketPlan*> by_name;
    for (const TicketPlan& t : plan.tickets) by_name[t.name] = &t;
    std::set<std::string> moved_away, deleted;
    // What each area holds last under a name, case-blind: a later move of
    // another spelling replaces it.
    std::map<std::pair<std::string, std::string>, std::string> area_holds;
    for (const std::string& name : p.order) {
      Verdict v = p.verdicts[name];
      const TicketPlan* t = by_name.at(name);
      std::string announced = trimmed(t->file_name);
      // The host file the run acts on: the exact spelling where it still is,
      // else one still there that equals it case-blind.
      auto still_there = [&](const std::string& file) {
        return moved_away.count(file) == 0 && deleted.count(file) == 0;
      };
      std::string host;
      for (const auto& [file, bytes] : plan.files)
        if (file == announced && still_there(file)) host = file;
      if (host.empty())
        for (const auto& [file, bytes] : plan.files)
          if (upper(file) == upper(announced) && still_there(file)) host = file;
      if (host.empty() || upper(host) == "JOTEMP" || upper(host) == "JOTEMP.BAT") continue;
      if (v == Verdict::kMoved) {
        if (p.verdict_lines[name].find("also stays in the inbound") == std::string::npos)
          moved_away.insert(host);
        // The tag by position, then the Area value; a value longer than 8
        // characters alone.
        std::string value = t->area_line.substr(5);
        std::string positional = t->area_line.substr(t->area_line.size() - 8);
        while (!positional.empty() && positional.front() == ' ') positional.erase(0, 1);
        std::vector<std::string> tags{value};
        if (value.size() <= 8) tags = {positional, value};
        std::string area;
        for (const std::string& tag : tags)
          for (std::size_t a = 0; a < plan.tags.size() && area.empty(); ++a)
            if (plan.tags[a] == tag) area = bbs.area(plan.area_dirs[a]);
        area_holds[{area, upper(announced)}] = host;
      } else if (v == Verdict::kOrphanDeleted) {
        deleted.insert(host);
      }
    }
    for (const auto& [where, host] : area_holds) {
      bool found = false;
      for (const auto& entry : names_in(where.first))
        if (upper(entry) == where.second &&
            read_host_file(where.first + "/" + entry) == plan.files.at(host))
          found = true;
      EXPECT_TRUE(found) << host << " is not whole in the area " << where.first;
    }
    for (const auto& [file, bytes] : plan.files) {
      // The run's own files are written over files of their names.
      if (upper(file) == "JOTEMP" || upper(file) == "JOTEMP.BAT") continue;
      bool gone = moved_away.count(file) != 0 || deleted.count(file) != 0;
      EXPECT_EQ(inbound.count(file) == 0, gone) << file;
      if (!gone && inbound.count(file) != 0) {
        EXPECT_EQ(read_host_file(bbs.inbound() + "/" + file), bytes) << file;
      }
    }
    if (run.exit_status == 0) {
      for (const char* work : {"jotemp", "jotemp.bat", "JOTEMP.BAT"})
        EXPECT_TRUE(inbound.count(work) == 0 || plan.files.count(work) != 0)
            << "a completed run left its " << work << " in the inbound";
    }
  }
}

}  // namespace
}  // namespace jorlu::test
