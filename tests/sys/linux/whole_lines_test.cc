// The host's standard output and error when they are not a terminal: a line
// begun waits for its end, but never past a child, a write to the other
// handle, a read of standard input or the end; and a line longer than one
// write takes arrives whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

using test::TempTree;

// Standard output and error onto `out` and `err` for the life of the object.
class HandlesOnto {
 public:
  explicit HandlesOnto(int out, int err = -1) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    ::dup2(out, 1);
    ::dup2(err < 0 ? out : err, 2);
  }
  ~HandlesOnto() {
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
  }
  HandlesOnto(const HandlesOnto&) = delete;
  HandlesOnto& operator=(const HandlesOnto&) = delete;

 private:
  int saved_out_, saved_err_;
};

int open_appending(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

TEST(WholeLines, LineBegunGoesOutBeforeChildOtherHandleAndEnd) {
  TempTree tree;
  int fd = open_appending(tree.at("log"));
  ASSERT_GE(fd, 0);
  {
    HandlesOnto onto(fd);
    test::LinuxSystem system;
    system.terminal().write_out(kStdOut, "File: ");
    EXPECT_EQ(tree.read("log"), "");  // the line waits for its end
    ASSERT_EQ(system.execute("C:\\bin\\echo", "child"), dos::kOk);
    system.terminal().write_out(kStdOut, "NAME\r\nC:\\>");
    {
      // A prompt is out before standard input is read for its answer.
      int saved_in = ::dup(0), none = ::open("/dev/null", O_RDONLY);
      ::dup2(none, 0);
      char answer;
      std::size_t count = 0;
      (void)system.read(kStdIn, &answer, 1, count);  // only the flush before it counts
      EXPECT_EQ(tree.read("log"), "File: child\nNAME\r\nC:\\>");
      ::dup2(saved_in, 0);
      ::close(saved_in);
      ::close(none);
    }
    system.terminal().write_out(kStdOut, "\r\nArea: ");
    system.terminal().write_out(kStdErr, "note\n");
    system.terminal().write_out(kStdErr, "half ");
    system.terminal().write_out(kStdOut, "TAG\r\nlast without its end");
  }
  ::close(fd);
  EXPECT_EQ(tree.read("log"),
            "File: child\nNAME\r\nC:\\>\r\nArea: note\nhalf TAG\r\nlast without its end");
}

TEST(WholeLines, EachHandleKeepsItsOwnBytes) {
  TempTree tree;
  int out = open_appending(tree.at("out"));
  int err = open_appending(tree.at("err"));
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  {
    HandlesOnto onto(out, err);
    test::LinuxSystem system;
    system.terminal().write_out(kStdOut, "File: ");
    system.terminal().write_out(kStdErr, "note\nhalf ");
    system.terminal().write_out(kStdOut, "NAME\r\n");
    system.terminal().write_out(kStdErr, "done\n");
  }
  ::close(out);
  ::close(err);
  EXPECT_EQ(tree.read("out"), "File: NAME\r\n");
  EXPECT_EQ(tree.read("err"), "note\nhalf done\n");
}

void on_alarm(int) {}

TEST(WholeLines, LineLongerThanAPipeTakesArrivesWholeThroughInterruptedWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A reader that starts late and reads slowly, so that every write fills the
  // pipe and the alarms below cut writes short.
  std::string received;
  sigset_t alarm_only, before;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  ::pthread_sigmask(SIG_BLOCK, &alarm_only, &before);
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char block[1024];
    for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) {
      received.append(block, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  struct sigaction action {
  }, saved{};
  action.sa_handler = on_alarm;  // no SA_RESTART: a blocked write returns short
  ::sigaction(SIGALRM, &action, &saved);
  itimerval every{{0, 5000}, {0, 5000}}, off{};
  ::setitimer(ITIMER_REAL, &every, nullptr);

  std::string expected;
  for (int i = 0; i < 200000; ++i) expected += static_cast<char>('a' + i % 26);
  expected += "\r\n";
  std::string endless(70000, 'z');
  {
    HandlesOnto onto(ends[1]);
    test::LinuxSystem system;
    system.terminal().write_out(kStdOut, expected.substr(0, 1000));
    system.terminal().write_out(kStdOut, expected.substr(1000));
    system.terminal().write_out(kStdOut, endless);
  }
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.size(), expected.size() + endless.size());
  EXPECT_TRUE(received == expected + endless);
}

}  // namespace
}  // namespace jorlu
