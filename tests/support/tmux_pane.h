// A real terminal for tests: one tmux server of its own with one 80 x 25 pane.
// The pane's shell runs the command, writes its exit status to a file and
// waits, so the screen and the cursor are read as the command left them (a
// pane whose command ends gets a closing line from tmux that would scroll it).
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace jorlu::test {

bool have_tmux();

// One row of the screen: its text, and for each of its columns the foreground
// colour the terminal shows there, as the SGR number that selects it (30-37,
// 90-97; 39 for the terminal's default; 1000 + n for colour n of the 256 beyond
// the first 16, -1 for a direct colour).
struct ScreenRow {
  std::string text;
  std::vector<int> foreground;
};

class TmuxPane {
 public:
  // `command` is a shell command line, run in `directory` ("" = here) with
  // COMSPEC, DOSDRIVES and JORLU_DOSSTATE unset.
  explicit TmuxPane(const std::string& command, const std::string& directory = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string tmux(const std::string& args);
  // Waits until the command has ended (some seconds at most); its exit status,
  // or -1 when it has not ended.
  int wait_end();
  bool has_ended();
  // Waits until the screen shows `text` (some seconds at most).
  bool wait_for(const std::string& text);
  std::vector<std::string> rows();
  std::vector<std::string> coloured_rows();
  std::string coloured_screen();
  // The screen with its colours, read from the escape sequences tmux keeps.
  std::vector<ScreenRow> screen_rows();
  // "#{cursor_flag} #{cursor_x} #{cursor_y}"
  std::string cursor();
  void send_keys(const std::string& keys);

 private:
  TempTree files_;
  std::string done_;
  std::string socket_;
};

// The shell's quoting of one word.
std::string shell_quote(const std::string& word);

}  // namespace jorlu::test
