#include "app/run/job.h"

#include <string>

#include "app/account/host_text.h"
#include "app/run/inbound_lock.h"
#include "app/run/list_file_check.h"
#include "app/run/ticket_road.h"
#include "app/run/work_file_room.h"
#include "config/config_file.h"
#include "sys/commands/commands.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/channel_numbers.h"

namespace jorlu {

namespace {

constexpr int kListChannel = channel::kTicketList;

// The lines of the list after the one the run stopped at: tickets listed and
// not reached.
std::vector<std::string> rest_of_list(Channels& channels) {
  std::vector<std::string> rest;
  while (!channels.at_end(kListChannel)) rest.push_back(channels.read_line(kListChannel));
  return rest;
}

// The tickets of the current directory as the listing finds them: ordinary
// files whose 8.3 names match *.tic.
int count_tickets(System& system) {
  FindRecord found;
  int count = 0;
  for (DosError answer = system.find_first("*.tic", 0, found); answer == dos::kOk;
       answer = system.find_next(found))
    ++count;
  return count;
}

}  // namespace

std::vector<std::string> tickets_listed_beyond(System& system, const RunRecord& record) {
  if (!record.listed) return {};
  // Read through the DOS services by the inbound's host path, since a
  // channel's name resolution would shorten its long components to 8.3 and
  // miss the file; its lines split as a channel reads them: each ends at CR
  // or CR LF.
  Handle handle;
  if (system.open_file(join_path(system.dos_path_of(record.inbound_host), "jotemp"), Access::kRead,
                       handle) != dos::kOk)
    return {};
  std::vector<std::string> lines;
  std::string line;
  bool line_open = false, after_cr = false;
  char block[16384];
  for (std::size_t got = 0; system.read(handle, block, sizeof block, got) == dos::kOk && got > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      const bool lf_of_cr = block[i] == '\n' && after_cr;
      after_cr = block[i] == '\r';
      if (after_cr) {
        lines.push_back(std::move(line));
        line.clear();
        line_open = false;
      } else if (!lf_of_cr) {
        line += block[i];
        line_open = true;
      }
    }
  }
  (void)system.close(handle);
  if (line_open) lines.push_back(std::move(line));
  const auto handled = static_cast<std::size_t>(record.handled());
  if (lines.size() <= handled) return {};
  return {lines.begin() + static_cast<std::ptrdiff_t>(handled), lines.end()};
}

void run_job(System& system, Console& console, Channels& channels, ConfigFile& config,
             RunRecord& record, OperatorLog& log, std::int64_t lock_wait_seconds) {
  record.phase = "reading the header of jorlu.cfg";
  config.load_header();
  const ConfigHeader& header = config.header();
  record.inbound = header.inbound_directory;

  record.phase = "making the inbound directory current";
  change_directory(system, header.inbound_directory);
  record.inbound_host = host_path_of(system, ".");
  check_work_file_room(system);
  record.phase = "waiting for the inbound's lock";
  switch (lock_inbound(system, header.inbound_directory, lock_wait_seconds, log)) {
    case InboundLock::kHeld:
      break;
    case InboundLock::kStopped:
      record.ending = RunEnding::kStopped;
      change_directory(system, header.home_directory);
      return;
    case InboundLock::kLeftToTheWaitingRun:
      record.ending = RunEnding::kLeftToTheWaitingRun;
      change_directory(system, header.home_directory);
      return;
    case InboundLock::kGivenUp:
      record.ending = RunEnding::kLockGivenUp;
      change_directory(system, header.home_directory);
      return;
  }
  record.phase = "listing the tickets";
  // The tickets there before the listing: a list that holds fewer was not
  // written whole (a full disk). Those that arrive meanwhile only add to it.
  record.there_before = count_tickets(system);
  const int there_before = record.there_before;
  run_command(system, console, "if not exist *.tic echo No TIC's to Process...");
  run_command(system, console, "dir/b *.tic > jotemp ");
  // A list file this run cannot write holds an earlier list, or another's:
  // none of it is this run's to handle.
  if (ListFileProblem problem = list_file_problem(system); !problem.text.empty()) {
    Failure failure(failure::kPathFileAccessError, "write the list of the tickets into", "jotemp",
                    problem.answer);
    failure.add_context(problem.text);
    throw failure;
  }

  record.phase = "reading the list file jotemp";
  channels.open_channel("jotemp", kListChannel, Mode::kInput);
  record.listed = true;
  TicketRoadContext road{system, console, channels, config, record};
  while (!channels.at_end(kListChannel)) {
    // Termination and hang-up are held back while a ticket is handled: a
    // ticket once read is always finished, and the run then ends as if the
    // list had ended.
    if (system.stop_requested()) {
      record.ending = RunEnding::kStopped;
      record.listed_beyond = rest_of_list(channels);
      break;
    }
    record.phase = "reading the list file jotemp";
    TicketRecord& ticket = record.add_ticket(channels.read_line(kListChannel));
    handle_ticket(road, ticket);
    record.settle_last_ticket();
  }

  if (record.ending == RunEnding::kCompleted) {
    const int listed = record.handled();
    if (listed < there_before)
      record.list_problem = "the list file jotemp holds " + std::to_string(listed) + " of the " +
                            std::to_string(there_before) +
                            " tickets in the inbound: the listing was not written whole";
  }
  record.phase = "deleting the list file jotemp";
  channels.close_all();
  change_directory(system, header.inbound_directory);
  delete_files(system, channels, "jotemp");
  system.unlock_directory();
  record.phase = "making the home directory current";
  change_directory(system, header.home_directory);
}

}  // namespace jorlu
