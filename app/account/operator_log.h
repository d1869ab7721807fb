// The operator's lines on standard error: every line jorlu writes there
// starts with "jorlu: "; where standard error is the journal, it starts with
// its syslog priority before that, so that the journal files it by priority.
#pragma once

#include <string>
#include <string_view>

#include "sys/seam/terminal.h"

namespace jorlu {

enum class Priority {
  kError = 3,    // the line that ends a run in failure, a refusal
  kWarning = 4,  // a file not delivered, a ticket left waiting, a setting ignored
  kInfo = 6,     // the summary of a run that completed, orphans, notes
};

class OperatorLog {
 public:
  // `journal`: standard error is the journal's stream.
  OperatorLog(Terminal& terminal, bool journal) : terminal_(terminal), journal_(journal) {}

  // One line, in one write, its control bytes escaped.
  void write(Priority priority, std::string_view text);

 private:
  Terminal& terminal_;
  bool journal_;
};

}  // namespace jorlu
