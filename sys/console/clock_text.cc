/*
 * Formats a clock reading as fixed-width date and time text, each field passing through one
 * two-digit helper.
 */
#include "sys/console/clock_text.h"

namespace jorlu {

namespace {

void two_digits(std::string& out, int value) {
  // Keeps a negative value from yielding characters below '0': -1 becomes 99, and 107 becomes 07.
  value = (value % 100 + 100) % 100;
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string format_date(const Clock& clock) {
  std::string text;
  two_digits(text, clock.month);
  text += '-';
  two_digits(text, clock.day);
  text += '-';
  const int years = clock.year - 1900;
  if (years < 100) {
    text += "19";
    two_digits(text, years);
  } else {
    text += "20";
    two_digits(text, years - 100);
  }
  return text;
}

std::string format_time(const Clock& clock) {
  int hours = clock.hours, minutes = clock.minutes, seconds = clock.seconds;
  // Seconds advance only when the hundredths round up, so 12:59:59.50 carries through both fields
  // to 13:00:00.
  if (clock.hundredths >= 50 && ++seconds == 60) {
    seconds = 0;
    if (++minutes == 60) {
      minutes = 0;
      ++hours;
    }
  }
  std::string text;
  two_digits(text, hours);
  text += ':';
  two_digits(text, minutes);
  text += ':';
  two_digits(text, seconds);
  return text;
}

}  // namespace jorlu
