/*
 * Turns text and control bytes into changes of the screen model, with the cursor kept in the model
 * and not here. Text that fits goes in as one block; the rest passes through write_byte, which
 * moves the cursor, clears, or puts a single cell. Line ends, wraps included, are where scrolling
 * happens and where the renderer, if set, is called.
 */
#include "sys/console/display_writer.h"

#include <algorithm>

#include "sys/console/renderer.h"

namespace jorlu {

namespace {
bool is_control(char c) {
  return static_cast<unsigned char>(c) < 32;
}
}  // namespace

void DisplayWriter::write(std::string_view text) {
  const int row = screen_.row(), column = screen_.column();
  const int n = static_cast<int>(text.size());
  // At width 80, three characters from column 78 end exactly in column 80 and still fit; the
  // cursor is then left at 81.
  if (column + n - 1 <= screen_.width() && std::none_of(text.begin(), text.end(), is_control)) {
    if (n == 0) return;
    screen_.put(row, column, text, attribute_);
    screen_.set_cursor(row, column + n);
    return;
  }
  for (char c : text) write_byte(static_cast<std::uint8_t>(c));
}

void DisplayWriter::write_run(char c, int count) {
  const int row = screen_.row(), column = screen_.column();
  if (!is_control(c) && column + count - 1 <= screen_.width()) {
    if (count <= 0) return;
    screen_.put_run(row, column, static_cast<std::uint8_t>(c), count, attribute_);
    screen_.set_cursor(row, column + count);
    return;
  }
  for (int i = 0; i < count; ++i) write_byte(static_cast<std::uint8_t>(c));
}

void DisplayWriter::write_byte(std::uint8_t byte) {
  const int row = screen_.row();
  // The bottom row of the print window; the row below it is reserved, so cursor down stops here
  // and does not scroll.
  const int last = screen_.height() - 1;
  switch (byte) {
    case 7:
      terminal_.write_out(kStdOut, "\a");
      break;
    case 9:
      tab();
      break;
    case 10:
    case 13:
      line_end();
      break;
    case 11:
      screen_.set_cursor(1, 1);
      break;
    case 12:
      clear();
      break;
    case 28:
      right();
      break;
    case 29:
      left();
      break;
    case 30:
      if (row > 1) screen_.set_cursor(row - 1, screen_.column());
      break;
    case 31:
      if (row < last) screen_.set_cursor(row + 1, screen_.column());
      break;
    default:
      put(byte);
  }
}

// One byte into the cell at the cursor; a full line wraps first.
void DisplayWriter::put(std::uint8_t byte) {
  // The wrap waits for the next byte, so a text that just fills the line causes no line end by
  // itself.
  if (screen_.column() > screen_.width()) line_end();
  const int row = screen_.row(), column = screen_.column();
  screen_.put_run(row, column, byte, 1, attribute_);
  screen_.set_cursor(row, column + 1);
}

// Blanks, at least one, up to the next column of the form 8k + 1.
void DisplayWriter::tab() {
  // From column 9 the blanks run to column 17, since one is put before the test.
  do put(' ');
  while ((screen_.column() - 1) % 8 != 0);
}

void DisplayWriter::right() {
  const int row = screen_.row(), column = screen_.column();
  if (column < screen_.width())
    screen_.set_cursor(row, column + 1);
  else if (row < screen_.height() - 1)
    screen_.set_cursor(row + 1, 1);
}

void DisplayWriter::left() {
  const int row = screen_.row(), column = screen_.column();
  if (column > 1)
    screen_.set_cursor(row, column - 1);
  else if (row > 1)
    screen_.set_cursor(row - 1, screen_.width());
}

void DisplayWriter::line_end() {
  const int last = screen_.height() - 1;
  // The cursor can also stand on the reserved row, hence not just equality.
  if (screen_.row() >= last) {
    screen_.scroll_window(attribute_);
    screen_.set_cursor(last, 1);
  } else {
    screen_.set_cursor(screen_.row() + 1, 1);
  }
  if (renderer_) renderer_->render();
}

void DisplayWriter::clear() {
  screen_.blank_rows(1, screen_.height(), attribute_);
  screen_.set_cursor(1, 1);
}

}  // namespace jorlu
