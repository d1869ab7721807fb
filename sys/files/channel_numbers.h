// Which numbered channel holds which file during a run. At most two are open
// at once.
#pragma once

namespace jorlu::channel {

// jorlu.cfg while its header is read; closed again before the listing opens
// on the same number.
constexpr int kConfigHeader = 1;
// jotemp, the list of tickets, for the whole ticket loop.
constexpr int kTicketList = 1;
// The ticket in hand while its lines are read.
constexpr int kTicket = 2;
// jorlu.cfg while one area is looked up.
constexpr int kAreaLookup = 3;
// jotemp.bat while the move batch is written.
constexpr int kMoveBatch = 4;

}  // namespace jorlu::channel
