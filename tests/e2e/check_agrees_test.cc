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

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// One generated ticket: its name, line 1, the file name as line 4 gives it,
// and the host spelling of its file in the inbound ("" for none).
struct TicketPlan {
  std::string name;
  std::string area_line;
  std::string file_name;
  std::string host_file;
  std::string shape;
};

// A seeded tree: the config, the tickets, the files, written into `bbs`.
struct TreePlan {
  std::string orphan_switch;
  std::vector<std::string> tags;
  std::vector<bool> area_exists;
  std::vector<std::string> area_dirs;  // below FILES, by the tags' order
  bool empty_last_line = false;
  std::vector<TicketPlan> tickets;
  std::map<std::string, std::string> files;  // host spelling in the inbound -> bytes
  std::string describe() const {
    std::ostringstream out;
    out << "orphan switch \"" << orphan_switch << "\", empty last line " << empty_last_line << "\n";
    for (std::size_t i = 0; i < tags.size(); ++i)
      out << "  tag " << tags[i] << " in \"" << area_dirs[i] << "\""
          << (area_exists[i] ? "" : " (no directory)") << "\n";
    for (const TicketPlan& t : tickets)
      out << "  " << t.name << ": " << t.shape << ", \"" << t.area_line << "\", file \""
          << t.file_name << "\", host \"" << t.host_file << "\"\n";
    return out.str();
  }
};

