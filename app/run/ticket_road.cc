#include "app/run/ticket_road.h"

#include <optional>
#include <string>

#include "app/account/host_text.h"
#include "app/run/delivery_check.h"
#include "app/run/foreign_tree.h"
#include "app/run/ticket_file.h"
#include "app/run/ticket_hold.h"
#include "dispose/copy_report_file.h"
#include "dispose/dispose_ticket.h"
#include "dispose/stated_check.h"
#include "sys/checksum/stated_file.h"
#include "sys/commands/commands.h"
#include "sys/console/colours.h"
#include "sys/dos/dos_error_meaning.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/files/channel_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// A file name the disposition takes: any other ends the run in the trap after
// its report line, with the ticket put back.
bool movable_name(std::string_view name) {
  return is_plain_file_name(name) && device_of_name(without_trailing_blanks(name)).empty();
}

// What keeps the file from being the one the ticket announces, as far as a
// look at its size tells (its CRC is checked by the copy, while the data
// passes): a Size or Crc line whose value is no number, or a size other than
// the stated one. Empty when nothing does.
std::string stated_values_differ(System& system, const TicketReading& read, std::string_view source,
                                 TicketRecord& ticket) {
  for (const StatedNumber* stated : {&read.size, &read.crc})
    if (stated->stated() && !stated->value)
      return std::string("its ") + (stated == &read.size ? "Size" : "Crc") + " line (line " +
             std::to_string(stated->line) + ") holds \"" + stated->text + "\", " +
             stated->malformed;
  if (!read.size.value) return {};
  FileInfo info;
  if (system.file_info(source, info) != dos::kOk || !info.is_regular) return {};
  ticket.found_size = info.size;
  if (info.size == *read.size.value) return {};
  return "size/CRC differs: the ticket states size " + std::to_string(*read.size.value) +
         ", the file has size " + std::to_string(info.size);
}

// After a copy that did not deliver: where the ticket states a size or a CRC
// the inbound file does not have, which the copy checks as the data passes,
// the values stated and found; empty where they agree or nothing is stated.
std::string found_values_differ(System& system, std::string_view inbound, TicketRecord& ticket) {
  if (!ticket.stated_size && !ticket.stated_crc) return {};
  std::optional<FoundValues> found = found_size_and_crc(system, inbound, ticket.file);
  if (!found) return {};
  ticket.found_size = found->size;
  ticket.found_crc = found->crc;
  bool size_differs = ticket.stated_size && *ticket.stated_size != found->size;
  bool crc_differs = ticket.stated_crc && *ticket.stated_crc != found->crc;
  if (!size_differs && !crc_differs) return {};
  std::string stated, has;
  if (ticket.stated_size) {
    stated += "size " + std::to_string(*ticket.stated_size);
    has += "size " + std::to_string(found->size);
  }
  if (ticket.stated_crc) {
    stated += std::string(stated.empty() ? "" : " and ") + "CRC " + crc_text(*ticket.stated_crc);
    has += std::string(has.empty() ? "" : " and ") + "CRC " + crc_text(found->crc);
  }
  return "size/CRC differs: the ticket states " + stated + ", the file has " + has;
}

void wait(TicketRecord& ticket, std::string reason, std::string subject) {
  ticket.outcome = TicketOutcome::kWaiting;
  ticket.reason = std::move(reason);
  ticket.subject = std::move(subject);
}

// A ticket deleted and not yet done with: unless its file was delivered or
// handled by its orphan rule, it is written back as it was, also when a
// failure passes.
class TakenTicket {
 public:
  TakenTicket(System& system, const TicketHold& hold, TicketRecord& ticket)
      : system_(system), hold_(hold), ticket_(ticket) {}
  TakenTicket(const TakenTicket&) = delete;
  TakenTicket& operator=(const TakenTicket&) = delete;
  ~TakenTicket() {
    if (!done_) put_back();
  }
  void done() { done_ = true; }
  void put_back() {
    done_ = true;
    ticket_.put_back = true;
    ticket_.put_back_failure = hold_.put_back(system_);
  }

