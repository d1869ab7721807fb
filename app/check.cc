#include "app/check.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ticket_lines.h"
#include "config/config_file.h"
#include "dispose/dispose_ticket.h"
#include "sys/commands/commands.h"
#include "sys/failure.h"
#include "sys/files/channel_numbers.h"
#include "sys/files/channels.h"
#include "sys/files/file_name.h"
#include "sys/host/listing.h"
#include "sys/text.h"

namespace jorlu {

namespace {

constexpr std::string_view kConfigName = "jorlu.cfg";
constexpr std::size_t kHeaderLines = 3;
constexpr std::size_t kTicketLines = 4;
constexpr std::size_t kLongestTag = 8;

// A text as the report shows it: in double quotes, with control bytes and
// bytes above 0x7E written as \r, \n, \t or \xNN, so that blanks and line
// ends can be seen.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"') {
      out += "\\\"";
    } else if (byte < 0x20 || byte > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string failure_text(int number) {
  return "failure " + std::to_string(number) + ", " + failure_message(number);
}

bool holds_lf(std::string_view line) {
  return line.find('\n') != std::string_view::npos;
}

// Why a file ends a run where a run reads past its end: its lines, those a
// run reads, and the LF line ends that made it one line.
std::string too_few_lines(std::string_view what, const std::vector<std::string>& lines,
                          std::size_t needed) {
  std::string why = std::string(what) + " has " + std::to_string(lines.size()) +
                    " line(s), a run reads " + std::to_string(needed) + " (" + failure_text(62) +
                    ")";
  if (!lines.empty() && holds_lf(lines[0]))
    why +=
        "; its lines end in LF alone, and a run takes only CR or CR LF as a line end, so it "
        "reads as one line";
  return why;
}

// The lines of a text file as a run reads them, at most `most` of them, on
// `channel`; it stops where a run would read past the end.
std::vector<std::string> read_lines(Channels& channels, std::string_view name, int channel,
                                    std::size_t most) {
  std::vector<std::string> lines;
  channels.open_channel(name, channel, Mode::kInput);
  while (lines.size() < most && channels.at_end(channel) == 0)
    lines.push_back(channels.read_line(channel));
  channels.close_channel(channel);
  return lines;
}

// Where a run would end in the trap, and why.
struct TrapEnd {
  std::string where;  // "at once", "at ticket X.TIC", ...
  std::string why;
};

class Check {
 public:
  explicit Check(System& system) : system_(system), channels_(system), config_(channels_) {}

  // The report up to the outcome; a failure the run's reading code raises
  // leaves it for `failed`.
  int run();
  // A failure the reading code raised: the run would end there too.
  int failed(const Failure& failure);
  const std::string& output() const { return out_; }

 private:
  void say(std::string_view line) {
    out_ += line;
    out_ += '\n';
  }
  int outcome();
  // The tickets after the one where the run ends.
  void not_reached();
  bool read_header();
  // The area table of the home directory's jorlu.cfg (its lines after the
  // header), or why no lookup there can succeed.
  bool read_table(std::vector<std::string>& table, std::string& why);
  void list_problems();
  void check_ticket(const FoundFile& ticket);
  void dispose(const Ticket& ticket, const AreaLookup& area);
  void explain_tag(const std::string& line1, const Ticket& ticket,
                   const std::vector<std::string>& table);
  void end_run(std::string where, std::string why) {
    end_ = TrapEnd{std::move(where), std::move(why)};
  }

  System& system_;
  Channels channels_;
  ConfigFile config_;
  std::string out_;
  std::string doing_;           // what is being read, for a failure it raises
  std::optional<TrapEnd> end_;  // set once a run would end in the trap
  std::string home_problem_;    // why no lookup can succeed, if so
  std::string ticket_name_;     // the ticket in hand
  FoundList tickets_;           // the listing, those still to check
  std::string table_file_;      // the home directory's jorlu.cfg on the host
  // Announced files that tickets before moved or deleted, upper-cased.
  std::set<std::string> gone_;
  bool list_moved_ = false;  // a ticket has the list file moved away
};

int Check::failed(const Failure& failure) {
  std::string why = "while " + doing_ + ": " + failure_text(failure.number());
  if (!failure.about().empty()) why += " (" + failure.about() + ")";
  say("  run: ends in the trap " + why);
  end_run(ticket_name_.empty() ? "before the tickets" : "at " + ticket_name_, why);
  not_reached();
  return outcome();
}

void Check::not_reached() {
  for (FoundFile ticket; tickets_.take(ticket);)
    say(ticket.name + ": not reached, the run ends " + end_->where);
}

int Check::outcome() {
  if (end_) {
    say("Outcome: a run would end in the trap " + end_->where + ": " + end_->why);
    return 1;
  }
  say("Outcome: a run would complete");
  return 0;
}

bool Check::read_header() {
  // Where it is, as the host names it.
  FileInfo here;
  system_.file_info(".", here);
  const std::string launch = here.host_path;
  say("jorlu.cfg in the launch directory " + launch);
  FileInfo info;
  if (system_.file_info(kConfigName, info) != dos::kOk || !info.is_regular) {
    say("  missing: a run needs it for its header");
    end_run("at once", "no jorlu.cfg in " + launch + " (" + failure_text(53) + ")");
    return false;
  }
  doing_ = "reading jorlu.cfg in the launch directory";
  std::vector<std::string> lines =
      read_lines(channels_, kConfigName, channel::kConfigHeader, kHeaderLines);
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
  say("  line 3, orphan switch: " + quoted(lines[2]) +
      (orphan_switch_on(header.orphan_switch) ? ", on: orphans are deleted"
                                              : ", off: orphans stay in the inbound"));
  return true;
}

bool Check::read_table(std::vector<std::string>& table, std::string& why) {
  const ConfigHeader& header = config_.header();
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
    table_file_ = info.host_path;
    doing_ = "reading jorlu.cfg in the home directory";
    table = read_lines(channels_, kConfigName, channel::kAreaLookup, SIZE_MAX);
    if (table.size() < kHeaderLines)
      why = "jorlu.cfg in the home directory has fewer than 3 lines (" + failure_text(62) + ")";
    else
      table.erase(table.begin(), table.begin() + kHeaderLines);
  }
  // Back where a run is between its lookups.
  system_.set_current_directory(header.inbound_directory);
  return why.empty();
}

// What in the area table can never work; the inbound directory is current,
// as when a move batch runs.
void Check::list_problems() {
  std::vector<std::string> table;
  std::vector<std::string> problems;
  if (!read_table(table, home_problem_))
    problems.push_back(home_problem_ + ": every ticket ends the run");
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& line = table[i];
    std::string at = "line " + std::to_string(i + kHeaderLines + 1) + ": ";
    if (holds_lf(line))
      problems.push_back(at +
                         "holds LF line ends; a run takes only CR or CR LF as a line end, "
                         "so the lines after each LF belong to this one");
    if (i % 2 == 1) {
      FileInfo info;
      if (system_.file_info(line, info) != dos::kOk || !info.is_directory)
        problems.push_back(at + "destination " + quoted(line) +
                           " is not an existing directory: a copy there does not deliver, the "
                           "file stays in the inbound");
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
    if (!line.empty() && line.front() == ' ')
      problems.push_back(at + "tag " + quoted(line) +
                         " has a blank before it: it never matches, a ticket's tag has its "
                         "leading blanks removed");
    if (!line.empty() && line.back() == ' ')
      problems.push_back(at + "tag " + quoted(line) +
                         " has a blank after it: it matches only a ticket whose line 1 ends in "
                         "that blank");
    if (line.size() > kLongestTag)
      problems.push_back(at + "tag " + quoted(line) +
                         " is longer than 8 characters: it never matches, a ticket's tag is "
                         "the last 8 characters of its line 1");
  }
  if (home_problem_.empty() && table.empty())
    problems.push_back("no area table after the header: every ticket ends the run");
  if (!table.empty())
    say("  area table: lines 4 to " + std::to_string(kHeaderLines + table.size()) + " of " +
        table_file_);
  say("Never works in jorlu.cfg:");
  if (problems.empty()) say("  nothing found");
  for (const std::string& problem : problems) say("  " + problem);
}

int Check::run() {
  if (!read_header()) return outcome();
  const ConfigHeader& header = config_.header();
  if (DosError error = system_.set_current_directory(header.inbound_directory)) {
    end_run("at once", "the inbound directory " + quoted(header.inbound_directory) +
                           " (line 2) cannot be made current (" +
                           failure_text(change_directory_failure(error)) + ")");
    return outcome();
  }
  std::string interpreter = interpreter_path(system_.environment());
  FileInfo info;
  if (system_.file_info(interpreter, info) != dos::kOk || !info.is_regular) {
    end_run("before the tickets", "COMSPEC names " + quoted(interpreter) +
                                      ", no program there, so the interpreter cannot list the "
                                      "tickets (" +
                                      failure_text(5) + ")");
    return outcome();
  }
  list_problems();

  tickets_ = listing_of(system_, "*.tic", false);
  say("Tickets: " + std::to_string(tickets_.size()) + ", in the order a run takes them");
  for (FoundFile ticket; !end_ && tickets_.take(ticket);) check_ticket(ticket);
  not_reached();
  // The clean-up deletes the list file and makes the home directory current.
  if (!end_ && list_moved_)
    end_run("after the tickets",
            "the list file jotemp was moved away by a ticket, so deleting it "
            "fails (" +
                failure_text(53) + ")");
  if (!end_) {
    if (DosError error = system_.set_current_directory(header.home_directory))
      end_run("after the tickets", "the home directory " + quoted(header.home_directory) +
                                       " cannot be made current (" +
                                       failure_text(change_directory_failure(error)) + ")");
  }
  return outcome();
}

void Check::check_ticket(const FoundFile& found) {
  ticket_name_ = found.name;
  say(found.name);
  doing_ = "reading ticket " + found.name;
  std::vector<std::string> lines =
      read_lines(channels_, found.name, channel::kTicket, kTicketLines);
  Ticket ticket;
  for (std::size_t i = 0; i < lines.size(); ++i)
    take_ticket_line(ticket, static_cast<int>(i + 1), lines[i]);
  if (!lines.empty()) say("  line 1, tag: " + quoted(ticket.area_tag));
  if (lines.size() >= 2)
    say("  line " + std::to_string(lines.size()) + ", file: " + quoted(ticket.file_name));
  std::string at = "at " + found.name;
  if (lines.size() < kTicketLines) {
    std::string why = too_few_lines("the ticket", lines, kTicketLines);
    why += "; the ticket stays and stops every run until it is mended or removed";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }
  if (found.attributes & attr::kReadOnly) {
    std::string why = "the ticket is read-only and cannot be deleted (" + failure_text(75) + ")";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }
  if (!home_problem_.empty()) {
    std::string why = home_problem_ + "; the ticket is deleted first, its file stays";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }

  // The lookup, where a run makes it: in the home directory.
  std::vector<std::string> table;
  std::string unreadable;  // read before, so readable still
  read_table(table, unreadable);
  std::size_t next = 0;
  AreaLookup area;
  bool finished = search_area_table({[&](std::string& line) {
                                       if (next == table.size()) return false;
                                       line = table[next++];
                                       return true;
                                     },
                                     [&] { return next == table.size(); }},
                                    ticket.area_tag, area);
  // The line number of the area line the lookup read last.
  std::string area_line_number = std::to_string(kHeaderLines + next - (next % 2 == 0 ? 1 : 0));
  if (!finished) {
    std::string why =
        "the lookup of " + quoted(ticket.area_tag) + " reaches the end of jorlu.cfg" +
        (next == 0 ? " before its first area line"
                   : " within a pair (line " + area_line_number + " has no destination after it)") +
        " (" + failure_text(62) + "); the ticket is deleted first, its file stays";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }
  if (area.found) {
    say("  area: line " + area_line_number + ", " + quoted(area.area_line) + ", is the tag");
  } else {
    say("  area: no area line is the tag; a run shows the last one, " + quoted(area.area_line));
    explain_tag(lines[0], ticket, table);
  }
  dispose(ticket, area);
}

// Where the ticket's area, as a sysop reads line 1, is configured as a tag
// that is not what a run takes from it.
void Check::explain_tag(const std::string& line1, const Ticket& ticket,
                        const std::vector<std::string>& table) {
  // The area name after the keyword reduces as a file line does.
  std::string name = file_name_of(line1);
  for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
    if (!equal_ignoring_case(table[i], name)) continue;
    say("  why: line " + std::to_string(i + kHeaderLines + 1) + " has the tag " + quoted(table[i]) +
        ", but a ticket's tag is the last 8 characters of its line 1 with leading blanks "
        "removed: " +
        quoted(ticket.area_tag) + "; the tag " + quoted(ticket.area_tag) + " would match");
    return;
  }
}

