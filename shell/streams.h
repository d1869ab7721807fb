// Where a command's output goes and where its input comes from: a standard
// handle, a file opened for a redirection, the null device, or memory (the
// left side of a pipe). Everything reaches the host through the system layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu::shell {

class Output {
 public:
  enum class Kind { kStandard, kFile, kDiscard, kMemory };

  Output(System& system, Kind kind, Handle handle = -1)
      : system_(system), kind_(kind), handle_(handle) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { flush(); }

  void write(std::string_view bytes);
  // `text` and CR LF.
  void line(std::string_view text);
  // Hands what is buffered to the host.
  void flush();

  // A write to a file came short: the disk is full.
  bool short_write() const { return short_write_; }
  // What a memory output has collected.
  const std::string& collected() const { return buffer_; }

 private:
  static constexpr std::size_t kBuffered = 8192;

  System& system_;
  Kind kind_;
  Handle handle_;
  std::string buffer_;
  bool short_write_ = false;
};

class Input {
 public:
  enum class Kind { kHandle, kEmpty, kMemory };

  Input(System& system, Kind kind, Handle handle = -1, std::string data = {})
      : system_(system), kind_(kind), handle_(handle), buffer_(std::move(data)) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The next line without its end (CR LF, LF or CR); false at the end of the
  // input or at a Ctrl-Z. A line longer than the limit keeps its start.
  bool read_line(std::string& line);
  // Whether the input is the console (a person typing, who sees what is typed).
  bool is_console() {
    return kind_ == Kind::kHandle && handle_ == kStdIn && system_.terminal().is_console(kStdIn);
  }

 private:
  static constexpr std::size_t kLongestLine = 65536;
  // Whether a byte is at `position_`, reading more from the handle when needed.
  bool available();

  System& system_;
  Kind kind_;
  Handle handle_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;
  bool after_cr_ = false;  // an LF right after a CR belongs to that line end
};

}  // namespace jorlu::shell