 private:
  System& system_;
  const TicketHold& hold_;
  TicketRecord& ticket_;
  bool done_ = false;
};

}  // namespace

void handle_ticket(TicketRoadContext& run, TicketRecord& ticket) {
  System& system = run.system;
  Console& console = run.console;
  const ConfigHeader& header = run.config.header();
  const std::string& inbound = header.inbound_directory;

  run.record.phase = "reading ticket " + ticket.name;
  TicketHold hold;
  if (DosError error = hold.read(system, ticket.name)) {
    // Gone since the listing (an earlier ticket announced it as its file), or
    // a line of the list that names no file.
    ticket.ticket_there = error != dos::kFileNotFound && error != dos::kPathNotFound;
    wait(ticket,
         error == dos::kInvalidData ? "it is larger than a ticket can be"
         : ticket.ticket_there      ? "it cannot be read: " + reason_of(error)
                                    : "it is not in the inbound",
         shown_with_host_path(system, ticket.name, ticket.name));
    return;
  }
  const TicketReading read = read_ticket_file(run.channels, ticket.name);
  ticket.reading = read.layout == TicketLayout::kByPosition ? TicketReadingKind::kByPosition
                                                            : TicketReadingKind::kByKeyword;
  ticket.read_from = how_it_was_read(read);
  if (!read.tags.empty()) ticket.tag = read.tags.front();
  ticket.file = read.file_name;
  ticket.stated_size = read.size.value;
  if (read.crc.value) ticket.stated_crc = static_cast<std::uint32_t>(*read.crc.value);
  // Nothing is taken on a guess: a ticket without its area or its file
  // waits, and so does its file.
  if (!read.complete()) {
    wait(ticket, why_not_taken(read), {});
    if (!ticket.file.empty()) {
      EntryKind kind;
      ticket.file_there = system.entry_kind(announced_file(inbound, ticket.file), kind) == dos::kOk;
    }
    return;
  }

  // What keeps a ticket from being taken is found before it is deleted.
  if (movable_name(ticket.file)) {
    // Whatever stands under the name counts as there, a symlink too: the
    // disposition refuses anything but an ordinary file.
    EntryKind kind;
    DosError there = system.entry_kind(announced_file(inbound, ticket.file), kind);
    if (there == dos::kFileNotFound || there == dos::kPathNotFound) {
      wait(ticket, "its file is not in the inbound",
           shown_with_host_path(system, ticket.file, announced_file(inbound, ticket.file)));
      ticket.file_there = false;
      return;
    }
    if (std::string why =
            stated_values_differ(system, read, announced_file(inbound, ticket.file), ticket);
        !why.empty()) {
      wait(ticket, why,
           shown_with_host_path(system, ticket.file, announced_file(inbound, ticket.file)));
      return;
    }
  }

  // The home directory is made current for the lookup, and the inbound again
  // after it: the lookup reads the home directory's jorlu.cfg by its
  // relative name, and the disposition and the next ticket work in the
  // inbound.
  run.record.phase = "looking up the area of ticket " + ticket.name;
  change_directory(system, header.home_directory);
  const AreaLookup area = look_up_ticket_area(run.config, read);
  // The tag that found the area; the first where none did.
  for (const std::string& tag : read.tags)
    if (area_found(area.area_line, tag)) ticket.tag = tag;
  if (read.tags.size() > 1 && ticket.tag != read.tags.front())
    ticket.notes.push_back("line " + std::to_string(read.tag_line) + " gives the tag \"" +
                           read.tags.front() + "\" by position, which is in no area line; " +
                           "its Area value \"" + ticket.tag + "\" is");
  else if (read.tags.size() > 1 && !area.found)
    ticket.notes.push_back("line " + std::to_string(read.tag_line) + " gives the tag \"" +
                           read.tags.front() + "\" by position and the Area value \"" +
                           read.tags.back() + "\": neither is in an area line");
  if (!ticket.tag.empty() && (ticket.tag.back() == ' ' || ticket.tag.back() == '\t'))
    ticket.notes.push_back("the tag \"" + ticket.tag +
                           "\" ends in a blank: only an area line that ends in it too matches");
  change_directory(system, inbound);
  ticket.area_found = area.found;
  ticket.area_line = area.area_line;
  if (area.found) {
    ticket.destination = area.destination_directory;
    ticket.destination_host = host_path_of(system, area.destination_directory);
    FileInfo info;
    DosError there = system.file_info(area.destination_directory, info);
    const char* missing = nullptr;
    if (there == dos::kFileNotFound || there == dos::kPathNotFound)
      missing = "its area's directory does not exist";
    else if (there == dos::kInvalidDrive)
      missing = "its area's drive is not in the drive table";
    else if (there == dos::kOk && !info.is_directory)
      missing = "its area's directory is a file";
    if (missing) {
      wait(ticket, missing, name_and_host_path(system, area.destination_directory));
      return;
    }
    // A run as root copies only where root alone can change what it copies
    // into: a destination its check before the banner did not see waits.
    if (std::optional<std::string> open = root_destination_refusal(system, ticket.destination)) {
      wait(ticket, *open, name_and_host_path(system, area.destination_directory));
      return;
    }
  }

  run.record.phase = "deleting ticket " + ticket.name;
  delete_files(system, run.channels, ticket.name);
  TakenTicket taken(system, hold, ticket);

  console.set_colour(colour::kYellow);
  console.print_item("File: ", Separator::kNone);
  console.print_item(upper_case(ticket.file), Separator::kLineEnd);
  console.set_colour(colour::kLightGreen);
  console.print_item("Area: ", Separator::kNone);
  console.print_item(upper_case(area.area_line), Separator::kLineEnd);

  const bool deletes_orphans = orphan_switch_on(header.orphan_switch);
  run.record.phase =
      (area.found ? "moving the file of ticket " : "handling the orphan of ticket ") + ticket.name;
  MoveStart start;
  if (area.found)
    start = look_before_move(system, inbound, ticket.file, area.destination_directory);
  else  // named while it is there: a deleted orphan's spelling is gone after
    ticket.subject =
        shown_with_host_path(system, ticket.file, announced_file(inbound, ticket.file));
  dispose_ticket(system, console, run.channels,
                 Disposition{area.found, area.destination_directory, ticket.file, inbound,
                             deletes_orphans, ticket.stated_size, ticket.stated_crc});
  if (!area.found) {
    ticket.outcome = deletes_orphans ? TicketOutcome::kOrphanDeleted : TicketOutcome::kOrphanKept;
    taken.done();
  } else {
    Delivery delivery = delivery_of(system, start, ticket.file, area.destination_directory);
    ticket.reason = delivery.reason;
    ticket.subject = delivery.subject;
    if (delivery.delivered) {
      ticket.outcome = delivery.replaced ? TicketOutcome::kReplaced : TicketOutcome::kMoved;
      taken.done();
    } else if (std::string differs = found_values_differ(system, inbound, ticket);
               !differs.empty()) {
      // The copy refused a file other than the one the ticket states: both
      // wait for the right bytes. Its report says no more than that.
      (void)take_copy_report(system, inbound);
      ticket.outcome = TicketOutcome::kWaiting;
      ticket.reason = differs;
      ticket.subject =
          shown_with_host_path(system, ticket.file, announced_file(inbound, ticket.file));
      taken.put_back();
    } else {
      ticket.outcome = TicketOutcome::kNotDelivered;
      // In the copy's own words, where it said why and nothing seen says more.
      std::optional<CopyReport> report = take_copy_report(system, inbound);
      if (delivery.copy_failed && report) {
        ticket.reason = report->reason;
        ticket.subject = report->subject;
      }
      taken.put_back();
    }
  }
  console.print_item("", Separator::kLineEnd);
}

}  // namespace jorlu
