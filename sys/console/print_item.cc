/*
 * Places one item and then its separator, leaving line wrapping to the destination's own fit
 * check.
 */
#include "sys/console/print_item.h"

namespace jorlu {

namespace {
constexpr int kZoneWidth = 14;
}

void print_item(PrintDestination& destination, std::string_view text, Separator separator) {
  destination.fit_check(text.size());
  destination.write_text(text);
  switch (separator) {
    case Separator::kNone:
      break;
    case Separator::kLineEnd:
      destination.line_end();
      break;
    case Separator::kNextZone: {
      int column = destination.current_column();
      // The column is read after the text is written: at column 60 of 80, 10 blanks plus a full
      // zone need 24, but 20 remain, so the line ends.
      int blanks = kZoneWidth - column % kZoneWidth;
      int width = destination.width();
      // A destination without a line width always takes the blanks.
      if (width > 0 && width - column < blanks + kZoneWidth)
        destination.line_end();
      else
        destination.write_run(' ', blanks);
      break;
    }
  }
}

}  // namespace jorlu
