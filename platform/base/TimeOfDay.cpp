/*
 * Turns a clock time written as text into the number of seconds between now and that time on the
 * same local day.
 */
#include "platform/base/TimeOfDay.h"

#include <ctime>

namespace platform::base {

// At 14:30:20 local time, "09:05" gives -19520 on a day without a clock change; a time still ahead
// gives a positive number.
std::optional<TimeInterval> offsetToTodayAt(const std::string& hoursAndMinutes, Date now) {
  const std::string& t = hoursAndMinutes;
  auto digit = [&t](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
  const int hours = (t[0] - '0') * 10 + (t[1] - '0');
  const int minutes = (t[3] - '0') * 10 + (t[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  const double seconds = now.timeIntervalSince1970();
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&whole, &local)) return std::nullopt;
  local.tm_hour = hours;
  local.tm_min = minutes;
  local.tm_sec = 0;
  // Lets mktime decide whether summer time holds at the target time, which may differ from now on
  // the day the clocks change.
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  if (at == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(at) - seconds;
}

}  // namespace platform::base
