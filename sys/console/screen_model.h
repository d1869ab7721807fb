// The screen model: W x H cells of (code page 437 byte, attribute), a cursor
// and the reserved bottom row. All console logic writes here; tests read it.
//
// The model also notes which cells were written since the renderer last took
// them (the dirty marks), so a renderer draws only what may have changed.
#pragma once

#include <cstdint>
#include <string_view>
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
  // A cell handed out for writing counts as written.
  Cell& cell(int row, int column);
  // Writes `bytes` into consecutive cells of one row from `column` (they must fit).
  void put(int row, int column, std::string_view bytes, std::uint8_t attribute);
  // Writes `count` cells of `byte` into one row from `column` (they must fit).
  void put_run(int row, int column, std::uint8_t byte, int count, std::uint8_t attribute);

  // Scrolls rows 1 to H-1 up by one; row H-1 becomes blank in `attribute`.
  void scroll_window(std::uint8_t attribute);
  // Rows from..to (inclusive), all columns, blank in `attribute`.
  void blank_rows(int from, int to, std::uint8_t attribute);

  // Bumped by every scroll of the print window, so a renderer can follow it.
  unsigned scroll_count() const { return scroll_count_; }

  // Dirty marks: set for every cell written (or moved by a scroll) since the
  // last clear_dirty().
  bool any_dirty() const { return any_dirty_; }
  bool row_dirty(int row) const { return row_dirty_[row - 1] != 0; }
  bool dirty(int row, int column) const { return dirty_[index(row, column)] != 0; }
  void mark_dirty(int from_row, int to_row);
  void clear_dirty();

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * width_ + (column - 1);
  }
  void mark(int row, int column, int count);

  int width_, height_;
  int row_ = 1, column_ = 1;
  unsigned scroll_count_ = 0;
  std::vector<Cell> cells_;
  std::vector<std::uint8_t> dirty_;
  std::vector<std::uint8_t> row_dirty_;
  bool any_dirty_ = false;
};

}  // namespace jorlu