TreePlan make_tree(BbsTree& bbs, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TreePlan plan;
  const char* switches[] = {"Y", "y", "N", "yes"};
  plan.orphan_switch = switches[pick(4)];
  const char* all_tags[] = {"NODEDIFF", "GAMES", "SDSUTIL", "FIDONEWS"};
  int areas = 1 + pick(4);
  std::vector<std::pair<std::string, std::string>> table;
  for (int a = 0; a < areas; ++a) {
    plan.tags.push_back(all_tags[a]);
    plan.area_exists.push_back(pick(5) != 0);
    // Some destinations hold a '%' or a blank, which the batch's lines carry.
    const char* suffixes[] = {"", "", "", "", "%5", "%%X%", " B"};
    plan.area_dirs.push_back(std::string(all_tags[a]) + suffixes[pick(7)]);
    if (plan.area_exists.back()) bbs.tree().mkdir("FILES/" + plan.area_dirs.back());
    table.emplace_back(all_tags[a], bbs.area(plan.area_dirs.back()));
  }
  plan.empty_last_line = pick(8) == 0;
  std::vector<std::string> lines{bbs.home(), bbs.inbound(), plan.orphan_switch};
  for (const auto& [tag, directory] : table) {
    lines.push_back(tag);
    lines.push_back(directory);
  }
  if (plan.empty_last_line) lines.push_back("");
  bbs.write_config(lines);

  int count = 1 + pick(6);
  std::vector<std::string> read_only;
  for (int i = 0; i < count; ++i) {
    TicketPlan t;
    t.name = "T" + std::to_string(i) + (pick(6) == 0 ? ".tic" : ".TIC");
    std::string tag = pick(4) == 0 ? "SDSGAMES" : plan.tags[pick(areas)];
    t.area_line = "Area " + tag;
    std::string base = "F" + std::to_string(seed % 1000) + "X" + std::to_string(i) + ".ZIP";
    t.file_name = base;
    t.host_file = base;
    switch (pick(20)) {
      case 0:
        t.shape = "file not there";
        t.host_file.clear();
        break;
      case 1:
        t.shape = "host spelling lower case";
        t.host_file = lower(base);
        break;
      case 2:
        t.shape = "ticket spelling lower case";
        t.file_name = lower(base);
        break;
      case 3: {
        t.shape = "a device name";
        const char* devices[] = {"nul.zip", "NUL", "Com1.txt", "clock$.zip", "LPT1", "con.a.b"};
        t.file_name = devices[pick(6)];
        t.host_file = pick(2) ? t.file_name : "";
        break;
      }
      case 4:
        t.shape = "a name with %";
        t.file_name = t.host_file = "P%" + std::to_string(i) + "%X.ZIP";
        break;
      case 5:
        t.shape = "trailing blanks";
        t.file_name = base + "  ";
        break;
      case 6:
        t.shape = "a long name";
        t.file_name = t.host_file = "LONGFILENAME" + std::to_string(i) + ".ZIP";
        break;
      case 7:
        t.shape = "two spellings in the inbound";
        t.host_file = lower(base);
        plan.files[base] = "other spelling of " + base;
        break;
      case 8:
        if (!plan.tickets.empty()) {
          t.shape = "the file of an earlier ticket";
          const TicketPlan& earlier = plan.tickets[pick(static_cast<int>(plan.tickets.size()))];
          t.file_name = earlier.file_name;
          t.host_file.clear();
        } else {
          t.shape = "plain";
        }
        break;
      case 9:
        t.shape = "Area keyword, the tag is its last 8";
        t.area_line = "Area " + std::string("PDF_") + tag;
        break;
      case 10:
        t.shape = "COM10, no device";
        t.file_name = t.host_file = "COM10.ZIP";
        break;
      case 11: {
        t.shape = "a device name with a blank or a dot";
        const char* names[] = {"nul .zip", "NUL.", "con .", "AUX .TXT"};
        t.file_name = t.host_file = names[pick(4)];
        break;
      }
      case 12:
        t.shape = "a directory of the name";
        t.host_file.clear();
        bbs.tree().mkdir("BBS/IN/" + base);
        break;
      case 13:
        t.shape = pick(2) ? "named as the list file" : "named as the move batch";
        t.file_name = t.host_file = t.shape == "named as the list file" ? "jotemp" : "JOTEMP.BAT";
        break;
      case 14:
        t.shape = "a read-only file";
        read_only.push_back(base);
        break;
      case 15:
        t.shape = "a blank inside the name";
        t.file_name = t.host_file = "A B" + std::to_string(i) + ".ZIP";
        break;
      default:
        t.shape = "plain";
        break;
    }
    int form = pick(14);
    if (form == 0) {
      t.shape += ", two lines";
      bbs.tree().write("BBS/IN/" + t.name, crlf_lines({t.area_line, "Origin 2:292/854"}));
    } else if (form == 1) {
      t.shape += ", LF line ends";
      bbs.tree().write("BBS/IN/" + t.name,
                       t.area_line + "\nOrigin 1\nFrom 1\nFile " + t.file_name + "\n");
    } else if (form == 3) {
      t.shape += ", by keyword";
      bbs.tree().write("BBS/IN/" + t.name, "Created by a ticker\nFile " + t.file_name + "\n" +
                                               t.area_line + "\nDesc x\n");
    } else if (form == 4) {
      t.shape += ", To before File";
      bbs.tree().write("BBS/IN/" + t.name, crlf_lines({t.area_line, "Origin 1", "From 1",
                                                       "To A Sysop, 1", "File " + t.file_name}));
    } else {
      bbs.ticket(t.name, t.area_line, "File " + t.file_name);
      if (form == 2) {
        t.shape += ", read-only ticket";
        ::chmod(bbs.tree().at("BBS/IN/" + t.name).c_str(), 0444);
      }
    }
    if (!t.host_file.empty() && plan.files.count(t.host_file) == 0)
      plan.files[t.host_file] = "bytes of " + t.host_file + " from seed " + std::to_string(seed);
    plan.tickets.push_back(t);
  }
  for (const auto& [name, bytes] : plan.files) bbs.announce(name, bytes);
  for (const std::string& name : read_only)
    if (plan.files.count(name) != 0) ::chmod(bbs.tree().at("BBS/IN/" + name).c_str(), 0444);
  return plan;
}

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
  int status = -1;
  std::map<std::string, Verdict> verdicts;  // by ticket name as listed
  std::map<std::string, std::string> verdict_lines;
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
