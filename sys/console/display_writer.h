// Display output: how the console's characters, control bytes and line ends
// act on the screen model.
#pragma once

#include <cstdint>
#include <string_view>

#include "sys/console/screen_model.h"
#include "sys/seam/terminal.h"

namespace jorlu {

class Renderer;

class DisplayWriter {
 public:
  DisplayWriter(ScreenModel& screen, Terminal& terminal) : screen_(screen), terminal_(terminal) {}

  // Drawn at every line end; none in stream output.
  void set_renderer(Renderer* renderer) { renderer_ = renderer; }

  std::uint8_t attribute() const { return attribute_; }
  void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Writes a text at the cursor: in one step when it fits on the line and has
  // no control byte, else byte by byte with wrap and the control bytes.
  void write(std::string_view text);
  void write_run(char c, int count);
  // Next row, column 1; on the bottom row of the print window (or below it)
  // the window scrolls instead.
  void line_end();
  // The print window and the reserved row blank, cursor home.
  void clear();

 private:
  void write_byte(std::uint8_t byte);
  void put(std::uint8_t byte);
  void tab();
  void right();
  void left();

  ScreenModel& screen_;
  Terminal& terminal_;
  Renderer* renderer_ = nullptr;
  std::uint8_t attribute_ = 7;
};

}  // namespace jorlu
