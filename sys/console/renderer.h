// The renderer: mirrors the screen model onto the terminal on standard output
// with VT/xterm sequences.
//
// It draws only cells marked dirty in the model, each as its code page 437
// glyph, and follows a scroll of the print window with a scroll of the
// terminal's scroll region instead of a redraw. Cells it did not draw stay as
// the terminal has them, so what a child wrote there survives.
#pragma once

#include <cstdint>
#include <string>

#include "sys/console/screen_model.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// The SGR sequence for a PC attribute: foreground (PC order, 8-15 bright),
// background (0 is the terminal's own), bit 7 as blink.
std::string sgr_sequence(std::uint8_t attribute);

class Renderer {
 public:
  Renderer(Terminal& terminal, ScreenModel& screen);

  // Brings the terminal up to date with the model. The first call also makes
  // rows 1 to H-1 the scroll region and hides the cursor.
  void render();
  // Before a child: everything drawn, the whole screen as the scroll region,
  // colours reset, the cursor at the console's cursor and shown.
  void hand_over();
  // After a child: the print window as the scroll region again, cursor hidden.
  void take_back();
  // At the end of the process: scroll region and colours reset, the cursor
  // shown at the console's cursor. Nothing when nothing was ever drawn.
  void restore();

 private:
  void start();
  void release();
  int follow_scrolls();
  void draw(int fresh_rows);
  bool blank_in_default_background(int row) const;
  void move_to(int row, int column);
  void place_cursor();
  void set_window_region();
  void write();

  Terminal& terminal_;
  ScreenModel& screen_;
  std::string out_;
  unsigned scrolls_seen_;
  int attribute_ = -1;  // the attribute the terminal draws with; -1: its defaults
  bool active_ = false;
};

}  // namespace jorlu
