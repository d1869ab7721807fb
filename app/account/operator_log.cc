/*
 * Writes a line to standard error: "<4>jorlu: text" for a warning in the journal, "jorlu: text"
 * elsewhere. Escaping precedes the added newline, which stays real.
 */
#include "app/account/operator_log.h"

#include <string>

#include "sys/text.h"

namespace jorlu {

void OperatorLog::write(Priority priority, std::string_view text) {
  std::string line;
  if (journal_) line = "<" + std::to_string(static_cast<int>(priority)) + ">";
  line += "jorlu: ";
  line += with_control_bytes_escaped(text);
  line += '\n';
  terminal_.write_out(kStdErr, line);
}

}  // namespace jorlu
