#include "core/NSDateMidnight.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/TimeZone.h"

namespace lumidor {

namespace fn = platform::foundation;

platform::base::Date midnight(platform::base::Date date) {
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
