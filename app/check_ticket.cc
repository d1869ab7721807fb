// jorlu --check: what a run would do with one ticket.
#include "app/check_course.h"
#include "app/ticket_file.h"
#include "dispose/dispose_ticket.h"
#include "sys/files/channel_numbers.h"
#include "sys/files/file_name.h"
#include "sys/text.h"

namespace jorlu::checking {

// Puts one ticket through the tests in the order a run meets them and returns at the first that
// settles its fate, so a later test may rely on the earlier ones having passed. Only a complete,
// deletable ticket whose lookup did not run off the table reaches dispose. What outlasts the
// ticket is kept in members: end_ and waiting_ here, end_, gone_ and list_moved_ in dispose.
void Check::check_ticket(const FoundFile& found) {
  ticket_name_ = found.name;
  say(found.name);
  doing_ = "reading ticket " + found.name;
  const TicketReading ticket = read_ticket_file(channels_, found.name);
  say("  read " + how_it_was_read(ticket));
  if (!ticket.tags.empty()) {
    std::string tags =
        "  line " + std::to_string(ticket.tag_line) + ", tag: " + quoted(ticket.tags[0]);
    if (ticket.tags.size() > 1) tags += ", then its Area value " + quoted(ticket.tags[1]);
    say(tags);
  }
  if (ticket.file == Presence::kPresent)
    say("  line " + std::to_string(ticket.file_line) + ", file: " + quoted(ticket.file_name));
  std::string at = "at " + found.name;
  // Comes before the read-only test: a waiting ticket is not deleted, so its attributes do not
  // matter yet.
  if (!ticket.complete()) {
    say("  run: waiting: " + why_not_taken(ticket) +
        "; the ticket stays in the inbound, and so does any file it announces");
    ++waiting_;
    return;
  }
  if (found.attributes & attr::kReadOnly) {
    std::string why = "the ticket is read-only and cannot be deleted (" + failure_text(75) + ")";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }
  // Stands after the read-only test because a run deletes the ticket before it looks up the area:
  // a ticket that cannot be deleted ends the run first, whatever is wrong with the configuration.
  if (!home_problem_.empty()) {
    std::string why = home_problem_ + "; the ticket is deleted first, its file stays";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }

  // The lookups, where a run makes them: in the home directory, one tag
  // after the other until one finds an area.
  std::vector<std::string> table;
  std::string unreadable;  // read before, so readable still
  read_table(table, unreadable);
  AreaLookup area;
  // Line number in jorlu.cfg, header included. Lines come in pairs of area and destination, so an
  // even count of lines read means the area line is one back: after 2 lines it is 3 + 2 - 1 = 4,
  // the first table line. An odd count stopped on an area line: after 3 lines it is 3 + 3 = 6.
  // With no line read the value means nothing, and the message below leaves it out.
  std::string area_line_number;
  std::size_t tried = 0;
  for (const std::string& tag : ticket.tags) {
    ++tried;
    // Each tag searches from the first table line with an empty result, so nothing of the previous
    // tag's lookup carries over.
    std::size_t next = 0;
    area = AreaLookup{};
    bool finished = search_area_table({[&](std::string& line) {
                                         if (next == table.size()) return false;
                                         line = table[next++];
                                         return true;
                                       },
                                       [&] { return next == table.size(); }},
                                      tag, area);
    // The line number of the area line the lookup read last.
    area_line_number = std::to_string(kHeaderLines + next - (next % 2 == 0 ? 1 : 0));
    if (!finished) {
      std::string why = "the lookup of " + quoted(tag) + " reaches the end of jorlu.cfg" +
                        (next == 0 ? " before its first area line"
                                   : " within a pair (line " + area_line_number +
                                         " has no destination after it)") +
                        " (" + failure_text(62) + "); the ticket is deleted first, its file stays";
      say("  run: ends in the trap: " + why);
      end_run(at, why);
      return;
    }
    // Stopping here keeps area, area_line_number and tried on the tag that matched; without a
    // match they describe the last tag's lookup.
    if (area.found) break;
  }
  if (area.found) {
    std::string line =
        "  area: line " + area_line_number + ", " + quoted(area.area_line) + ", is the tag";
    if (tried > 1)
      line += ", as the Area value; the tag by position, " + quoted(ticket.tags[0]) +
              ", is in no area line";
    say(line);
  } else {
    say("  area: no area line is the tag; a run shows the last one, " + quoted(area.area_line));
  }
  dispose(ticket, area);
}

// Settles a ticket whose lookup has finished: an orphan is kept, deleted or ends the run, and a
// file with an area is moved, left in the inbound or ends the run. Nothing is changed on disk, so
// effects that later tickets must see are noted in gone_, list_moved_ and end_.
void Check::dispose(const TicketReading& ticket, const AreaLookup& area) {
  const ConfigHeader& header = config_.header();
  const std::string at = "at " + ticket_name_;
  // Leaves before the file name is examined, so a kept orphan cannot end the run, however odd its
  // name.
  if (!area.found && !orphan_switch_on(header.orphan_switch)) {
    say("  run: orphan kept (Orphan File Not Deleted...), the file stays in the inbound");
    return;
  }
  // The look at the disk is made only for a file to be moved; an orphan's name gets its own search
  // further down, which takes ordinary files only.
  if (!is_plain_file_name(ticket.file_name) ||
      (area.found &&
       names_anything_but_an_ordinary_file(system_, header.inbound_directory, ticket.file_name))) {
    std::string why = "the file name " + quoted(ticket.file_name) +
                      " is no plain file name in the inbound (" + failure_text(64) + ")";
    say("  run: ends in the trap: " + why);
    end_run(at, why);
    return;
  }
  // A device's name stands in every directory and names no file there: a run
  // refuses it, moved or deleted, and keeps the file.
  std::string_view device = device_of_name(without_trailing_blanks(ticket.file_name));
  if (!device.empty()) {
    std::string why = "the file name " + quoted(ticket.file_name) + " is the DOS device " +
                      std::string(device) + "'s name, which names no file (" + failure_text(64) +
                      "); the file stays in the inbound";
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
    // gone_ is asked first because the disk still shows a file that an earlier ticket would have
    // deleted or moved. The reasons after it read record, which is filled only when find_first
    // succeeds, so they must stay behind that test.
    if (all_gone(ticket.file_name) ||
        system_.find_first(resolved.spelled_name, 0, record) != dos::kOk)
      why = "no file " + quoted(ticket.file_name) + " in the inbound to delete (" +
            failure_text(53) + ")";
    else if (equal_ignoring_case(record.found.name, "jotemp"))
      why =
          "the orphan is the run's list file jotemp, open while it runs (" + failure_text(55) + ")";
    else if (record.found.attributes & attr::kReadOnly)
      why = "the orphan is read-only (" + failure_text(75) + ")";
    // No reason against it means the deletion succeeds. It is counted under the same trimmed,
    // upper-cased key that all_gone looks up.
    if (why.empty()) {
      say("  run: orphan deleted (Orphan File Deleted!)");
      ++gone_[key];
      return;
    }
    say("  run: ends in the trap after Orphan File Deleted!: " + why);
    end_run(at, why);
    return;
  }
  // Every move writes the batch over a file of its name and deletes it after.
  ++gone_["JOTEMP.BAT"];
  std::string move =
      "  run: moves " + quoted(ticket.file_name) + " to " + quoted(area.destination_directory);
  // From here on, an outcome that leaves the file in the inbound returns without counting it in
  // gone_, so a later ticket announcing the same file still finds it.
  if (splits_the_copy_line(header.inbound_directory) ||
      splits_the_copy_line(area.destination_directory)) {
    say(move +
        "; a blank in the inbound or the destination directory splits the batch's copy line, "
        "so the copy does not deliver and the file stays in the inbound");
    return;
  }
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
  // Has to precede the test for the file's presence: the run writes the batch itself, so a file of
  // this name is there at the move even if none arrived.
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
  // Asks gone_ before the disk, as for orphans. Unlike a missing orphan, a missing file to move
  // does not end the run.
  if (all_gone(name) ||
      system_.file_info(header.inbound_directory + "\\" + std::string(name), source) != dos::kOk) {
    say(move + "; the file is not in the inbound, so nothing is copied and the run goes on");
    return;
  }
  if (source.attributes & attr::kReadOnly) {
    say(move +
        ", an existing directory; the file is there, but read-only: it is copied and the "
        "deletion refuses it, so it also stays in the inbound");
    return;
  }
  say(move + ", an existing directory; the file is there");
  // The one move outcome that takes the announced file out of the inbound, so only here is its
  // name counted.
  ++gone_[key];
}

// Tells whether earlier tickets would have used up the files of this name, comparing their count
// in gone_ with the spellings on disk. With A.ZIP and a.zip both there, one earlier ticket gives 1
// >= 2, false, and the next ticket still has a file; after two it is 2 >= 2, true. A name no
// ticket took answers false without a search, and the caller's own look-up then decides.
bool Check::all_gone(std::string_view name) {
  std::string bare(without_trailing_blanks(name));
  auto taken = gone_.find(upper_case(bare));
  if (taken == gone_.end()) return false;
  // A search for the name itself finds one spelling; with a wildcard for its
  // last character it finds every one (and some other names, left out).
  std::string pattern = bare;
  // A.ZIP becomes A.ZI?, which also finds A.ZIX; the comparison in the loop drops such names. The
  // guard is needed because back() on an empty string is undefined.
  if (!pattern.empty()) pattern.back() = '?';
  int spellings = 0;
  FindRecord record;
  for (DosError error = system_.find_first(pattern, 0, record); error == dos::kOk;
       error = system_.find_next(record))
    if (equal_ignoring_case(record.found.name, bare)) ++spellings;
  // Not an equality, since the count may exceed what is on disk: JOTEMP.BAT is counted at each
  // move though no such file need exist, and 1 >= 0 rightly says gone.
  return taken->second >= spellings;
}

}  // namespace jorlu::checking
