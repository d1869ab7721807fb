#include "app/ticket_lines.h"

#include "sys/text.h"

namespace jorlu {

namespace {
constexpr long kAreaTagWidth = 8;
}

std::string area_tag_of(std::string_view line) {
  return trim_leading_blanks(right_part(line, kAreaTagWidth));
}

std::string file_name_of(std::string_view line) {
  auto blank = static_cast<long>(position(line, " "));
  auto rest = static_cast<long>(line.size()) - blank;
  return trim_leading_blanks(right_part(line, rest));
}

void take_ticket_line(Ticket& ticket, int number, std::string_view line) {
  if (number == 1)
    ticket.area_tag = area_tag_of(line);
  else
    ticket.file_name = file_name_of(line);
}

}  // namespace jorlu
