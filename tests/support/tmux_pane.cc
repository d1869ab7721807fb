/*
 * Runs a command in a detached 80 by 25 tmux pane and reads its screen back. Each TmuxPane has a
 * tmux server under its own socket name, and all its requests go through tmux(), which runs the
 * client in a shell and returns its output. The command's end shows as a file in the scratch tree,
 * which has_ended and wait_end look for. Screen and cursor can still be read afterwards, until the
 * destructor ends the server.
 */
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace jorlu::test {

namespace {

// A command that cannot be started gives the same empty string as one that prints nothing.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last newline is not returned.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

template <typename Ready>
bool wait_until(Ready ready) {
  // Up to 200 tries 50 ms apart, so about ten seconds before giving up.
  for (int i = 0; i < 200; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The foreground after one SGR sequence's parameters ("0;93", "38;5;11").
int foreground_after(const std::string& parameters, int foreground) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = parameters.find(';', start);
    std::string field = parameters.substr(start, end == std::string::npos ? end : end - start);
    // An empty field counts as 0, so a bare "ESC[m" resets the colour.
    numbers.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    int n = numbers[i];
    if (n == 0 || n == 39) {
      foreground = 39;
    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
      foreground = n;
    } else if (n == 38 && i + 2 < numbers.size() && numbers[i + 1] == 5) {
      int index = numbers[i + 2];
      // The first 16 palette entries map to their plain codes, so "38;5;11" and "93" compare
      // equal: 90 + 11 - 8 = 93. Higher ones start at 1016, clear of every such code.
      foreground = index < 8 ? 30 + index : index < 16 ? 90 + index - 8 : 1000 + index;
      i += 2;
    } else if (n == 38 && i + 4 < numbers.size() && numbers[i + 1] == 2) {
      foreground = -1;  // a true colour: none of the palette
      i += 4;
    } else if (n == 48 && i + 1 < numbers.size()) {
      // Skips the background's own numbers, two for "48;5;n" and four for "48;2;r;g;b", as a 31
      // among them would otherwise pass for a red foreground.
      i += numbers[i + 1] == 5 ? 2 : 4;
    }
  }
  return foreground;
}

}  // namespace

bool have_tmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

std::string shell_quote(const std::string& word) {
  std::string out = "'";
  // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// done_ is built from files_, so files_ must be declared before it in the class.
TmuxPane::TmuxPane(const std::string& command, const std::string& directory)
    : done_(files_.at("done")) {
  static int count = 0;
  // The process id separates test binaries running side by side, the counter the panes within one.
  socket_ = "jorlu-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  // The exit status is written to a temporary name and then renamed, so whoever sees the done file
  // finds it complete. The final sleep keeps the pane, and with it the screen, after the command
  // has ended.
  std::string script = files_.write(
      "run.sh", "unset COMSPEC DOSDRIVES JORLU_DOSSTATE\n" +
                    (directory.empty() ? "" : "cd " + shell_quote(directory) + "\n") + command +
                    "\necho $? > " + shell_quote(done_ + ".tmp") + "\nmv " +
                    shell_quote(done_ + ".tmp") + " " + shell_quote(done_) + "\nexec sleep 600\n");
  // Quoted twice because two shells read it: the one popen starts and the one tmux starts in the
  // pane. With /dev/null as configuration, the user's own settings have no effect.
  tmux("-f /dev/null new-session -d -x 80 -y 25 " + shell_quote("sh " + shell_quote(script)));
}

TmuxPane::~TmuxPane() {
  tmux("kill-server");
}

std::string TmuxPane::tmux(const std::string& args) {
  return output_of("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

int TmuxPane::wait_end() {
  // -1 means that the command was still running when the wait ran out.
  if (!wait_until([&] { return has_ended(); })) return -1;
  return std::atoi(read_host_file(done_).c_str());
}

bool TmuxPane::has_ended() {
  return access(done_.c_str(), F_OK) == 0;
}

bool TmuxPane::wait_for(const std::string& text) {
  return wait_until([&] { return tmux("capture-pane -p -t 0").find(text) != std::string::npos; });
}

std::vector<std::string> TmuxPane::rows() {
  return lines_of(tmux("capture-pane -p -t 0"));
}

std::vector<std::string> TmuxPane::coloured_rows() {
  return lines_of(coloured_screen());
}

std::string TmuxPane::coloured_screen() {
  return tmux("capture-pane -p -e -t 0");
}

std::vector<ScreenRow> TmuxPane::screen_rows() {
  // tmux writes a sequence only where the attributes change, also across
  // rows, so the colour in force carries from one row to the next.
  std::vector<ScreenRow> rows;
  int foreground = 39;
  for (const std::string& line : coloured_rows()) {
    ScreenRow row;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        // A control sequence ends with its first byte from '@' to '~'.
        std::size_t end = i + 2;
        while (end < line.size() && (line[end] < '@' || line[end] > '~')) ++end;
        if (end == line.size()) break;
        if (line[end] == 'm')
          foreground = foreground_after(line.substr(i + 2, end - i - 2), foreground);
        i = end;
        continue;
      }
      row.text += line[i];
      // One column per character: UTF-8 continuation bytes add none.
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
        row.foreground.push_back(foreground);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string TmuxPane::cursor() {
  // The single quotes keep the shell from taking # as a comment. The result reads "1 0 5" for a
  // visible cursor in column 0 of row 5, both counted from 0.
  std::string out = tmux("display-message -p -t 0 '#{cursor_flag} #{cursor_x} #{cursor_y}'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxPane::send_keys(const std::string& keys) {
  // The keys enter the shell command as they stand, so the caller quotes whatever the shell would
  // change.
  tmux("send-keys -t 0 " + keys);
}

}  // namespace jorlu::test
