/*
 * Writes each message to standard error as a single line, with control bytes escaped so that none
 * can break it.
 */
#include "app/operator_log.h"

#include <string>

namespace jorlu {

std::string escaped_for_log(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Plain char may be signed; uncast, bytes from 0x80 up would compare as below 0x20.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      // High half first: a line feed, 0x0A, becomes \x0a.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

void OperatorLog::write(Priority priority, std::string_view text) {
  std::string line;
  if (journal_) line = "<" + std::to_string(static_cast<int>(priority)) + ">";
  line += "jorlu: ";
  line += escaped_for_log(text);
  line += '\n';
  terminal_.write_out(kStdErr, line);
}

}  // namespace jorlu
