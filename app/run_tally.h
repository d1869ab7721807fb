// What a run did, for the summary line, and the lines about files that did
// not deliver, written after the screen's last line.
#pragma once

#include <string>
#include <vector>

namespace jorlu {

struct RunTally {
  int tickets = 0;  // handled to the end of their disposition
  int moved = 0;
  int orphans_deleted = 0;
  int orphans_kept = 0;
  int not_delivered = 0;
  int waiting = 0;  // not taken (no Area or File): left in the inbound, not in `tickets`
  // One line each (without "jorlu: ") for a file that did not deliver or whose
  // inbound file stayed behind, and for a ticket left waiting.
  std::vector<std::string> undelivered;
};

}  // namespace jorlu
