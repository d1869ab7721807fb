/*
 * Answers terminal queries from values the test has set and records what is written.
 */
#include "tests/support/terminal_fake.h"

namespace jorlu::test {

std::string TerminalFake::out() const {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

std::string TerminalFake::take() {
  // taken_ counts bytes over all writes joined; writes must not shrink between takes, or substr
  // throws once taken_ lies past the end.
  std::string since = out().substr(taken_);
  taken_ += since.size();
  return since;
}

bool TerminalFake::is_console(int handle) {
  return handle == kStdIn ? console_in : handle == kStdOut ? console_out : false;
}

void TerminalFake::write_out(int handle, std::string_view bytes) {
  if (handle == kStdOut) writes.emplace_back(bytes);
  if (handle == kStdErr) err += bytes;
}

std::optional<CursorPosition> TerminalFake::cursor_position() {
  // An exhausted queue and a queued nullopt both mean no answer, but only the latter uses up an
  // entry.
  if (cursor_answers.empty()) return std::nullopt;
  const std::optional<std::pair<int, int>> answer = cursor_answers.front();
  cursor_answers.pop_front();
  if (!answer) return std::nullopt;
  return CursorPosition{answer->first, answer->second};
}

}  // namespace jorlu::test
