#pragma once
#include <memory>
#include <optional>

#include "platform/base/Date.h"
#include "platform/foundation/TimeZone.h"

namespace platform::foundation {

// Calendar fields of a moment; an empty field is unset. Months and days
// count from 1; weekday 1 is Sunday, as the platform counts them.
struct DateComponents {
  std::optional<long> era, year, month, day, hour, minute, second, nanosecond, weekday;
  bool operator==(const DateComponents&) const = default;
};

// A span of time: where it starts and how long it lasts.
struct DateInterval {
  base::Date start;
  base::TimeInterval duration = 0;
  base::Date end() const { return start.dateByAddingTimeInterval(duration); }
  bool operator==(const DateInterval&) const = default;
};

// The Gregorian calendar in one time zone. Immutable: one object may be used
// from any number of threads.
class Calendar {
 public:
  enum class Unit { era, year, month, day, hour, minute, second, nanosecond, weekday };

  explicit Calendar(TimeZone zone = TimeZone::local());
  static Calendar gregorian(TimeZone zone = TimeZone::local()) { return Calendar(std::move(zone)); }
  // The user's calendar: Gregorian in the default zone at the time of the call.
  static Calendar current() { return Calendar(); }

  const TimeZone& timeZone() const { return zone_; }

  DateComponents components(base::Date date) const;
  long component(Unit unit, base::Date date) const;
  // Unset fields take their first value (year 1, January, day 1, 00:00:00).
  // Fields out of range roll over (day 32 of January is 1 February).
  std::optional<base::Date> dateFromComponents(const DateComponents& components) const;

  // Adds each set field, the largest first. Days, months and years keep the
  // wall-clock time across daylight-saving changes; hours and smaller add
  // elapsed time. A month end is clamped (31 January + 1 month = 28/29 February).
  base::Date dateByAddingComponents(const DateComponents& components, base::Date date) const;
  base::Date dateByAdding(Unit unit, long value, base::Date date) const;
  base::Date dateByAddingDays(long days, base::Date date) const { return dateByAdding(Unit::day, days, date); }
  base::Date dateByAddingHours(long hours, base::Date date) const { return dateByAdding(Unit::hour, hours, date); }
  base::Date dateByAddingMinutes(long minutes, base::Date date) const { return dateByAdding(Unit::minute, minutes, date); }
  base::Date dateByAddingMonths(long months, base::Date date) const { return dateByAdding(Unit::month, months, date); }

  base::Date startOfDay(base::Date date) const;
  bool isDate(base::Date a, base::Date inSameDayAs) const;
  // Judged against base::Clock's current time.
  bool isDateInToday(base::Date date) const;
  bool isDateInYesterday(base::Date date) const;
  bool isDateInTomorrow(base::Date date) const;

  // The whole year, month, day, hour, minute or second holding `date`.
  std::optional<DateInterval> rangeOfUnit(Unit unit, base::Date date) const;
  // Whole units from one date to another (negative when `to` is earlier).
  long difference(Unit unit, base::Date from, base::Date to) const;

 private:
  struct Impl;
  TimeZone zone_;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace platform::foundation
