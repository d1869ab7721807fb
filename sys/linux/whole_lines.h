// Standard output and error as whole lines. Where such a handle is not a
// terminal (a log file, a pipe, the journal), a line reaches it in one write,
// so that processes appending to one log never tear each other's lines. The
// bytes after the last line end wait for the rest of their line; they go out
// before a write to the other handle, before anything the caller lets run on
// the same file (a child) or waits for (a key, a line of standard input) and
// at the end, so nothing written later can overtake them.
#pragma once

#include <string>
#include <string_view>

namespace jorlu {

class WholeLines {
 public:
  WholeLines() = default;
  ~WholeLines() { flush(); }
  WholeLines(const WholeLines&) = delete;
  WholeLines& operator=(const WholeLines&) = delete;

  // `fd` 1 or 2 gathers lines unless it is a terminal; any other goes out as it is.
  void write(int fd, std::string_view bytes);
  // Whatever waits for its line end goes out now.
  void flush();
  // The error number of the first write to `fd` (1 or 2) that failed; 0 while
  // none did.
  int error(int fd) const { return fd >= 1 && fd <= 2 ? errors_[fd] : 0; }

 private:
  // A line without its end goes out all the same past this size: memory stays
  // bounded, and the bytes are the same.
  static constexpr std::size_t kLongestWait = 65536;
  enum class Kind { kUnknown, kLines, kDirect };

  bool gathers(int fd);
  void write_all(int fd, std::string_view bytes);

  Kind kinds_[3] = {Kind::kDirect, Kind::kUnknown, Kind::kUnknown};
  int errors_[3] = {0, 0, 0};
  int waiting_fd_ = -1;
  std::string waiting_;
};

}  // namespace jorlu
