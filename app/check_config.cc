// jorlu --check: the header of jorlu.cfg and what in its area table can
// never work.
#include <cstdint>

#include "app/check_course.h"
#include "sys/commands/commands.h"
#include "sys/files/channel_numbers.h"

namespace jorlu::checking {

// Runs in the launch directory, before any change of directory. A false answer means the cause has
// already been reported and recorded through end_run, so the caller only has to give the outcome.
bool Check::read_header() {
  // Where it is, as the host names it.
  FileInfo here;
  (void)system_.file_info(".", here);  // the launch directory: current, so there
  const std::string launch = here.host_path;
  say("jorlu.cfg in the launch directory " + launch);
  FileInfo info;
  if (system_.file_info(kConfigName, info) != dos::kOk || !info.is_regular) {
    say("  missing: a run needs it for its header");
    end_run("at once", "no jorlu.cfg in " + launch + " (" + failure_text(53) + ")");
    return false;
  }
  // Set before the file is opened: if the read throws, Check::failed names this step as what the
  // run was doing.
  doing_ = "reading jorlu.cfg in the launch directory";
  std::vector<std::string> lines =
      read_lines(channels_, kConfigName, channel::kConfigHeader, kHeaderLines);
  // Counted on the raw lines before load_header, so a short file gets an explanation with its line
  // count and, where it applies, the hint about LF line ends.
  if (lines.size() < kHeaderLines) {
    std::string why = too_few_lines("jorlu.cfg", lines, kHeaderLines);
    say("  " + why);
    end_run("at once", why);
    return false;
  }
  config_.load_header();
  const ConfigHeader& header = config_.header();
  say("  line 1, home directory: " + quoted(header.home_directory));
  say("  line 2, inbound directory: " + quoted(header.inbound_directory));
  // The line is shown as it stands in the file, while on or off is decided from the loaded header,
  // so the reader sees both the text and how it is taken.
  say("  line 3, orphan switch: " + quoted(lines[2]) +
      (orphan_switch_on(header.orphan_switch) ? ", on: orphans are deleted"
                                              : ", off: orphans stay in the inbound"));
  return true;
}

// Needs the inbound directory current and leaves it current, going to the home directory in
// between. `why` is written only on a problem and the answer is whether it is empty, so it has to
// be passed in empty.
bool Check::read_table(std::vector<std::string>& table, std::string& why) {
  const ConfigHeader& header = config_.header();
  // A failed change leaves the inbound current, so this path returns without going back.
  if (DosError error = system_.set_current_directory(header.home_directory)) {
    why = "the home directory " + quoted(header.home_directory) +
          " (line 1) cannot be made current (" + failure_text(change_directory_failure(error)) +
          ")";
    return false;
  }
  FileInfo info;
  if (system_.file_info(kConfigName, info) != dos::kOk || !info.is_regular) {
    why = "no jorlu.cfg in the home directory " + quoted(header.home_directory) + " (" +
          failure_text(53) + ")";
  } else {
    // Kept as a host path because the name alone would not tell this jorlu.cfg from the one in the
    // launch directory. list_problems prints it.
    table_file_ = info.host_path;
    doing_ = "reading jorlu.cfg in the home directory";
    // SIZE_MAX lifts the limit: unlike the header, the table is read to the end of the file.
    table = read_lines(channels_, kConfigName, channel::kAreaLookup, SIZE_MAX);
    if (table.size() < kHeaderLines)
      why = "jorlu.cfg in the home directory has fewer than 3 lines (" + failure_text(62) + ")";
    else
      table.erase(table.begin(), table.begin() + kHeaderLines);
  }
  // Back where a run is between its lookups: made current before (Check::run).
  (void)system_.set_current_directory(header.inbound_directory);
  return why.empty();
}

// What in the area table can never work; the inbound directory is current,
// as when a move batch runs.
void Check::list_problems() {
  std::vector<std::string> table;
  // Problems are gathered first and printed last, so the line about the table's extent comes
  // before them.
  std::vector<std::string> problems;
  // The cause is kept in home_problem_ and not in a local, so it is still there after this method
  // returns. The missing-table test at the end also looks at it.
  if (!read_table(table, home_problem_))
    problems.push_back(home_problem_ + ": every ticket ends the run");
  if (splits_the_copy_line(config_.header().inbound_directory))
    problems.push_back("line 2: inbound directory " + quoted(config_.header().inbound_directory) +
                       " holds a blank: the move batch's copy line splits it, so no copy "
                       "delivers and every announced file stays in the inbound");
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& line = table[i];
    std::string at = "line " + std::to_string(i + kHeaderLines + 1) + ": ";
    if (holds_lf(line))
      problems.push_back(at +
                         "holds LF line ends; a run takes only CR or CR LF as a line end, "
                         "so the lines after each LF belong to this one");
    // Odd indexes are destinations, each belonging to the tag just before it. A relative one is
    // resolved against the current directory, which is why the inbound has to be current here.
    if (i % 2 == 1) {
      FileInfo info;
      if (system_.file_info(line, info) != dos::kOk || !info.is_directory)
        problems.push_back(at + "destination " + quoted(line) +
                           " is not an existing directory: a copy there does not deliver, the "
                           "file stays in the inbound");
      else if (splits_the_copy_line(line))
        problems.push_back(at + "destination " + quoted(line) +
                           " holds a blank: the move batch's copy line splits it, so a copy "
                           "there does not deliver, the file stays in the inbound");
      // Keeps destinations away from the tag tests below, where a last line would be taken for an
      // unpaired tag.
      continue;
    }
    if (i + 1 == table.size()) {
      problems.push_back(at +
                         (line.empty() ? "the last line is empty; read as an area line"
                                       : "area line " + quoted(line)) +
                         " without a destination after it, so every ticket whose tag is not "
                         "found before it ends the run");
      continue;
    }
    // The emptiness test comes first because front() on an empty string is undefined.
    if (!line.empty() && line.front() == ' ')
      problems.push_back(at + "tag " + quoted(line) +
                         " has a blank before it: it never matches, a ticket's tag has its "
                         "leading blanks removed");
    if (!line.empty() && line.back() == ' ')
      problems.push_back(at + "tag " + quoted(line) +
                         " has a blank after it: it matches only a ticket whose line 1 ends in "
                         "that blank");
  }
  // Said only when the table could be read; otherwise home_problem_ has already given the real
  // cause, and this would be a second, misleading one.
  if (home_problem_.empty() && table.empty())
    problems.push_back("no area table after the header: every ticket ends the run");
  if (!table.empty())
    say("  area table: lines 4 to " + std::to_string(kHeaderLines + table.size()) + " of " +
        table_file_);
  say("Never works in jorlu.cfg:");
  // Gives the heading a line below it in either case, so an empty list does not look like a report
  // cut short.
  if (problems.empty()) say("  nothing found");
  for (const std::string& problem : problems) say("  " + problem);
}

}  // namespace jorlu::checking
