// A console on a terminal of the given size (TerminalFake), with its screen
// model read back row by row.
#pragma once

#include <string>
#include <utility>

#include "sys/console/console.h"
#include "tests/support/terminal_fake.h"

namespace jorlu::test {

struct OnDisplay {
  explicit OnDisplay(int columns = 80, int rows = 25) : terminal(true, columns, rows) {}

  // The bytes of a row with its trailing blanks dropped.
  std::string row(int r) {
    const ScreenModel& screen = console.screen();
    std::string text;
    for (int c = 1; c <= screen.width(); ++c) text += static_cast<char>(screen.cell(r, c).byte);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  const Cell& cell(int r, int c) { return std::as_const(console.screen()).cell(r, c); }
  std::pair<int, int> cursor() { return {console.screen().row(), console.screen().column()}; }
  void at(int r, int c) { console.screen().set_cursor(r, c); }

  TerminalFake terminal;
  Console console{terminal};
};

}  // namespace jorlu::test
