#include "app/run/ticket_file.h"

#include "sys/files/channel_numbers.h"

namespace jorlu {

TicketReading read_ticket_file(Channels& channels, std::string_view ticket_name) {
  constexpr int kTicketChannel = channel::kTicket;
  channels.open_channel(ticket_name, kTicketChannel, Mode::kInput);
  // The channel's lines end at CR or CR LF; joined again with CR LF, they are
  // split at every line end, LF alone among them.
  std::string text;
  std::string line;
  bool first = true;
  while (text.size() <= kMostTicketBytes && !channels.at_end(kTicketChannel)) {
    channels.read_line(kTicketChannel, line);
    if (!first) text += "\r\n";
    first = false;
    text += line;
  }
  channels.close_channel(kTicketChannel);

  // One line more than a ticket may have tells that it has too many.
  std::vector<std::string> lines = split_ticket_text(text, kMostTicketLines + 1);
  const bool over_long = text.size() > kMostTicketBytes || lines.size() > kMostTicketLines;
  TicketReading reading = read_ticket_lines(lines);
  reading.over_long = over_long;
  return reading;
}

AreaLookup look_up_ticket_area(ConfigFile& config, const TicketReading& reading) {
  AreaLookup area;
  for (const std::string& tag : reading.tags) {
    area = config.look_up_area(tag);
    if (area.found) break;
  }
  return area;
}

}  // namespace jorlu
