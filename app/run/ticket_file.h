// A ticket in the inbound: read whole on its channel, its tags looked up in
// the area table.
#pragma once

#include <string>
#include <string_view>

#include "app/run/ticket_reading.h"
#include "config/config_file.h"
#include "sys/files/channels.h"

namespace jorlu {

// Opens the ticket on the ticket channel (its failures are those of any
// channel's opening), reads its lines to its end or to the most a ticket is
// read to, closes it and reads them. A line longer than the text limit fails
// as on any channel.
TicketReading read_ticket_file(Channels& channels, std::string_view ticket_name);

// Looks the ticket's tags up in order, in jorlu.cfg of the current directory:
// the lookup of the first tag that finds an area, or else that of the last
// tag (its area line is the table's last). The ticket must be complete.
AreaLookup look_up_ticket_area(ConfigFile& config, const TicketReading& reading);

}  // namespace jorlu
