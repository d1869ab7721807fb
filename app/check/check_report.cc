/*
 * Lays out the record of a finished dry run as lines of text, and reads a ticket's line back into
 * its fields. check_report puts configuration faults and notes first, then for each ticket a line
 * of tab-separated fields and its indented explanations, and closes with the causes, the summary
 * and the exit status. Tabs separate the fields and lines end in LF, so the text put into them
 * goes through field(), which escapes control bytes. read_check_line relies on that to tell ticket
 * lines from the others.
 */
#include "app/check/check_report.h"

#include <cstdio>

#include "app/account/operator_lines.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// Shared by the writer and the reader. A new field has to be added to the array in ticket_fields,
// to CheckLine and to the list that fills it, in the same order.
constexpr std::size_t kFields = 6;

std::string field(std::string_view text) {
  return with_control_bytes_escaped(text);
}

// Why the ticket came to its outcome, in the words of the run's own line
// about it; for a ticket simply moved, nothing.
std::string reason_of_ticket(System& system, const TicketRecord& ticket, const RunRecord& record) {
  // The outcomes whose cause lies outside the ticket come first; the rest use the reason noted on
  // the ticket itself, with its subject after a colon when there is one.
  if (ticket.outcome == TicketOutcome::kTrap) return cause_line(system, record);
  if (ticket.outcome == TicketOutcome::kNotReached) return "the run ends before it";
  if (ticket.outcome == TicketOutcome::kOrphanDeleted ||
      ticket.outcome == TicketOutcome::kOrphanKept)
    return "jorlu.cfg names no area \"" + ticket.tag + "\"";
  if (ticket.reason.empty()) return {};
  if (ticket.subject.empty()) return ticket.reason;
  return ticket.reason + ": " + ticket.subject;
}

std::string ticket_fields(System& system, const TicketRecord& ticket, const RunRecord& record) {
  const TicketOutcome outcome = ticket.outcome.value_or(TicketOutcome::kTrap);
  // Left empty without an area, so a script can tell that the ticket met none; the tab around it
  // is still written.
  const std::string destination = ticket.area_found ? ticket.destination_host : std::string();
  const std::string fields[kFields] = {ticket.name, ticket.tag,
                                       ticket.file, std::string(outcome_word(outcome)),
                                       destination, reason_of_ticket(system, ticket, record)};
  std::string line;
  for (std::size_t i = 0; i < kFields; ++i) {
    // The tab goes before each field but the first, so a line has five tabs even when the last
    // fields are empty.
    if (i > 0) line += '\t';
    line += field(fields[i]);
  }
  return line + "\n";
}

// How the ticket was read and what the lookup met: the decisions the line
// above states, explained.
std::string explanations(const TicketRecord& ticket) {
  std::string lines;
  // The leading tab marks a line as explanation; read_check_line skips lines that begin with one.
  auto say = [&](const std::string& text) { lines += "\t" + field(text) + "\n"; };
  if (!ticket.read_from.empty()) say("read " + ticket.read_from);
  if (ticket.reading != TicketReadingKind::kNotRead && !ticket.area_line.empty()) {
    // area_line has two meanings: the line that matched when an area was found, otherwise the last
    // one the lookup read.
    if (ticket.area_found)
      say("the area line \"" + ticket.area_line + "\" is the tag; its directory is " +
          ticket.destination);
    else
      say("no area line is the tag \"" + ticket.tag + "\"; the last one a lookup read is \"" +
          ticket.area_line + "\"");
  }
  if (ticket.stated_size || ticket.stated_crc) {
    std::string stated = "the ticket states";
    if (ticket.stated_size) stated += " size " + std::to_string(*ticket.stated_size);
    if (ticket.stated_crc) {
      char crc[16];
      // Padded to eight digits: a size of 1024 and a CRC of 0x1A2B give "the ticket states size
      // 1024 and CRC 00001A2B". The " and" appears only when a size came before it.
      std::snprintf(crc, sizeof crc, "%08X", *ticket.stated_crc);
      stated += std::string(ticket.stated_size ? " and" : "") + " CRC " + crc;
    }
    say(stated);
  }
  for (const std::string& note : ticket.notes) say(note);
  return lines;
}

}  // namespace

std::string check_report(System& system, const RunRecord& record,
                         const std::vector<std::string>& config_faults,
                         const std::vector<std::string>& notes) {
  std::string report;
  for (const std::string& fault : config_faults) report += "jorlu.cfg: " + field(fault) + "\n";
  // Notes share their prefix with the refusal and cause lines below, so a script cannot tell them
  // apart by the prefix alone.
  for (const std::string& note : notes) report += "jorlu --check: " + field(note) + "\n";
  // A refused run reads no ticket and writes no summary.
  if (!record.refusal.empty())
    return report + "jorlu --check: " + field(record.refusal) + "\nexit status " +
           std::to_string(record.exit_status()) + "\n";
  for (const TicketRecord& ticket : record.tickets)
    report += ticket_fields(system, ticket, record) + explanations(ticket);
  for (const std::string& name : record.listed_beyond) {
    // Tickets known by name alone get a record made up here, so their line has the same six
    // fields, with tag, file and destination empty.
    TicketRecord ticket;
    ticket.name = name;
    ticket.outcome = TicketOutcome::kNotReached;
    report += ticket_fields(system, ticket, record);
  }
  if (record.failure) {
    report += "jorlu --check: " + field(cause_line(system, record)) + "\n";
    report += "jorlu --check: " + field(cause_details(system, record)) + "\n";
  }
  if (!record.list_problem.empty()) report += "jorlu --check: " + field(record.list_problem) + "\n";
  report += summary_line(record) + "\n";
  report += "exit status " + std::to_string(record.exit_status()) + "\n";
  return report;
}

// Takes a line with or without its LF. Fields are returned as written: an escaped tab stays the
// text \x09 and is not turned back into a byte.
std::optional<CheckLine> read_check_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.empty() || line.front() == '\t') return std::nullopt;
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    // At the last field tab is npos, which substr takes as "to the end". For a moved ticket
    // without a reason the line ends in a tab, start equals the length, and the sixth field comes
    // out empty instead of being lost.
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // A line of prose holds no tab and yields one field, so it is turned away here.
  if (fields.size() != kFields) return std::nullopt;
  return CheckLine{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

}  // namespace jorlu
