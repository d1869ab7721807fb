/*
 * Counts whole local seconds from the 1970 day number, then takes off the UTC offset: 01:00 on
 * 1970-01-01 at +60 minutes gives 3600 - 3600, or 0.
 */
#include "app/account/clock_seconds.h"

#include <chrono>

namespace jorlu {

double seconds_since_1970(const Clock& clock) {
  using namespace std::chrono;
  const sys_days day{year{clock.year} / clock.month / clock.day};
  const long long local_seconds = static_cast<long long>(day.time_since_epoch().count()) * 86400 +
                                  clock.hours * 3600LL + clock.minutes * 60LL + clock.seconds;
  return static_cast<double>(local_seconds - clock.utc_offset_minutes * 60LL) +
         clock.hundredths / 100.0;
}

}  // namespace jorlu
