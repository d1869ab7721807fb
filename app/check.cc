/*
 * Walks through the course of a run over the inbound directory and gathers a report of where it
 * would end and why. The free functions turn bytes, failure numbers and short files into report
 * text; the Check methods take the steps in a run's order: header, inbound directory, move batch,
 * interpreter, area table, tickets, clean-up. The steps share end_, which holds the place and
 * cause of the first thing that would stop a run; once it is set no further ticket is checked.
 * run_check drives it and prints the gathered text once, also after a Failure.
 */
#include "app/check.h"

#include <cstdio>

#include "app/check_course.h"
#include "sys/commands/commands.h"
#include "sys/dos/listing.h"
#include "sys/files/channel_numbers.h"
#include "sys/files/file_name.h"
#include "sys/text.h"

namespace jorlu {

namespace checking {

// Makes blanks and stray bytes in a configured value visible: a directory read as C:\TIC followed
// by CR shows as "C:\TIC\r". Bytes outside 0x20 to 0x7E without a short form become \x and two hex
// digits, so byte 0x1A shows as \x1A.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Without the cast a char above 0x7F could be negative and would print as more than two hex
    // digits.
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

// Only meaningful for a line already read through a channel: an LF still inside it was not taken
// as a line end.
bool holds_lf(std::string_view line) {
  return line.find('\n') != std::string_view::npos;
}

bool splits_the_copy_line(std::string_view directory) {
  return directory.find_first_of(" \t") != std::string_view::npos;
}

std::string too_few_lines(std::string_view what, const std::vector<std::string>& lines,
                          std::size_t needed) {
  // A file of three lines ended by LF alone comes back as one string, so this reports 1 line where
  // 3 are needed and the LF sentence below explains the odd count.
  std::string why = std::string(what) + " has " + std::to_string(lines.size()) +
                    " line(s), a run reads " + std::to_string(needed) + " (" + failure_text(62) +
                    ")";
  if (!lines.empty() && holds_lf(lines[0]))
    why +=
        "; its lines end in LF alone, and a run takes only CR or CR LF as a line end, so it "
        "reads as one line";
  return why;
}

std::vector<std::string> read_lines(Channels& channels, std::string_view name, int channel,
                                    std::size_t most) {
  std::vector<std::string> lines;
  channels.open_channel(name, channel, Mode::kInput);
  // The limit is tested before the end of the file, so a header read stops after its three lines
  // and leaves the rest of the file unread.
  while (lines.size() < most && !channels.at_end(channel))
    lines.push_back(channels.read_line(channel));
  channels.close_channel(channel);
  return lines;
}

// Turns a Failure thrown out of run() into the same ending a foreseen problem gets. doing_ tells
// which step was under way, and an empty ticket_name_ means no ticket had been started.
int Check::failed(const Failure& failure) {
  std::string why = "while " + doing_ + ": " + failure_text(failure.number());
  if (!failure.about().empty()) why += ": " + failure.about();
  say("  run: ends in the trap " + why);
  // Has to come before not_reached(), which reads end_->where for the tickets still in the list.
  end_run(ticket_name_.empty() ? "before the tickets" : "at " + ticket_name_, why);
  not_reached();
  return outcome();
}

// Empties tickets_ as it reports, so a ticket gets this line once. Tickets may remain only when
// end_ is set; the ticket being checked was already taken and is not among them.
void Check::not_reached() {
  for (FoundFile ticket; tickets_.take(ticket);)
    say(ticket.name + ": not reached, the run ends " + end_->where);
}

// The trap is tested first and outranks waiting tickets: with both, the status is 1, not 3.
int Check::outcome() {
  if (end_) {
    say("Outcome: a run would end in the trap " + end_->where + ": " + end_->why);
    return 1;
  }
  if (waiting_ > 0) {
    say("Outcome: a run would complete, leaving " + std::to_string(waiting_) +
        (waiting_ == 1 ? " ticket" : " tickets") + " waiting in the inbound");
    return 3;
  }
  say("Outcome: a run would complete");
  return 0;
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
  // Measured on the current directory, so it must follow the change to the inbound.
  if (!current_directory_room(system_).fits("JOTEMP.BAT")) {
    end_run("before the tickets",
            "the inbound directory's DOS path leaves no room for the move batch JOTEMP.BAT (" +
                failure_text(64) + ")");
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
  // Moves to the home directory and back, so the listing below still finds the inbound current.
  list_problems();

  tickets_ = listing_of(system_, "*.tic", false);
  say("Tickets: " + std::to_string(tickets_.size()) + ", in the order a run takes them");
  // end_ is tested before take(), so the ticket after the ending one stays in the list for
  // not_reached().
  for (FoundFile ticket; !end_ && tickets_.take(ticket);) check_ticket(ticket);
  not_reached();
  // The clean-up deletes the list file and makes the home directory current.
  if (!end_ && list_moved_)
    end_run("after the tickets",
            "the list file jotemp was moved away by a ticket, so deleting it "
            "fails (" +
                failure_text(53) + ")");
  // Asked again because the moved list file may just have ended the run.
  if (!end_) {
    if (DosError error = system_.set_current_directory(header.home_directory))
      end_run("after the tickets", "the home directory " + quoted(header.home_directory) +
                                       " cannot be made current (" +
                                       failure_text(change_directory_failure(error)) + ")");
  }
  return outcome();
}

}  // namespace checking

int run_check(System& system) {
  checking::Check check(system);
  int status = 1;
  try {
    status = check.run();
  } catch (const Failure& failure) {
    status = check.failed(failure);
  }
  // Outside the try block, so the lines gathered before a Failure are printed too.
  system.terminal().write_out(kStdOut, check.output());
  return status;
}

}  // namespace jorlu
