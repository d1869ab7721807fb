// A BBS tree in a temporary directory, and the real jorlu run on it with
// standard output redirected.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {

// The banner, the date and time line (masked) and the empty line after it.
std::string banner_bytes();
std::string closing_bytes();
constexpr const char* kTrapBytes = "\a\aMake sure Jorlu.cfg is configured correctly!\r\n";

// The date and time line of an output replaced by "MM-DD-YYYY    HH:MM:SS".
std::string mask_clock(const std::string& output);

// Standard error without the summary line that ends every run past the banner
// ("jorlu: 2026-12-25T02:09:06+01:00 found 3, ..."); unchanged when it has none.
std::string without_summary(const std::string& err);
// The summary line's counts and ending, without its time, its duration and its
// inbound: "found 3, taken 3, moved 2, replaced 0, orphans deleted 0, orphans
// kept 1, not delivered 0, waiting 0, not reached 0; completed"; empty when none.
std::string summary_of(const std::string& err);
// The counts of a summary, for the tests' own expectations, in its order.
std::string summary_counts(int found, int taken, int moved, int replaced, int orphans_deleted,
                           int orphans_kept, int not_delivered, int waiting, int not_reached);

class BbsTree {
 public:
  BbsTree();
  const TempTree& tree() const { return tree_; }
  std::string home() const { return tree_.at("BBS"); }
  std::string inbound() const { return tree_.at("BBS/IN"); }
  std::string area(const std::string& name) const { return tree_.at("FILES/" + name); }

  // jorlu.cfg in the home directory: home, inbound, switch, then area pairs.
  void configure(const std::string& orphan_switch,
                 const std::vector<std::pair<std::string, std::string>>& areas);
  void write_config(const std::vector<std::string>& lines) const;
  // A ticket of real shape: Area, Origin, From, File, Desc and Path lines; it
  // states neither the size nor the CRC of its file.
  void ticket(const std::string& name, const std::string& area_line,
              const std::string& file_line) const;
  // An announced file in the inbound directory.
  std::string announce(const std::string& name, const std::string& bytes = "") const;

  RunResult run(const std::string& launch_directory = "",
                std::map<std::string, std::optional<std::string>> env = {}) const;
  // How run() starts jorlu: in the launch directory (the home directory by
  // default), with the interpreter beside jorlu and no drive settings unless
  // `env` gives them.
  RunOptions run_options(const std::string& launch_directory = "",
                         std::map<std::string, std::optional<std::string>> env = {}) const;

 private:
  TempTree tree_;
};

// A file a ticket announces: its name, its area's tag and its bytes.
struct Announced {
  std::string name;
  std::string area;
  std::string bytes;
};

// `count` tickets F0000.TIC... over `areas` areas AREA0000..., orphan switch
// off; every file of `big_every` (0: none) is `big_size` bytes, the others
// 2 KiB. Each file's bytes are its own (its name at both ends).
std::vector<Announced> fill_areas(BbsTree& bbs, int count, int areas, int big_every = 0,
                                  std::size_t big_size = 2048);

}  // namespace jorlu::test
