/*
 * Turns text into bytes for standard output while tracking the column; write() gathers its whole
 * text in a reused buffer and hands it over in one call.
 */
#include "sys/console/stream_writer.h"

namespace jorlu {

void StreamWriter::write(std::string_view text) {
  out_.clear();
  for (char c : text) {
    switch (c) {
      case '\0':
        break;
      // A CR LF pair in the text therefore gives two line ends.
      case '\n':
      case '\r':
        out_ += "\r\n";
        column_ = 1;
        break;
      case '\v':
      case '\f':
        out_ += c;
        column_ = 1;
        break;
      default:
        out_ += c;
        ++column_;
    }
  }
  if (!out_.empty()) terminal_.write_out(kStdOut, out_);
}

void StreamWriter::write_run(char c, int count) {
  if (count > 0) write(std::string(static_cast<std::size_t>(count), c));
}

void StreamWriter::line_end() {
  terminal_.write_out(kStdOut, "\r\n");
  column_ = 1;
}

}  // namespace jorlu
