// How a ticket's first four lines reduce to the area tag and the file name.
#pragma once

#include <string>
#include <string_view>

namespace jorlu {

// Line 1: its last 8 characters, then leading blanks removed.
std::string area_tag_of(std::string_view line);

// Lines 2 to 4: the text after the first blank, then leading blanks removed;
// the whole line when it holds no blank. Trailing blanks stay.
std::string file_name_of(std::string_view line);

// What a ticket gives: the area tag and the announced file's name.
struct Ticket {
  std::string area_tag;
  std::string file_name;
};

// Takes line `number` (1 to 4) of a ticket into `ticket`: line 1 gives the
// area tag, each of lines 2 to 4 the file name in place of the line before's.
void take_ticket_line(Ticket& ticket, int number, std::string_view line);

}  // namespace jorlu
