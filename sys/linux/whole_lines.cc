#include "sys/linux/whole_lines.h"

#include <unistd.h>

#include <cerrno>

namespace jorlu {

// All of `bytes`, continuing after a short or interrupted write; a failure
// drops the rest (output goes on), and the first one is kept for the run to
// tell.
void WholeLines::write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int number = n < 0 ? errno : ENOSPC;
      if (fd >= 1 && fd <= 2 && errors_[fd] == 0) errors_[fd] = number;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool WholeLines::gathers(int fd) {
  if (fd < 0 || fd > 2) return false;
  // Asked once, at the handle's first write: a run that writes nothing asks nothing.
  if (kinds_[fd] == Kind::kUnknown) kinds_[fd] = ::isatty(fd) ? Kind::kDirect : Kind::kLines;
  return kinds_[fd] == Kind::kLines;
}

void WholeLines::write(int fd, std::string_view bytes) {
  if (bytes.empty()) return;
  if (fd != waiting_fd_) flush();
  if (!gathers(fd)) return write_all(fd, bytes);
  const std::size_t end = bytes.rfind('\n');
  if (end == std::string_view::npos) {
    waiting_fd_ = fd;
    waiting_.append(bytes);
    if (waiting_.size() >= kLongestWait) flush();
    return;
  }
  // The complete lines, with what waited before them, in one write.
  if (waiting_.empty()) {
    write_all(fd, bytes.substr(0, end + 1));
  } else {
    waiting_.append(bytes.substr(0, end + 1));
    write_all(fd, waiting_);
    waiting_.clear();
  }
  waiting_fd_ = -1;
  if (end + 1 < bytes.size()) write(fd, bytes.substr(end + 1));
}

void WholeLines::flush() {
  if (!waiting_.empty()) write_all(waiting_fd_, waiting_);
  waiting_.clear();
  waiting_fd_ = -1;
}

}  // namespace jorlu
