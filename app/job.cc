/*
 * Takes one pass over the tickets of the inbound directory: it loads the header of jorlu.cfg,
 * locks the inbound, lists the *.tic names into jotemp, then reads, deletes, looks up and disposes
 * of the listed tickets one after another. The steps share the current directory, because jotemp,
 * the tickets and jorlu.cfg are opened by relative names. Counts go into the caller's tally as
 * each ticket is done, so they survive a failure that ends the loop. Failures pick up context on
 * the way out and are rethrown.
 */
#include "app/job.h"

#include <string>

#include "app/delivery_check.h"
#include "app/foreign_tree.h"
#include "app/inbound_lock.h"
#include "app/list_file_check.h"
#include "app/ticket_lines.h"
#include "app/ticket_shape.h"
#include "app/work_file_room.h"
#include "config/config_file.h"
#include "dispose/dispose_ticket.h"
#include "sys/commands/commands.h"
#include "sys/console/colours.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/channel_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// The list stays open while each ticket is opened and closed, so the two channel numbers must
// differ.
constexpr int kListChannel = channel::kTicketList;
constexpr int kTicketChannel = channel::kTicket;

// Lines 1 to 4 by position; a fifth line is never read.
Ticket read_ticket(Channels& channels, const std::string& ticket_name) {
  channels.open_channel(ticket_name, kTicketChannel, Mode::kInput);
  Ticket ticket;
  for (int line = 1; line <= 4; ++line)
    take_ticket_line(ticket, line, channels.read_line(kTicketChannel));
  channels.close_channel(kTicketChannel);
  return ticket;
}

// Where a ticket's road is when a failure passes, for what the operator is
// told becomes of it.
enum class Road { kReading, kDeleted };

std::string ticket_context(System& system, const Failure& failure, std::string_view ticket_name,
                           Road road) {
  std::string text = "while handling ticket " + std::string(ticket_name) + " (as listed in jotemp)";
  if (road == Road::kReading) {
    if (failure.number() == failure::kInputPastEnd) {
      text += ", which has fewer than four lines";
      // A file with LF endings reads as one long line, so asking for its second line already runs
      // past the end.
      if (lines_end_in_lf_alone(system, ticket_name))
        text += "; its lines end in LF alone, and only CR or CR LF ends a line";
    }
    return text +
           "; the ticket stays in the inbound and ends every run at it until it is mended or "
           "removed";
  }
  return text +
         "; the ticket is already deleted (its file stays where it is), and the next run goes on "
         "with the tickets after it";
}

void enter_home(System& system, const ConfigHeader& header) {
  try {
    change_directory(system, header.home_directory);
  } catch (Failure& failure) {
    // Caught by reference, so the bare throw passes on this same object with the context added.
    failure.add_context("the home directory, line 1 of jorlu.cfg");
    throw;
  }
}

}  // namespace

