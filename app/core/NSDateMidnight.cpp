#include "core/NSDateMidnight.h"

#include <cmath>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/TimeZone.h"

namespace lumidor {

namespace fn = platform::foundation;

namespace {

// A GMT day is 86,400 seconds (the calendar knows no leap seconds), so the
// end of a day is plain arithmetic: every guide question asks for it, and
// building a calendar for it cost more than the question. Far dates (and
// those that are no number) still go through the calendar.
constexpr double kSecondsPerDay = 86400;
constexpr double kArithmeticReach = 1e11;  // some three thousand years either side of 1970

}  // namespace

platform::base::Date midnight(platform::base::Date date) {
  const double seconds = date.timeIntervalSince1970();
  if (std::isfinite(seconds) && std::fabs(seconds) < kArithmeticReach) {
    return platform::base::Date::fromTimeIntervalSince1970(std::floor(seconds / kSecondsPerDay) * kSecondsPerDay +
                                                           (kSecondsPerDay - 1));
  }
  fn::Calendar calendar(fn::TimeZone::forSecondsFromGMT(0));
  fn::DateComponents day = calendar.components(date);
  fn::DateComponents end;
  end.year = day.year;
  end.month = day.month;
  end.day = day.day;
  end.hour = 23;
  end.minute = 59;
  end.second = 59;
  return calendar.dateFromComponents(end).value_or(date);
}

}  // namespace lumidor
