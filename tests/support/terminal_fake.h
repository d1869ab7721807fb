// A terminal the test arranges: whether standard input and output are the
// console, its size, the cursor positions it reports and the clock. It keeps
// what was written, every write to standard output as one entry, and counts
// the keys waited for. Nothing of it touches the machine's terminal, so what
// the console and the frame see never depends on where the test runs.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/seam/terminal.h"

namespace jorlu::test {

class TerminalFake : public Terminal {
 public:
  // `console`: standard output is the console (standard input is not).
  explicit TerminalFake(bool console = true, int columns = 80, int rows = 25)
      : console_out(console), size{columns, rows} {}

  bool console_in = false;
  bool console_out;
  DisplaySize size;
  // The answers to the next cursor position requests, in turn, as (row,
  // column); nullopt (or none left) is a terminal that does not answer.
  std::deque<std::optional<std::pair<int, int>>> cursor_answers{std::pair(1, 1)};
  Clock clock;
  std::vector<std::string> writes;  // to standard output, one entry per write
  std::string err;                  // all that went to standard error
  int keys_waited = 0;

  // All bytes written to standard output, and those written since the last
  // take.
  std::string out() const;
  std::string take();

  bool is_console(int handle) override;
  DisplaySize display_size() override { return size; }
  void write_out(int handle, std::string_view bytes) override;
  std::optional<CursorPosition> cursor_position() override;
  void flush_keyboard() override {}
  void wait_key() override { ++keys_waited; }
  Clock now() override { return clock; }
  int output_error() override { return write_error; }
  int write_error = 0;  // what output_error answers

 private:
  std::size_t taken_ = 0;
};

}  // namespace jorlu::test
