// The item formatter: how the items of one printed line are placed, for every
// destination (the console and the file channels).
#pragma once

#include <cstddef>
#include <string_view>

namespace jorlu {

// What follows a printed item.
enum class Separator { kNone, kNextZone, kLineEnd };

// The operations the item formatter writes through.
class PrintDestination {
 public:
  virtual ~PrintDestination() = default;
  // Characters on the current line so far, counted from 0.
  virtual int current_column() = 0;
  // The line width; 0 for a destination without one (a file).
  virtual int width() = 0;
  virtual void line_end() = 0;
  virtual void write_text(std::string_view text) = 0;
  virtual void write_run(char c, int count) = 0;
  // Makes a line end first when `length` does not fit on the rest of the line;
  // true when it fitted.
  virtual bool fit_check(std::size_t length) = 0;
};

// Writes `text` by the item rules, then applies the separator.
void print_item(PrintDestination& destination, std::string_view text, Separator separator);

}  // namespace jorlu
