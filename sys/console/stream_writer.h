// Stream output: the console's text as plain bytes on standard output, handed
// to the terminal at once so that a child's output on the same handle falls in
// its place (the terminal puts each whole line out in one write).
#pragma once

#include <string>
#include <string_view>

#include "sys/seam/terminal.h"

namespace jorlu {

class StreamWriter {
 public:
  explicit StreamWriter(Terminal& terminal) : terminal_(terminal) {}

  // 1 upwards: one more than the bytes written since the last line end.
  int column() const { return column_; }

  // Bytes 10 and 13 go out as CR LF, byte 0 is dropped, all others as they are.
  void write(std::string_view text);
  void write_run(char c, int count);
  void line_end();

 private:
  Terminal& terminal_;
  int column_ = 1;
  std::string out_;
};

}  // namespace jorlu
