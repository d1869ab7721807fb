#include "sys/console/renderer.h"

#include <algorithm>
#include <utility>

#include "sys/console/cp437.h"

namespace jorlu {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the
// terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kEsc[] = "\x1b[";

}  // namespace

std::string sgr_sequence(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = kEsc;
  sgr += "0;";
  sgr += std::to_string((foreground < 8 ? 30 : 90) + kTerminalColour[foreground & 7]);
  if (background != 0) {
    sgr += ';';
    sgr += std::to_string(40 + kTerminalColour[background]);
  }
  if (attribute & 0x80) sgr += ";5";
  sgr += 'm';
  return sgr;
}

Renderer::Renderer(Terminal& terminal, ScreenModel& screen)
    : terminal_(terminal), screen_(screen), scrolls_seen_(screen.scroll_count()) {}

void Renderer::render() {
  start();
  draw(follow_scrolls());
  write();
}

void Renderer::hand_over() {
  start();
  draw(follow_scrolls());
  release();
  write();
}

void Renderer::take_back() {
  set_window_region();
  out_ += kEsc;
  out_ += "?25l";
  write();
}

void Renderer::restore() {
  if (!active_) return;
  draw(follow_scrolls());
  release();
  write();
  active_ = false;
}

// The terminal as others expect it: the whole screen scrolls, the colours are
// its own, the cursor stands at the console's cursor and shows.
void Renderer::release() {
  out_ += kEsc;
  out_ += 'r';
  out_ += kEsc;
  out_ += "0m";
  attribute_ = -1;
  place_cursor();
  out_ += kEsc;
  out_ += "?25h";
}

void Renderer::start() {
  if (active_) return;
  active_ = true;
  set_window_region();
  out_ += kEsc;
  out_ += "?25l";
}

void Renderer::set_window_region() {
  out_ += kEsc;
  out_ += "1;";
  out_ += std::to_string(screen_.height() - 1);
  out_ += 'r';
}

// Scrolls the terminal's print window as often as the model's scrolled since
// the last call; returns how many rows at its bottom the terminal blanked.
int Renderer::follow_scrolls() {
  const unsigned count = screen_.scroll_count() - scrolls_seen_;
  scrolls_seen_ = screen_.scroll_count();
  if (count == 0) return 0;
  const int last = screen_.height() - 1;
  const int lines = static_cast<int>(std::min<unsigned>(count, last));
  // The terminal fills the new rows with the current background: make it its own.
  if (attribute_ >= 0 && (attribute_ & 0x70) != 0) {
    out_ += kEsc;
    out_ += "0m";
    attribute_ = -1;
  }
  move_to(last, 1);
  out_.append(static_cast<std::size_t>(lines), '\n');
  return lines;
}

bool Renderer::blank_in_default_background(int row) const {
  const ScreenModel& screen = screen_;
  for (int column = 1; column <= screen.width(); ++column) {
    const Cell& cell = screen.cell(row, column);
    if (cell.byte != ' ' || (cell.attribute & 0x70) != 0) return false;
  }
  return true;
}

// Draws the dirty cells, run by run. Of the `fresh_rows` rows at the bottom of
// the print window that a terminal scroll has just blanked, a row that is still
// all blanks needs no drawing.
void Renderer::draw(int fresh_rows) {
  const ScreenModel& screen = std::as_const(screen_);
  if (!screen.any_dirty()) return;
  const int last = screen.height() - 1;
  for (int row = 1; row <= screen.height(); ++row) {
    if (!screen.row_dirty(row)) continue;
    if (row > last - fresh_rows && row <= last && blank_in_default_background(row)) continue;
    for (int column = 1; column <= screen.width();) {
      if (!screen.dirty(row, column)) {
        ++column;
        continue;
      }
      move_to(row, column);
      for (; column <= screen.width() && screen.dirty(row, column); ++column) {
        const Cell& cell = screen.cell(row, column);
        if (cell.attribute != attribute_) {
          out_ += sgr_sequence(cell.attribute);
          attribute_ = cell.attribute;
        }
        out_ += cp437_glyph(cell.byte);
      }
    }
  }
  screen_.clear_dirty();
}

void Renderer::move_to(int row, int column) {
  out_ += kEsc;
  out_ += std::to_string(row);
  out_ += ';';
  out_ += std::to_string(column);
  out_ += 'H';
}

// The terminal's cursor never stands beyond column W: a full line shows it in column W.
void Renderer::place_cursor() {
  move_to(std::clamp(screen_.row(), 1, screen_.height()),
          std::clamp(screen_.column(), 1, screen_.width()));
}

void Renderer::write() {
  if (out_.empty()) return;
  terminal_.write_out(kStdOut, out_);
  out_.clear();
}

}  // namespace jorlu
