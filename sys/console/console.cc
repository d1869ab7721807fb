#include "sys/console/console.h"

#include <algorithm>

#include "sys/console/clock_text.h"
#include "sys/console/renderer.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

namespace {

// No operation of the console changes the background.
constexpr int kBackground = 0;

// The geometry found at start, kept for the run. A print window needs a row
// above the reserved one, and the scroll region two rows.
ScreenModel screen_for(Terminal& terminal) {
  DisplaySize size = terminal.display_size();
  return ScreenModel(std::max(size.columns, 1), std::max(size.rows, 3));
}

}  // namespace

// The console as the item formatter's destination, in either output.
class Console::Destination final : public PrintDestination {
 public:
  explicit Destination(Console& console) : console_(console) {}

  int current_column() override { return console_.column() - 1; }
  int width() override { return console_.screen_.width(); }
  void line_end() override {
    if (console_.stream_)
      console_.stream_writer_.line_end();
    else
      console_.display_.line_end();
  }
  void write_text(std::string_view text) override {
    if (console_.stream_)
      console_.stream_writer_.write(text);
    else
      console_.display_.write(text);
  }
  void write_run(char c, int count) override {
    if (console_.stream_)
      console_.stream_writer_.write_run(c, count);
    else
      console_.display_.write_run(c, count);
  }
  // In stream output the column may lie beyond the width: nothing fits there.
  bool fit_check(std::size_t length) override {
    const int column = current_column();
    const int room = width() - column;
    if (column > 0 && (room < 0 || length > static_cast<std::size_t>(room))) {
      line_end();
      return false;
    }
    return true;
  }

 private:
  Console& console_;
};

Console::Console(Terminal& terminal)
    : terminal_(terminal),
      stream_(!terminal.is_console(kStdOut)),
      screen_(screen_for(terminal)),
      display_(screen_, terminal),
      stream_writer_(terminal),
      destination_(std::make_unique<Destination>(*this)) {
  if (stream_) return;
  renderer_ = std::make_unique<Renderer>(terminal, screen_);
  display_.set_renderer(renderer_.get());
  // The console takes the terminal's cursor as it finds it; without an answer
  // it starts as if on the bottom row, which overwrites nothing above it.
  const int height = screen_.height();
  CursorPosition found = terminal.cursor_position().value_or(CursorPosition{height, 1});
  if (found.row >= height) {
    found.row = height - 1;
    start_scroll_ = true;
  }
  screen_.set_cursor(std::max(found.row, 1), std::clamp(found.column, 1, screen_.width()));
}

Console::~Console() = default;

void Console::begin() {
  if (!start_scroll_) return;
  start_scroll_ = false;
  screen_.scroll_window(display_.attribute());
}

void Console::clear_screen() {
  begin();
  display_.clear();
}

void Console::set_colour(int foreground) {
  if (foreground < 0 || foreground > 31)
    raise_failure(failure::kIllegalFunctionCall,
                  "set the colour " + std::to_string(foreground) + " (0 to 31)");
  begin();
  int attribute = kBackground * 16 + foreground % 16;
  if (foreground >= 16) attribute += 128;
  display_.set_attribute(static_cast<std::uint8_t>(attribute));
}

void Console::print_item(std::string_view text, Separator separator) {
  begin();
  jorlu::print_item(*destination_, text, separator);
}

void Console::line_end() {
  begin();
  destination_->line_end();
}

// The bell goes out as it is in both outputs; the stream column stays.
void Console::beep() {
  terminal_.write_out(kStdOut, "\a");
}

std::string Console::date_text() {
  return format_date(terminal_.now());
}

std::string Console::time_text() {
  return format_time(terminal_.now());
}

int Console::column() const {
  return stream_ ? stream_writer_.column() : screen_.column();
}

void Console::before_child() {
  if (renderer_) renderer_->hand_over();
}

void Console::after_child() {
  if (!renderer_) return;
  const int height = screen_.height();
  // Without an answer the child is taken to have ended its last line.
  const CursorPosition left =
      terminal_.cursor_position().value_or(CursorPosition{screen_.row() + 1, 1});
  renderer_->take_back();
  screen_.set_cursor(std::clamp(left.row, 1, height), std::clamp(left.column, 1, screen_.width()));
  if (screen_.row() == height) display_.line_end();
}

void Console::flush() {
  if (renderer_) renderer_->render();
}

void Console::restore_terminal() {
  if (renderer_) renderer_->restore();
}

}  // namespace jorlu
