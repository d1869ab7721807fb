// The configuration file jorlu.cfg: three header lines (home directory,
// inbound directory, orphan switch), then pairs of an area line and a
// destination directory. Lines are used as read: nothing is trimmed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sys/failure.h"
#include "sys/files/channels.h"

namespace jorlu {

struct ConfigHeader {
  std::string home_directory;
  std::string inbound_directory;
  std::string orphan_switch;  // upper-cased
};

// What a lookup found: the last pair it read, and whether that pair's area
// line is the tag.
struct AreaLookup {
  bool found = false;
  std::string area_line;
  std::string destination_directory;
};

// The two rules by which the program reads what a lookup and the header
// hold: a tag is found when its area line equals it, letters a to z folded;
// the orphan switch, upper-cased as the header holds it, is on when it is
// exactly "Y" (a line of the one letter y, in either case).
bool area_found(std::string_view area_line, std::string_view tag);
bool orphan_switch_on(std::string_view orphan_switch);

// The lines after jorlu.cfg's header lines, one at a time: `next` gives the
// next line and is false when none is left; `at_end` tells, consuming nothing.
struct TableLines {
  std::function<bool(std::string&)> next;
  std::function<bool()> at_end;
};

// The area search: pairs in order, the first whose area line is `tag` wins,
// and the end is tested only after a whole pair, so the pair that ends the
// file is always compared. False when the lines ran out before the first pair
// or within a pair (a lookup that a run cannot finish).
bool search_area_table(const TableLines& lines, std::string_view tag, AreaLookup& lookup);

class ConfigFile {
 public:
  explicit ConfigFile(Channels& channels) : channels_(channels) {}

  // Reads the header from jorlu.cfg in the current directory, on channel 1,
  // once: a later call gives what the first found (the header, or the same
  // failure again), so that a run works on the bytes a look before it read.
  void load_header();

  // Searches the area table of jorlu.cfg in the current directory, on channel
  // 3, for `tag`: the first pair whose area line equals it, letters a to z
  // folded, or else the last pair of the file. Reads the file afresh each time.
  AreaLookup look_up_area(std::string_view tag);

  const ConfigHeader& header() const { return header_; }

 private:
  Channels& channels_;
  ConfigHeader header_;
  bool header_read_ = false;
  std::optional<Failure> header_failure_;
};

}  // namespace jorlu
