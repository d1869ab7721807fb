/*
 * Keeps the screen's cells in one row-by-row array, with dirty marks at three levels: per cell,
 * per row and for the whole screen. Writes go through mark(), which sets all three together, and
 * clear_dirty() resets them. Rows and columns count from 1 and must lie on the screen, since
 * index() turns them straight into an offset.
 */
#include "sys/console/screen_model.h"

#include <algorithm>

namespace jorlu {

// dirty_ takes its size from cells_, so cells_ must stay declared before it in the class.
ScreenModel::ScreenModel(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * height),
      dirty_(cells_.size(), 0),
      row_dirty_(static_cast<std::size_t>(height), 0) {}

void ScreenModel::set_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

const Cell& ScreenModel::cell(int row, int column) const { return cells_[index(row, column)]; }

// The mark is set when the reference is handed out, so a reference kept across clear_dirty() would
// change its cell unmarked.
Cell& ScreenModel::cell(int row, int column) {
  mark(row, column, 1);
  return cells_[index(row, column)];
}

void ScreenModel::mark(int row, int column, int count) {
  std::fill_n(dirty_.begin() + index(row, column), count, 1);
  row_dirty_[row - 1] = 1;
  any_dirty_ = true;
}

void ScreenModel::put(int row, int column, std::string_view bytes, std::uint8_t attribute) {
  Cell* out = &cells_[index(row, column)];
  for (char c : bytes) *out++ = Cell{static_cast<std::uint8_t>(c), attribute};
  mark(row, column, static_cast<int>(bytes.size()));
}

void ScreenModel::put_run(int row, int column, std::uint8_t byte, int count,
                          std::uint8_t attribute) {
  std::fill_n(cells_.begin() + index(row, column), count, Cell{byte, attribute});
  mark(row, column, count);
}

void ScreenModel::scroll_window(std::uint8_t attribute) {
  const int last = height_ - 1;
  const std::size_t row_cells = width_;
  // Cells and their dirty marks move up together, so a renderer that scrolls
  // the terminal the same way finds them where it expects.
  std::copy(cells_.begin() + row_cells, cells_.begin() + index(last, 1) + row_cells,
            cells_.begin());
  std::copy(dirty_.begin() + row_cells, dirty_.begin() + index(last, 1) + row_cells,
            dirty_.begin());
  // With 25 rows, the flags of rows 2 to 24 move to rows 1 to 23.
  std::copy(row_dirty_.begin() + 1, row_dirty_.begin() + last, row_dirty_.begin());
  // This also sets any_dirty_, so a scroll of a clean screen is still noticed.
  blank_rows(last, last, attribute);
  ++scroll_count_;
}

void ScreenModel::blank_rows(int from, int to, std::uint8_t attribute) {
  for (int row = from; row <= to; ++row) put_run(row, 1, ' ', width_, attribute);
}

void ScreenModel::mark_dirty(int from_row, int to_row) {
  for (int row = from_row; row <= to_row; ++row) mark(row, 1, width_);
}

void ScreenModel::clear_dirty() {
  if (!any_dirty_) return;
  std::fill(dirty_.begin(), dirty_.end(), 0);
  std::fill(row_dirty_.begin(), row_dirty_.end(), 0);
  any_dirty_ = false;
}

}  // namespace jorlu
