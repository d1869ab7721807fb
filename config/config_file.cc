/*
 * Reads jorlu.cfg in two independent passes, each on its own channel: the header once, with its
 * outcome remembered, and the area table afresh for each lookup. The pair search takes its lines
 * through callbacks, which a lookup binds to its channel.
 */
#include "config/config_file.h"

#include "sys/files/channel_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

constexpr std::string_view kFileName = "jorlu.cfg";
constexpr int kHeaderChannel = channel::kConfigHeader;
constexpr int kLookupChannel = channel::kAreaLookup;

}  // namespace

void ConfigFile::load_header() {
  if (header_read_) {
    if (header_failure_) throw *header_failure_;
    return;
  }
  // Set before the open, so that after a failure a later call rethrows it instead of reading
  // again.
  header_read_ = true;
  try {
    channels_.open_channel(kFileName, kHeaderChannel, Mode::kInput);
    channels_.read_line(kHeaderChannel, header_.home_directory);
    channels_.read_line(kHeaderChannel, header_.inbound_directory);
    channels_.read_line(kHeaderChannel, header_.orphan_switch);
    header_.orphan_switch = upper_case(header_.orphan_switch);
    channels_.close_channel(kHeaderChannel);
  } catch (const Failure& failure) {
    header_failure_ = failure;
    throw;
  }
}

AreaLookup ConfigFile::look_up_area(std::string_view tag) {
  channels_.open_channel(kFileName, kLookupChannel, Mode::kInput);
  std::string header_line;  // read over
  // The table starts at the fourth line; without this skip the header lines would be compared as
  // pairs.
  for (int line = 0; line < 3; ++line) channels_.read_line(kLookupChannel, header_line);
  AreaLookup lookup;
  // Reading past the end fails with kInputPastEnd before the search could run out.
  search_area_table({[&](std::string& line) {
                       channels_.read_line(kLookupChannel, line);
                       return true;
                     },
                     [&] { return channels_.at_end(kLookupChannel); }},
                    tag, lookup);
  channels_.close_channel(kLookupChannel);
  return lookup;
}

bool search_area_table(const TableLines& lines, std::string_view tag, AreaLookup& lookup) {
  for (;;) {
    if (!lines.next(lookup.area_line)) return false;
    if (!lines.next(lookup.destination_directory)) return false;
    lookup.found = area_found(lookup.area_line, tag);
    if (lookup.found) return true;
    // True here means only that the table ended after a whole pair; lookup.found tells whether the
    // tag matched. With areas A and B and the tag C, lookup keeps B's pair and found is false.
    if (lines.at_end()) return true;
  }
}

bool area_found(std::string_view area_line, std::string_view tag) {
  return equal_ignoring_case(area_line, tag);
}

bool orphan_switch_on(std::string_view orphan_switch) {
  return orphan_switch == "Y";
}

}  // namespace jorlu
