#include "app/job.h"

#include <string>

#include "app/inbound_lock.h"
#include "app/ticket_lines.h"
#include "app/work_file_room.h"
#include "config/config_file.h"
#include "dispose/dispose_ticket.h"
#include "sys/commands/commands.h"
#include "sys/console/colours.h"
#include "sys/files/channel_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

constexpr int kListChannel = channel::kTicketList;
constexpr int kTicketChannel = channel::kTicket;

struct Ticket {
  std::string area_tag;
  std::string file_name;
};

// Lines 1 to 4 by position; a fifth line is never read.
Ticket read_ticket(Channels& channels, const std::string& ticket_name) {
  channels.open_channel(ticket_name, kTicketChannel, Mode::kInput);
  Ticket ticket;
  ticket.area_tag = area_tag_of(channels.read_line(kTicketChannel));
  for (int line = 2; line <= 4; ++line)
    ticket.file_name = file_name_of(channels.read_line(kTicketChannel));
  channels.close_channel(kTicketChannel);
  return ticket;
}

}  // namespace

JobEnd run_job(System& system, Console& console, Channels& channels, ConfigFile& config) {
  config.load_header();
  const ConfigHeader& header = config.header();

  change_directory(system, header.inbound_directory);
  check_work_file_room(system);
  switch (lock_inbound(system, header.inbound_directory)) {
    case InboundLock::kHeld:
      break;
    case InboundLock::kStopped:
      change_directory(system, header.home_directory);
      return JobEnd::kStopped;
    case InboundLock::kLeftToTheWaitingRun:
      change_directory(system, header.home_directory);
      return JobEnd::kLeftToTheWaitingRun;
  }
  run_command(system, console, "if not exist *.tic echo No TIC's to Process...");
  run_command(system, console, "dir/b *.tic > jotemp ");

  channels.open_channel("jotemp", kListChannel, Mode::kInput);
  JobEnd end = JobEnd::kListDone;
  while (channels.at_end(kListChannel) == 0) {
    // Termination and hang-up are held back while a ticket is handled: a
    // ticket once read is always finished, and the run then ends as if the
    // list had ended.
    if (system.stop_requested()) {
      end = JobEnd::kStopped;
      break;
    }
    std::string ticket_name = channels.read_line(kListChannel);
    Ticket ticket = read_ticket(channels, ticket_name);
    delete_files(system, channels, ticket_name);

    change_directory(system, header.home_directory);
    const AreaLookup& area = config.look_up_area(ticket.area_tag);
    change_directory(system, header.inbound_directory);

    console.set_colour(colour::kYellow);
    console.print_item("File: ", Separator::kNone);
    console.print_item(upper_case(ticket.file_name), Separator::kLineEnd);
    console.set_colour(colour::kLightGreen);
    console.print_item("Area: ", Separator::kNone);
    console.print_item(upper_case(area.area_line), Separator::kLineEnd);

    dispose_ticket(system, console, channels,
                   Disposition{area.found, area.destination_directory, ticket.file_name,
                               header.inbound_directory, header.orphan_switch});
    console.print_item("", Separator::kLineEnd);
  }

  channels.close_all();
  change_directory(system, header.inbound_directory);
  delete_files(system, channels, "jotemp");
  system.unlock_directory();
  change_directory(system, header.home_directory);
  return end;
}

}  // namespace jorlu
