#include "app/ticket_lines.h"

#include <string>

#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

constexpr long kAreaTagWidth = 8;

// The right part of a line by a count the ticket rules work out; a count
// below zero fails here, where failures are known, not in the text rule.
std::string right_part_of_line(std::string_view line, long count) {
  if (count < 0)
    raise_failure(failure::kIllegalFunctionCall,
                  "take the right part of a text, " + std::to_string(count) + " characters");
  return right_part(line, static_cast<std::size_t>(count));
}

}  // namespace

std::string area_tag_of(std::string_view line) {
  return trim_leading_blanks(right_part_of_line(line, kAreaTagWidth));
}

std::string file_name_of(std::string_view line) {
  auto blank = static_cast<long>(position(line, " "));
  auto rest = static_cast<long>(line.size()) - blank;
  return trim_leading_blanks(right_part_of_line(line, rest));
}

void take_ticket_line(Ticket& ticket, int number, std::string_view line) {
  if (number == 1)
    ticket.area_tag = area_tag_of(line);
  else
    ticket.file_name = file_name_of(line);
}

}  // namespace jorlu
