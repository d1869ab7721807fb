/*
 * Turns a seed into a BBS tree on disk and returns the plan of what was put there. One random
 * stream makes all the choices, so the order of the draws is part of what a seed means: a draw
 * added or moved changes everything after it. The config is written first and each ticket as it is
 * drawn, while the inbound's files gather in the plan and are written last, once per host
 * spelling. The read-only modes of files come after that, when their bytes are in place.
 */
#include "tests/e2e/seeded_trees.h"

#include <sys/stat.h>

#include <random>
#include <sstream>

namespace jorlu::test {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 0x7F may have.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Takes blanks off the end only: "F1X0.ZIP  " gives "F1X0.ZIP", and a text of blanks gives "".
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TreePlan make_tree(BbsTree& bbs, unsigned seed) {
  std::mt19937 random(seed);
  // Gives 0 to n-1, and n must be above 0. The standard fixes mt19937's output, so a plain
  // remainder gives the same tree with any library.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TreePlan plan;
  const char* switches[] = {"Y", "y", "N", "yes"};
  plan.orphan_switch = switches[pick(4)];
  const char* all_tags[] = {"NODEDIFF", "GAMES", "SDSUTIL", "FIDONEWS"};
  int areas = 1 + pick(4);
  std::vector<std::pair<std::string, std::string>> table;
  for (int a = 0; a < areas; ++a) {
    // Tags are taken from the front, so two areas are NODEDIFF and GAMES.
    plan.tags.push_back(all_tags[a]);
    // About one area in five has no directory, but its tag and path still go into the config.
    plan.area_exists.push_back(pick(5) != 0);
    // Some destinations hold a '%' or a blank, which the batch's lines carry.
    const char* suffixes[] = {"", "", "", "", "%5", "%%X%", " B"};
    plan.area_dirs.push_back(std::string(all_tags[a]) + suffixes[pick(7)]);
    if (plan.area_exists.back()) bbs.tree().mkdir("FILES/" + plan.area_dirs.back());
    table.emplace_back(all_tags[a], bbs.area(plan.area_dirs.back()));
  }
  // An empty line after the pairs leaves the area table with an odd number of lines.
  plan.empty_last_line = pick(8) == 0;
  std::vector<std::string> lines{bbs.home(), bbs.inbound(), plan.orphan_switch};
  for (const auto& [tag, directory] : table) {
    lines.push_back(tag);
    lines.push_back(directory);
  }
  if (plan.empty_last_line) lines.push_back("");
  bbs.write_config(lines);

  int count = 1 + pick(6);
  // Kept for the end, since the files do not exist yet while the tickets are drawn.
  std::vector<std::string> read_only;
  for (int i = 0; i < count; ++i) {
    TicketPlan t;
    t.name = "T" + std::to_string(i) + (pick(6) == 0 ? ".tic" : ".TIC");
    // One ticket in four is an orphan: SDSGAMES is not among all_tags, so no config ever lists it.
    std::string tag = pick(4) == 0 ? "SDSGAMES" : plan.tags[pick(areas)];
    t.area_line = "Area " + tag;
    // The index keeps names apart within a tree: seed 1234 and ticket 2 give F234X2.ZIP.
    std::string base = "F" + std::to_string(seed % 1000) + "X" + std::to_string(i) + ".ZIP";
    t.file_name = base;
    t.host_file = base;
    // The cases 0 to 15 come up once in twenty draws each; 16 to 19 fall to the default.
    switch (pick(20)) {
      case 0:
        t.shape = "file not there";
        // An empty host_file means that this ticket adds no file to the plan.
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
        // Only the ticket carries the blanks; the file on disk keeps the bare name.
        t.file_name = base + "  ";
        break;
      case 6:
        t.shape = "a long name";
        t.file_name = t.host_file = "LONGFILENAME" + std::to_string(i) + ".ZIP";
        break;
      case 7:
        t.shape = "two spellings in the inbound";
        t.host_file = lower(base);
        // Both spellings will be in the inbound with different bytes, so a test can tell which one
        // was taken.
        plan.files[base] = "other spelling of " + base;
        break;
      case 8:
        // The first ticket has none before it and stays plain.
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
        // The host file is cleared above, as a file could not be written where this directory
        // stands.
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
    // Drawn apart from the shape, so any shape can meet any form. Forms 5 to 13 are the classic
    // ticket.
    int form = pick(14);
    if (form == 0) {
      t.shape += ", two lines";
      // The ticket never names its file, though the file may still be put in the inbound.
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
      // The To line takes the fourth place and pushes File to the fifth.
      bbs.tree().write("BBS/IN/" + t.name, crlf_lines({t.area_line, "Origin 1", "From 1",
                                                       "To A Sysop, 1", "File " + t.file_name}));
    } else {
      bbs.ticket(t.name, t.area_line, "File " + t.file_name);
      if (form == 2) {
        t.shape += ", read-only ticket";
        ::chmod(bbs.tree().at("BBS/IN/" + t.name).c_str(), 0444);
      }
    }
    // Bytes already planned are kept, as when two tickets both announce jotemp.
    if (!t.host_file.empty() && plan.files.count(t.host_file) == 0)
      plan.files[t.host_file] = "bytes of " + t.host_file + " from seed " + std::to_string(seed);
    // Added last, so a later ticket can pick this one but never itself.
    plan.tickets.push_back(t);
  }
  for (const auto& [name, bytes] : plan.files) bbs.announce(name, bytes);
  for (const std::string& name : read_only)
    if (plan.files.count(name) != 0) ::chmod(bbs.tree().at("BBS/IN/" + name).c_str(), 0444);
  return plan;
}

}  // namespace jorlu::test
