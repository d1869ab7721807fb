// The console: the terminal behind the standard handles, the keyboard and the
// clock. The display and the frame ask it; the DOS services ask only whether
// a handle is the console.
#pragma once

#include <optional>
#include <string_view>

namespace jorlu {

// The standard handles.
constexpr int kStdIn = 0;
constexpr int kStdOut = 1;
constexpr int kStdErr = 2;

struct Clock {
  int year = 1980, month = 1, day = 1;
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  int utc_offset_minutes = 0;  // local time less UTC
};

struct DisplaySize {
  int columns = 80;
  int rows = 25;
};

struct CursorPosition {
  int row = 1;  // 1-based
  int column = 1;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Whether standard input (0) or output (1) is a terminal.
  virtual bool is_console(int handle) = 0;
  // The size of the terminal on standard output, else on standard input,
  // else 80 x 25.
  virtual DisplaySize display_size() = 0;
  // Writes bytes to standard output (1) or error (2) at once; failures are
  // ignored. Where the handle is not a terminal, each line reaches it in one
  // write: a line begun waits for its end, but never past a child's start, a
  // write to the other handle, a read of standard input, a key wait or the
  // end of the process.
  virtual void write_out(int handle, std::string_view bytes) = 0;
  // The host's error number of the first write to standard output that
  // failed, 0 while none did.
  virtual int output_error() = 0;
  // Where the terminal's cursor is, asked with a short timeout; nothing when
  // no answer came.
  virtual std::optional<CursorPosition> cursor_position() = 0;
  // Empties the type-ahead; waits for one key, no echo, or for a requested
  // stop.
  virtual void flush_keyboard() = 0;
  virtual void wait_key() = 0;
  virtual Clock now() = 0;
};

}  // namespace jorlu