JobEnd run_job(System& system, Console& console, Channels& channels, ConfigFile& config,
               RunTally& tally, OperatorLog& log, std::int64_t lock_wait_seconds) {
  try {
    config.load_header();
  } catch (Failure& failure) {
    failure.add_context("while reading the header (home, inbound, orphan switch) of jorlu.cfg");
    if (failure.number() == failure::kInputPastEnd && lines_end_in_lf_alone(system, "jorlu.cfg"))
      failure.add_context("its lines end in LF alone, and only CR or CR LF ends a line");
    throw;
  }
  const ConfigHeader& header = config.header();

  try {
    change_directory(system, header.inbound_directory);
  } catch (Failure& failure) {
    failure.add_context("the inbound directory, line 2 of jorlu.cfg");
    throw;
  }
  check_work_file_room(system);
  // Only kHeld goes on. The other ends leave before jotemp is written, so they have nothing to
  // clean up but the directory.
  switch (lock_inbound(system, header.inbound_directory, lock_wait_seconds, log)) {
    case InboundLock::kHeld:
      break;
    case InboundLock::kStopped:
      change_directory(system, header.home_directory);
      return JobEnd::kStopped;
    case InboundLock::kLeftToTheWaitingRun:
      change_directory(system, header.home_directory);
      return JobEnd::kLeftToTheWaitingRun;
    case InboundLock::kGivenUp:
      change_directory(system, header.home_directory);
      return JobEnd::kLockGivenUp;
  }
  run_command(system, console, "if not exist *.tic echo No TIC's to Process...");
  // The list is a snapshot: a ticket arriving later waits for another run. The names are bare and
  // open only while the inbound is current.
  run_command(system, console, "dir/b *.tic > jotemp ");
  // A list file this run cannot write explains whatever fails after it.
  const std::string list_problem = list_file_problem(system);

  JobEnd end = JobEnd::kListDone;
  // Declared outside the try so that the catch can name the ticket in hand; empty means there is
  // none.
  std::string ticket_name;
  Road road = Road::kReading;
  try {
    channels.open_channel("jotemp", kListChannel, Mode::kInput);
    while (!channels.at_end(kListChannel)) {
      // Termination and hang-up are held back while a ticket is handled: a
      // ticket once read is always finished, and the run then ends as if the
      // list had ended.
      if (system.stop_requested()) {
        end = JobEnd::kStopped;
        break;
      }
      ticket_name = channels.read_line(kListChannel);
      road = Road::kReading;
      Ticket ticket = read_ticket(channels, ticket_name);
      // Once the ticket is deleted, a failure further on cannot stop the next run at it again. The
      // road changes only after the delete returns, so a failed delete is still reported as a
      // ticket that stays.
      delete_files(system, channels, ticket_name);
      road = Road::kDeleted;

      // The home directory is made current for every lookup, and the inbound
      // again after it: the lookup reads the home directory's jorlu.cfg by its
      // relative name, and the disposition and the next ticket work in the
      // inbound.
      enter_home(system, header);
      const AreaLookup area = config.look_up_area(ticket.area_tag);
      change_directory(system, header.inbound_directory);

      console.set_colour(colour::kYellow);
      console.print_item("File: ", Separator::kNone);
      // Upper case is for the screen; the disposition gets the name as the ticket gives it.
      console.print_item(upper_case(ticket.file_name), Separator::kLineEnd);
      console.set_colour(colour::kLightGreen);
      console.print_item("Area: ", Separator::kNone);
      console.print_item(upper_case(area.area_line), Separator::kLineEnd);

      // Stays at its defaults for an unknown area, where nothing reads it. Otherwise it must be
      // filled before dispose_ticket runs, since delivery_of compares the state afterwards with
      // it.
      MoveStart start;
      if (area.found) refuse_root_destination(system, area.destination_directory);
      if (area.found)
        start = look_before_move(system, header.inbound_directory, ticket.file_name,
                                 area.destination_directory);
      dispose_ticket(system, console, channels,
                     Disposition{area.found, area.destination_directory, ticket.file_name,
                                 header.inbound_directory, orphan_switch_on(header.orphan_switch)});
      // Counted once the disposition has returned. One kept orphan, one moved file and one
      // undelivered file add 3 here and 1 to each of their own counters.
      ++tally.tickets;
      if (!area.found) {
        ++(orphan_switch_on(header.orphan_switch) ? tally.orphans_deleted : tally.orphans_kept);
      } else {
        Delivery delivery = delivery_of(system, start, upper_case(area.area_line), ticket.file_name,
                                        header.inbound_directory, area.destination_directory);
        ++(delivery.delivered ? tally.moved : tally.not_delivered);
        if (!delivery.line.empty()) tally.undelivered.push_back(std::move(delivery.line));
      }
      // From here a failure, such as one in reading the next list line, is not blamed on this
      // ticket.
      ticket_name.clear();
      console.print_item("", Separator::kLineEnd);
    }
  } catch (Failure& failure) {
    // Said here and let go on: only the frame takes the failure.
    if (!ticket_name.empty())
      failure.add_context(ticket_context(system, failure, ticket_name, road));
    if (!list_problem.empty()) failure.add_context(list_problem);
    throw;
  }

  // The list channel is still open on jotemp, so it is closed before the delete. The delete comes
  // before the unlock, so it cannot take away the list of a run that gets the lock next.
  channels.close_all();
  change_directory(system, header.inbound_directory);
  delete_files(system, channels, "jotemp");
  system.unlock_directory();
  enter_home(system, header);
  return end;
}

}  // namespace jorlu