void Check::dispose(const Ticket& ticket, const AreaLookup& area) {
  const ConfigHeader& header = config_.header();
  const std::string at = "at " + ticket_name_;
  if (!area.found && !orphan_switch_on(header.orphan_switch)) {
    say("  run: orphan kept (Orphan File Not Deleted...), the file stays in the inbound");
    return;
  }
  if (!is_plain_file_name(ticket.file_name) ||
      (area.found &&
       names_anything_but_an_ordinary_file(system_, header.inbound_directory, ticket.file_name))) {
    std::string why = "the file name " + quoted(ticket.file_name) +
                      " is no plain file name in the inbound (" + failure_text(64) + ")";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }
  if (!area.found) {
    // Found as the orphan deletion finds it: upper-cased, ordinary files only.
    doing_ = "resolving the orphan " + quoted(ticket.file_name);
    ResolvedName resolved = resolve_file_name(system_, upper_case(ticket.file_name), true);
    FindRecord record;
    std::string why;
    std::string key = upper_case(without_trailing_blanks(ticket.file_name));
    if (gone_.count(key) != 0 || system_.find_first(resolved.system_name, 0, record) != dos::kOk)
      why = "no file " + quoted(ticket.file_name) + " in the inbound to delete (" +
            failure_text(53) + ")";
    else if (equal_ignoring_case(record.found.name, "jotemp"))
      why =
          "the orphan is the run's list file jotemp, open while it runs (" + failure_text(55) + ")";
    else if (record.found.attributes & attr::kReadOnly)
      why = "the orphan is read-only (" + failure_text(75) + ")";
    if (why.empty()) {
      say("  run: orphan deleted (Orphan File Deleted!)");
      gone_.insert(key);
      return;
    }
    say("  run: ends in the trap after Orphan File Deleted!: " + why);
    end_run(at, why);
    return;
  }
  std::string move =
      "  run: moves " + quoted(ticket.file_name) + " to " + quoted(area.destination_directory);
  FileInfo destination;
  if (system_.file_info(area.destination_directory, destination) != dos::kOk ||
      !destination.is_directory) {
    say(move +
        "; that is not an existing directory, so the copy does not deliver and the file "
        "stays in the inbound");
    return;
  }
  // The run's own files are written over an announced file of their name, and
  // then moved in its place.
  std::string_view name = without_trailing_blanks(ticket.file_name);
  if (equal_ignoring_case(name, "jotemp.bat")) {
    std::string why =
        "the file is named as the move batch, which is written over it and moved "
        "in its place; deleting the batch then fails (" +
        failure_text(53) + ")";
    say(move + "; " + why);
    end_run(at, why);
    return;
  }
  if (equal_ignoring_case(name, "jotemp")) {
    say(move +
        "; the file is named as the list file, which the listing wrote over it and which "
        "is moved in its place");
    list_moved_ = true;
    return;
  }
  std::string key = upper_case(name);
  FileInfo source;
  if (gone_.count(key) != 0 ||
      system_.file_info(header.inbound_directory + "\\" + std::string(name), source) != dos::kOk) {
    say(move + "; the file is not in the inbound, so nothing is copied and the run goes on");
    return;
  }
  say(move + ", an existing directory; the file is there");
  gone_.insert(key);
}

}  // namespace

int run_check(System& system) {
  Check check(system);
  int status = 1;
  try {
    status = check.run();
  } catch (const Failure& failure) {
    status = check.failed(failure);
  }
  system.write_out(kStdOut, check.output());
  return status;
}

}  // namespace jorlu
