/*
 * Reads jorlu.cfg as a whole and returns a sentence for each thing in it that stops a run or keeps
 * an area from working. config_faults checks the copy in the starting directory, whose header
 * names the home and inbound directories, then the copy in the home directory, whose area table
 * table_faults judges line by line. The current directory is shared state here: it goes from start
 * to home to inbound, as file names and destinations are resolved against it, and is put back at
 * the end. A fault that leaves nothing further to read returns early with what was found so far.
 */
#include "app/check/check_config_faults.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/account/host_text.h"
#include "config/config_file.h"
#include "sys/files/channel_numbers.h"
#include "sys/files/channels.h"
#include "sys/text.h"

namespace jorlu {

namespace {

constexpr std::string_view kConfigName = "jorlu.cfg";
constexpr std::size_t kHeaderLines = 3;

bool holds_lf(std::string_view line) {
  return line.find('\n') != std::string_view::npos;
}

// The batch's copy line takes its words up to a blank, so a directory with a
// blank in it is cut in two there.
bool splits_the_copy_line(std::string_view directory) {
  return directory.find_first_of(" \t") != std::string_view::npos;
}

// Why jorlu.cfg in the current directory cannot be read as a run reads it;
// nothing when it can.
std::optional<std::string> unreadable(System& system) {
  // Asks in the order existence, kind, opening, so the reason given is the first that applies. The
  // answer is only the end of a sentence; the caller puts the file and directory before it.
  FileInfo info;
  if (DosError answer = system.file_info(kConfigName, info))
    return "is not there: " + reason_of(answer);
  if (!info.is_regular) return std::string("is no ordinary file");
  Handle handle;
  if (DosError answer = system.open_file(kConfigName, Access::kRead, handle))
    return "cannot be read: " + reason_of(answer);
  (void)system.close(handle);  // only opened to ask
  return std::nullopt;
}

// Every line of jorlu.cfg in the current directory, read on the channel a
// run reads it on, so that its line ends are a run's.
std::vector<std::string> lines_of_config(System& system, int channel) {
  Channels channels(system);
  // Reads the whole file, also where just the header is wanted, so the result may hold more than
  // three lines. An empty file gives no lines, as the end is tested before the first read.
  std::vector<std::string> lines;
  channels.open_channel(kConfigName, channel, Mode::kInput);
  while (!channels.at_end(channel)) lines.push_back(channels.read_line(channel));
  channels.close_channel(channel);
  return lines;
}

std::string too_few_lines(std::string_view where, const std::vector<std::string>& lines) {
  std::string why = "jorlu.cfg " + std::string(where) + " has " + std::to_string(lines.size()) +
                    " line(s); a run needs its three header lines, and ends in the trap";
  // The emptiness test guards lines[0]. A header written with LF alone arrives as one line with
  // the LFs inside it, which is how the cause is recognised here.
  if (!lines.empty() && holds_lf(lines[0]))
    why +=
        "; its lines end in LF alone, and a run takes only CR or CR LF as a line end, so it "
        "reads as one line";
  return why;
}

void table_faults(System& system, const std::vector<std::string>& table,
                  std::vector<std::string>& faults) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& line = table[i];
    const std::string at = "line " + std::to_string(i + kHeaderLines + 1) + ": ";
    // Does not end the work on this line: the same line is still judged as a tag or destination
    // and may get a second fault.
    if (holds_lf(line))
      faults.push_back(at +
                       "holds LF line ends; a run takes only CR or CR LF as a line end, so the "
                       "lines after each LF belong to this one");
    if (i % 2 == 1) {
      FileInfo info;
      // An empty or missing destination and one that is a plain file get the same fault. The blank
      // is looked at only for a directory that exists, so a destination gets one of the two
      // sentences, not both.
      if (system.file_info(line, info) != dos::kOk || !info.is_directory)
        faults.push_back(at + "destination " + quoted_and_escaped(line) +
                         " is not an existing directory: the tickets of its area wait in the "
                         "inbound with their files");
      else if (splits_the_copy_line(line))
        faults.push_back(at + "destination " + quoted_and_escaped(line) +
                         " holds a blank: the move batch's copy line splits it there, so no copy "
                         "there delivers and the tickets of its area wait in the inbound");
      continue;
    }
    if (i + 1 == table.size()) {
      faults.push_back(at +
                       (line.empty() ? "the last line is empty, and is read as an area line"
                                     : "area line " + quoted_and_escaped(line)) +
                       " without a destination after it: a ticket whose tag no pair before it "
                       "holds ends the run in the trap, and stays in the inbound");
      continue;
    }
    // front() and back() need a line that is not empty; an empty tag between pairs gets no fault
    // here. A tag with blanks at both ends gets both sentences.
    if (!line.empty() && line.front() == ' ')
      faults.push_back(at + "tag " + quoted_and_escaped(line) +
                       " has a blank before it: it never matches, as a ticket's tag has its "
                       "leading blanks removed");
    if (!line.empty() && line.back() == ' ')
      faults.push_back(at + "tag " + quoted_and_escaped(line) +
                       " has a blank after it: it matches only a ticket whose tag ends in that "
                       "blank");
  }
}

}  // namespace

