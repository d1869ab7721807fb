// jorlu on a real terminal: a tmux pane of 80 x 25.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class Tmux {
 public:
  Tmux() : socket_("jorlu-test-" + std::to_string(getpid())) {}
  ~Tmux() { run("kill-server"); }

  bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  void start(const std::string& directory, const std::string& command) {
    run("-f /dev/null new-session -d -x 80 -y 25 -c " + shell_quote(directory) + " " +
        shell_quote("env -u COMSPEC -u DOSDRIVES -u JORLU_DOSSTATE " + command));
    run("set-option -g remain-on-exit on");
  }
  std::string run(const std::string& args) {
    return capture("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string screen(bool escapes = false) {
    return run(std::string("capture-pane -p") + (escapes ? " -e" : "") + " -t 0");
  }
  std::string format(const std::string& f) {
    std::string out = run("display-message -p -t 0 " + shell_quote(f));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Waits until the pane shows `text`, or until a few seconds have passed.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_dead() {
    for (int i = 0; i < 100; ++i) {
      if (format("#{pane_dead}") == "1") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

std::vector<std::string> rows(const std::string& screen) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= screen.size()) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) break;
    out.push_back(screen.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(Terminal, RunEndedByTheTrapShowsRowsColoursAndTheCursor) {
  Tmux tmux;
  if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
  TempTree empty;
  tmux.start(empty.path(), jorlu_path());
  ASSERT_TRUE(tmux.wait_dead()) << tmux.screen();
  std::vector<std::string> screen = rows(tmux.screen());
  ASSERT_GE(screen.size(), 8u);
  EXPECT_EQ(screen[0], "Jorlu! v1.0");
  EXPECT_EQ(screen[1], "TIC Processor for Bulletin Boards - written by the Jorlu developers");
  EXPECT_EQ(screen[2], "Free software for sysops: no warranty, use at your own risk.");
  EXPECT_EQ(screen[3], "");
  EXPECT_EQ(screen[4].size(), 22u);
  EXPECT_EQ(screen[4].substr(10, 4), "    ");
  EXPECT_EQ(screen[5], "");
  EXPECT_EQ(screen[6], "Make sure Jorlu.cfg is configured correctly!");

  // PC colours 15, 11, 9, 12 and 14 as the bright terminal colours.
  std::string coloured = tmux.screen(true);
  for (const char* sgr : {"97m", "96m", "94m", "91m", "93m"})
    EXPECT_NE(coloured.find(sgr), std::string::npos) << sgr << "\n" << coloured;
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.format("#{cursor_y}"), "7");
  EXPECT_EQ(tmux.format("#{pane_dead_status}"), "0");
}

TEST(Terminal, FailureReportWaitsForAKey) {
  Tmux tmux;
  if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
  TempTree empty;
  tmux.start(empty.path(), std::string(JORLU_TEST_BIN_DIR) + "/frame_probe 7");
  ASSERT_TRUE(tmux.wait_for("Hit any key to return to system")) << tmux.screen();
  std::vector<std::string> screen = rows(tmux.screen());
  ASSERT_GE(screen.size(), 8u);
  EXPECT_EQ(screen[6], "Out of memory in line No line number in module JORLU    at address 0001:0007");
  EXPECT_EQ(screen[7], "Hit any key to return to system");
  EXPECT_EQ(tmux.format("#{pane_dead}"), "0");
  tmux.run("send-keys -t 0 x");
  ASSERT_TRUE(tmux.wait_dead());
  EXPECT_EQ(tmux.format("#{pane_dead_status}"), "0");
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
  EXPECT_EQ(rows(tmux.screen())[7], "Hit any key to return to system");
}

}  // namespace
}  // namespace jorlu::test
