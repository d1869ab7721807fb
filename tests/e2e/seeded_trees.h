// Seeded random BBS trees: tickets of many shapes (moves, orphans, files not
// there, areas not there, short tickets, LF line ends, device names, '%',
// trailing blanks, long names, two spellings of one name, one file announced
// twice, read-only tickets and files), written into a BbsTree, with the plan
// they were made from for a test to hold a run to.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {

std::string upper(std::string text);
std::string lower(std::string text);
std::string trimmed(std::string text);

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

// Writes the tree of `seed` into `bbs`.
TreePlan make_tree(BbsTree& bbs, unsigned seed);

}  // namespace jorlu::test