// Faults come in the order they are found, and an empty result means none was found. The steps
// after the header depend on the directories it names.
std::vector<std::string> config_faults(System& system) {
  std::vector<std::string> faults;
  if (std::optional<std::string> why = unreadable(system)) {
    faults.push_back("jorlu.cfg in the directory the run starts in " + *why +
                     ": a run ends in the trap at once");
    return faults;
  }
  std::vector<std::string> header = lines_of_config(system, channel::kConfigHeader);
  if (header.size() < kHeaderLines) {
    faults.push_back(too_few_lines("in the directory the run starts in", header));
    return faults;
  }
  const std::string& home = header[0];
  const std::string& inbound = header[1];
  // Not a reason to stop: a directory with a blank can still be made current, so the table is
  // checked as well.
  if (splits_the_copy_line(inbound))
    faults.push_back("line 2: inbound directory " + quoted_and_escaped(inbound) +
                     " holds a blank: the move batch's copy line splits it there, so no copy "
                     "delivers and every ticket of an area waits in the inbound");

  // Taken before the first change of directory, since "." names another place afterwards.
  const std::string here = host_path_of(system, ".");
  if (DosError answer = system.set_current_directory(home)) {
    faults.push_back("line 1: the home directory " + quoted_and_escaped(home) +
                     " cannot be made current: " + reason_of(answer) +
                     "; a run ends in the trap at its first ticket, which stays in the inbound");
    // The change failed, so there is no other directory to leave before returning.
    return faults;
  }
  std::vector<std::string> table;
  if (std::optional<std::string> why = unreadable(system)) {
    faults.push_back("jorlu.cfg in the home directory " + quoted_and_escaped(home) + " " + *why +
                     "; a run ends in the trap at its first ticket, which stays in the inbound");
  } else {
    table = lines_of_config(system, channel::kAreaLookup);
    if (table.size() < kHeaderLines) {
      faults.push_back(too_few_lines("in the home directory", table));
      // Emptied so that header lines of a short file are not judged as tags and destinations
      // further down.
      table.clear();
    } else {
      // The size test above makes this range valid. A file of exactly three lines leaves an empty
      // table, which is the next fault.
      table.erase(table.begin(), table.begin() + kHeaderLines);
      if (table.empty())
        faults.push_back(
            "no area table after the header: a run ends in the trap at its first ticket, which "
            "stays in the inbound");
    }
  }
  // Destinations are named as a move batch names them: from the inbound.
  if (DosError answer = system.set_current_directory(inbound))
    faults.push_back("line 2: the inbound directory " + quoted_and_escaped(inbound) +
                     " cannot be made current: " + reason_of(answer) +
                     "; a run ends in the trap at once");
  else
    table_faults(system, table, faults);
  (void)system.set_current_directory(system.dos_path_of(here));  // it was current a moment ago
  return faults;
}

}  // namespace jorlu
