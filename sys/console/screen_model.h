// The screen model: W x H cells of (code page 437 byte, attribute), a cursor
// and the reserved bottom row. All console logic writes here; tests read it.
#pragma once

#include <cstdint>
#include <vector>

namespace jorlu {

struct Cell {
  std::uint8_t byte = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  ScreenModel(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Cursor, 1-based. The column may be width + 1 (line full).
  int row() const { return row_; }
  int column() const { return column_; }
  void set_cursor(int row, int column);

  const Cell& cell(int row, int column) const;
  Cell& cell(int row, int column);

  // Scrolls rows 1 to H-1 up by one; row H-1 becomes blank in `attribute`.
  void scroll_window(std::uint8_t attribute);
  // Rows from..to (inclusive), all columns, blank in `attribute`.
  void blank_rows(int from, int to, std::uint8_t attribute);

  // Bumped by every scroll of the print window, so a renderer can follow it.
  unsigned scroll_count() const { return scroll_count_; }

 private:
  int width_, height_;
  int row_ = 1, column_ = 1;
  unsigned scroll_count_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace jorlu
