// LinuxHost: the console devices, the keyboard, the clock and the terminal
// behind standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

namespace jorlu {

namespace {

// How long the terminal may take to answer a cursor position request.
constexpr int kReportTimeoutMs = 250;

// Raw input on a terminal for the life of the object: no line editing, no echo.
class RawInput {
 public:
  explicit RawInput(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawInput() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// The terminal to ask: standard input when it is one, else the process's
// controlling terminal. -1 when there is none; `owned` when it must be closed.
int terminal_input(bool& owned) {
  owned = false;
  if (::isatty(0)) return 0;
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) owned = true;
  return fd;
}

std::optional<CursorPosition> parse_report(const std::string& answer) {
  std::size_t start = answer.rfind("\x1b[");
  if (start == std::string::npos) return std::nullopt;
  int r = 0, c = 0;
  std::size_t i = start + 2;
  while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9')
    r = r * 10 + (answer[i++] - '0');
  if (i >= answer.size() || answer[i++] != ';') return std::nullopt;
  while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9')
    c = c * 10 + (answer[i++] - '0');
  if (i >= answer.size() || answer[i] != 'R' || r < 1 || c < 1) return std::nullopt;
  return CursorPosition{r, c};
}

}  // namespace

bool LinuxHost::is_console(int handle) {
  return ::isatty(handle) == 1;
}

void LinuxHost::flush_keyboard() {
  standard_out_.flush();
  if (::isatty(0)) ::tcflush(0, TCIFLUSH);
}

void LinuxHost::wait_key() {
  standard_out_.flush();
  RawInput raw(0);
  // A held-back termination or hang-up ends the wait as a key would: a run
  // that is asked to stop never hangs here. The signal stays pending; the
  // descriptor only tells that it came.
  sigset_t stop = on_linux::stop_signals_in_force();
  int stop_fd = ::signalfd(-1, &stop, SFD_CLOEXEC);
  pollfd waits[2] = {{0, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    int ready = ::poll(waits, stop_fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || waits[1].revents != 0) break;
    char key;
    if (::read(0, &key, 1) >= 0 || errno != EINTR) break;
  }
  if (stop_fd >= 0) ::close(stop_fd);
}

Clock LinuxHost::now() {
  timespec time;
  ::clock_gettime(CLOCK_REALTIME, &time);
  tm local;
  ::localtime_r(&time.tv_sec, &local);
  Clock clock;
  clock.year = local.tm_year + 1900;
  clock.month = local.tm_mon + 1;
  clock.day = local.tm_mday;
  clock.hours = local.tm_hour;
  clock.minutes = local.tm_min;
  clock.seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  clock.hundredths = static_cast<int>(time.tv_nsec / 10000000);
  clock.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  return clock;
}

DisplaySize LinuxHost::display_size() {
  for (int fd : {1, 0}) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1)
      return DisplaySize{size.ws_col, size.ws_row};
  }
  return DisplaySize{};
}

void LinuxHost::write_out(int handle, std::string_view bytes) {
  standard_out_.write(handle, bytes);
}

std::optional<CursorPosition> LinuxHost::cursor_position() {
  if (!::isatty(1)) return std::nullopt;
  bool owned;
  int fd = terminal_input(owned);
  if (fd < 0) return std::nullopt;
  std::optional<CursorPosition> answered;
  {
    RawInput raw(fd);
    if (raw.active()) {
      write_out(1, "\x1b[6n");
      std::string answer;
      auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kReportTimeoutMs);
      while (!answered) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd wait{fd, POLLIN, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[64];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.find('R') != std::string::npos) answered = parse_report(answer);
        if (answer.size() > 4096) break;
      }
    }
  }
  if (owned) ::close(fd);
  return answered;
}

}  // namespace jorlu
