// The road of one ticket: read it, find what keeps it from being taken before
// anything is deleted, look its area up, take it, report it and hand its file
// to the disposition. A ticket leaves the inbound only with its file
// delivered or handled by its orphan rule.
#pragma once

#include <string_view>

#include "app/account/run_record.h"
#include "config/config_file.h"
#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/files/channels.h"

namespace jorlu {

struct TicketRoadContext {
  System& system;
  Console& console;
  Channels& channels;
  ConfigFile& config;
  RunRecord& record;
};

// Handles the ticket `name` (a line of the list, the inbound current) into
// `ticket`, whose outcome it sets; a failure leaves the ticket in the
// inbound as it was and passes on.
void handle_ticket(TicketRoadContext& run, TicketRecord& ticket);

}  // namespace jorlu
