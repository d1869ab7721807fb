// The input side of a channel: block reads of 512 bytes and the rules for
// where a line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

class LineReader {
 public:
  static constexpr std::size_t kBlockSize = 512;

  // `name`: the file's DOS name, which the failures name.
  LineReader(System& system, Handle handle, std::string_view name = {})
      : system_(system), handle_(handle), name_(name) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  Handle handle() const { return handle_; }

  // The next line into `line` (its old content replaced): CR or CR LF ends a
  // line, an LF alone does not, a CR right after an LF of the line belongs to
  // it, NUL bytes are dropped, a Ctrl-Z ends the data for good.
  // kInputPastEnd when no character is left, kIllegalFunctionCall for a line
  // longer than the text limit.
  // A failure names the file and the number of the line it was reading.
  void read_line(std::string& line);

  // True when no further character can be read; consumes nothing.
  bool at_end() { return !available(); }

 private:
  // Whether a character is at the read position, reading the next block when
  // the buffer is used up. Sets the end mark at the end of the data or at a
  // Ctrl-Z, which stays unread.
  bool available();
  void fill();
  std::string reading() const;  // "read line N of"
  void append(std::string& line, const char* bytes, std::size_t count);

  System& system_;
  Handle handle_;
  std::string name_;
  std::size_t count_ = 0;     // bytes in the buffer
  std::size_t position_ = 0;  // read position in it
  bool end_ = false;          // the end mark: never cleared
  int lines_ = 0;             // lines read so far
  char buffer_[kBlockSize];
};

}  // namespace jorlu
