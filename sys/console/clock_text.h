// The console's date and time texts.
#pragma once

#include <string>

#include "sys/seam/terminal.h"

namespace jorlu {

// "MM-DD-YYYY". The century is 19 while the year minus 1900 is below 100,
// else 20; the two year digits are taken modulo 100, so the text is always 10
// characters, even for years the rule does not cover.
std::string format_date(const Clock& clock);

// "HH:MM:SS", rounded to the nearest second. The carry reaches the hours and
// is not wrapped: from 23:59:59.50 on the text is "24:00:00".
std::string format_time(const Clock& clock);

}  // namespace jorlu
