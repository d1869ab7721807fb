// The date and time texts, as the console reads them from the clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sys/console/console.h"
#include "tests/support/terminal_fake.h"

namespace jorlu::test {
namespace {

// Checks the date and time texts against fixed clock readings, on a console whose output is
// redirected. The test body builds the console first and sets the fake clock afterwards, so both
// texts have to come from a reading taken at the call.
struct ClockCase {
  Clock clock;
  const char* date;
  const char* time;
};

class ClockTexts : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTexts, DateAndTime) {
  TerminalFake terminal(false);
  Console console(terminal);
  terminal.clock = GetParam().clock;
  EXPECT_EQ(console.date_text(), GetParam().date);
  EXPECT_EQ(console.time_text(), GetParam().time);
}

// Hundredths from 50 up round the time to the next second: 10:59:59.50 reads 11:00:00. The carry
// stops at the hours, so 23:59:59.50 reads 24:00:00 and the date stays on the same day.
INSTANTIATE_TEST_SUITE_P(
    Table, ClockTexts,
    ::testing::Values(ClockCase{{1999, 12, 31, 9, 5, 7, 49}, "12-31-1999", "09:05:07"},
                      ClockCase{{2000, 1, 5, 10, 59, 59, 49}, "01-05-2000", "10:59:59"},
                      ClockCase{{2000, 1, 1, 10, 59, 59, 50}, "01-01-2000", "11:00:00"},
                      ClockCase{{1980, 1, 1, 0, 0, 0, 0}, "01-01-1980", "00:00:00"},
                      ClockCase{{2026, 7, 14, 12, 30, 59, 99}, "07-14-2026", "12:31:00"},
                      ClockCase{{2099, 12, 31, 23, 59, 59, 49}, "12-31-2099", "23:59:59"},
                      ClockCase{{2099, 12, 31, 23, 59, 59, 50}, "12-31-2099", "24:00:00"},
                      // Outside the century rule: still two digits of the year.
                      ClockCase{{2100, 3, 1, 0, 0, 0, 0}, "03-01-2000", "00:00:00"},
                      ClockCase{{1899, 3, 1, 0, 0, 0, 0}, "03-01-1999", "00:00:00"}),
    [](const auto& info) {
      const Clock& c = info.param.clock;
      char name[48];
      // The hundredths are part of the name because the two 2099 rows differ in nothing else, and
      // gtest needs unique names.
      std::snprintf(name, sizeof name, "At%04d_%02d_%02d_%02d%02d%02d_%02d", c.year, c.month, c.day,
                    c.hours, c.minutes, c.seconds, c.hundredths);
      return std::string(name);
    });

}  // namespace
}  // namespace jorlu::test
