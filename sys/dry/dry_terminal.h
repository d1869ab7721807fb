// The terminal of a dry run: what the run writes to its standard output and
// error is kept (or dropped), never shown, so that the caller can report on
// it. The run sees no console, and so writes its screen as it writes it to a
// redirected output: the same lines, without the display's control
// sequences, and it never waits for a key. The clock is the real one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/seam/terminal.h"

namespace jorlu {

class DryTerminal : public Terminal {
 public:
  // With `keep` off, what the run writes is dropped.
  explicit DryTerminal(Terminal& clock, bool keep = true) : clock_(clock), keep_(keep) {}

  // What the run wrote to standard output, and to standard error.
  const std::string& screen() const { return out_; }
  const std::string& errors() const { return err_; }

  bool is_console(int) override { return false; }
  DisplaySize display_size() override { return {}; }
  void write_out(int handle, std::string_view bytes) override;
  // Nothing is written anywhere, so nothing fails.
  int output_error() override { return 0; }
  std::optional<CursorPosition> cursor_position() override { return std::nullopt; }
  void flush_keyboard() override {}
  void wait_key() override {}
  Clock now() override { return clock_.now(); }

 private:
  Terminal& clock_;
  bool keep_;
  std::string out_, err_;
};

}  // namespace jorlu
