// The console: the PC text display the run is reported on.
//
// Display output (standard output is a terminal) writes into a screen model
// that a renderer mirrors onto the terminal; stream output (standard output
// redirected) writes plain bytes, CR LF line ends, as each item is printed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sys/console/display_writer.h"
#include "sys/console/print_item.h"
#include "sys/console/screen_model.h"
#include "sys/console/stream_writer.h"
#include "sys/seam/terminal.h"

namespace jorlu {

class Renderer;

class Console {
 public:
  explicit Console(Terminal& terminal);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clear_screen();
  // 0 to 31; anything else fails with kIllegalFunctionCall and changes nothing.
  void set_colour(int foreground);
  void print_item(std::string_view text, Separator separator);
  // A line end on its own, without an item's fit check: in stream output an
  // empty item beyond column W would make one line end more.
  void line_end();
  void beep();
  std::string date_text();
  std::string time_text();

  // 1-based column where the next character goes (stream column in stream output).
  int column() const;
  bool stream_output() const { return stream_; }

  // Around a command run: everything pending is written out, the cursor is
  // placed and shown; afterwards the child's cursor position is taken over.
  void before_child();
  void after_child();
  // Brings the terminal up to date with the model.
  void flush();
  // At every end of the process: scroll region and colours reset, cursor shown.
  void restore_terminal();

  ScreenModel& screen() { return screen_; }

 private:
  class Destination;
  void begin();

  Terminal& terminal_;
  bool stream_;
  ScreenModel screen_;
  DisplayWriter display_;
  StreamWriter stream_writer_;
  std::unique_ptr<Destination> destination_;
  std::unique_ptr<Renderer> renderer_;
  // The display's cursor was found on the reserved row: the print window
  // scrolls once at the first clear, colour setting or write.
  bool start_scroll_ = false;
};

}  // namespace jorlu
