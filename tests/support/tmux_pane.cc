#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace jorlu::test {

namespace {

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
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

template <typename Ready>
bool wait_until(Ready ready) {
  for (int i = 0; i < 200; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

bool have_tmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TmuxPane::TmuxPane(const std::string& command, const std::string& directory)
    : done_(files_.at("done")) {
  static int count = 0;
  socket_ = "jorlu-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  std::string script = files_.write(
      "run.sh", "unset COMSPEC DOSDRIVES JORLU_DOSSTATE\n" +
                    (directory.empty() ? "" : "cd " + shell_quote(directory) + "\n") + command +
                    "\necho $? > " + shell_quote(done_ + ".tmp") + "\nmv " +
                    shell_quote(done_ + ".tmp") + " " + shell_quote(done_) + "\nexec sleep 600\n");
  tmux("-f /dev/null new-session -d -x 80 -y 25 " + shell_quote("sh " + shell_quote(script)));
}

TmuxPane::~TmuxPane() {
  tmux("kill-server");
}

std::string TmuxPane::tmux(const std::string& args) {
  return output_of("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

int TmuxPane::wait_end() {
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

std::string TmuxPane::cursor() {
  std::string out = tmux("display-message -p -t 0 '#{cursor_flag} #{cursor_x} #{cursor_y}'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxPane::send_keys(const std::string& keys) {
  tmux("send-keys -t 0 " + keys);
}

}  // namespace jorlu::test
