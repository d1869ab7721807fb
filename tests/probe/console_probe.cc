// The console on a real terminal, driven by a fixed script of items, with
// seams the program does not have: a mark on the reserved row and a stand-in
// child that writes straight to the terminal between before_child and
// after_child.
//
//   console_probe          clears the screen and runs the whole script
//   console_probe start    prints two lines where the terminal's cursor is
#include <string>

#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/linux/linux_host.h"

namespace {

using jorlu::Console;
using jorlu::Separator;

void line(Console& console, int colour, const std::string& text) {
  console.set_colour(colour);
  console.print_item(text, Separator::kLineEnd);
}

void script(jorlu::System& system, Console& console) {
  console.clear_screen();
  for (int i = 1; i <= 30; ++i) line(console, 7, "line " + std::to_string(i));
  console.screen().put(console.screen().height(), 1, "reserved", 7);

  console.before_child();
  system.terminal().write_out(jorlu::kStdOut, "child was here\r\n");
  console.after_child();

  line(console, 15, "white");
  console.set_colour(1);
  console.print_item("blue", Separator::kNone);
  console.set_colour(4);
  console.print_item(" red", Separator::kLineEnd);
  line(console, 30, "blinking yellow");
  line(console, 7, "\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x7f\xb3\xdb");
  console.print_item("a\tb", Separator::kNextZone);
  console.print_item("zone", Separator::kLineEnd);
  console.print_item("end", Separator::kNone);
}

}  // namespace

int main(int argc, char** argv) {
  jorlu::LinuxHost host;
  jorlu::System system(host, host);
  Console console(system.terminal());
  if (argc > 1 && std::string(argv[1]) == "start") {
    console.print_item("first", Separator::kLineEnd);
    console.print_item("second", Separator::kNone);
  } else {
    script(system, console);
  }
  console.restore_terminal();
  return 0;
}
