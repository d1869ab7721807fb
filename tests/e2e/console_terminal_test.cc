// The console's renderer on a real terminal: console_probe in a tmux pane of
// 80 x 25, read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_tree.h"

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

// One tmux server of its own per pane, killed at the end. The pane's shell
// runs the command, then marks its end in a file and waits, so the screen and
// the cursor are read as the command left them (a pane that ends gets a
// closing line from tmux that would scroll it).
class Pane {
 public:
  explicit Pane(const std::string& command) : done_(files_.at("done")) {
    static int count = 0;
    socket_ = "jorlu-console-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    std::string script =
        files_.write("run.sh", command + "\ntouch " + done_ + "\nexec sleep 600\n");
    tmux("-f /dev/null new-session -d -x 80 -y 25 'sh " + script + "'");
  }
  ~Pane() { tmux("kill-server"); }

  std::string tmux(const std::string& args) {
    return output_of("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  bool ended() {
    for (int i = 0; i < 200; ++i) {
      if (access(done_.c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::vector<std::string> rows() { return lines_of(tmux("capture-pane -p -t 0")); }
  std::vector<std::string> coloured_rows() { return lines_of(tmux("capture-pane -p -e -t 0")); }
  std::string cursor() {
    return tmux("display-message -p -t 0 '#{cursor_flag} #{cursor_x} #{cursor_y}'");
  }

 private:
  TempTree files_;
  std::string done_;
  std::string socket_;
};

bool have_tmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

std::string probe() {
  return std::string(JORLU_TEST_BIN_DIR) + "/console_probe";
}

TEST(ConsoleTerminal, ScriptShowsRowsGlyphsColoursAndTheCursor) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(probe());
  ASSERT_TRUE(pane.ended());
  std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), 25u);
  // 30 lines, the child's line and six more: the window scrolled 14 times.
  EXPECT_EQ(rows[0], "line 14");
  EXPECT_EQ(rows[16], "line 30");
  EXPECT_EQ(rows[17], "child was here");
  EXPECT_EQ(rows[18], "white");
  EXPECT_EQ(rows[19], "blue red");
  EXPECT_EQ(rows[20], "blinking yellow");
  EXPECT_EQ(rows[21],
            "\u263A\u263B\u2665\u2666\u2663\u2660\u266B\u263C\u25BA\u25C4\u2302\u2502\u2588");
  EXPECT_EQ(rows[22], "a       b     zone");
  EXPECT_EQ(rows[23], "end");
  EXPECT_EQ(rows[24], "reserved");

  std::vector<std::string> coloured = pane.coloured_rows();
  ASSERT_EQ(coloured.size(), 25u);
  EXPECT_NE(coloured[18].find("97m"), std::string::npos) << coloured[18];
  EXPECT_NE(coloured[19].find("34mblue"), std::string::npos) << coloured[19];
  EXPECT_NE(coloured[19].find("31m red"), std::string::npos) << coloured[19];
  EXPECT_NE(coloured[20].find("\x1b[5m"), std::string::npos) << coloured[20];
  EXPECT_NE(coloured[20].find("93mblinking"), std::string::npos) << coloured[20];

  EXPECT_EQ(pane.cursor(), "1 3 23\n");
}

TEST(ConsoleTerminal, StartsAtTheTerminalsCursorAndKeepsWhatIsAbove) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("i=1; while [ $i -le 30 ]; do echo pre$i; i=$((i+1)); done; " + probe() + " start");
  ASSERT_TRUE(pane.ended());
  std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), 25u);
  // The cursor was on the bottom row: the window scrolled once before "first".
  EXPECT_EQ(rows[0], "pre9");
  EXPECT_EQ(rows[21], "pre30");
  EXPECT_EQ(rows[22], "first");
  EXPECT_EQ(rows[23], "second");
  EXPECT_EQ(rows[24], "");
  EXPECT_EQ(pane.cursor(), "1 6 23\n");
}

}  // namespace
}  // namespace jorlu::test
