/*
 * Does Gregorian date arithmetic in a fixed time zone on top of ICU. Each ICU-based operation
 * clones the shared prototype, sets a time or fields on the clone and reads the answer back, so no
 * call changes state another can see. Dates are seconds since 1970 and ICU times are milliseconds,
 * so values are scaled on the way in and out, and nanoseconds are handled outside ICU. Months
 * count from 1 at this interface but from 0 in ICU.
 */
#include "platform/foundation/Calendar.h"

#include <cmath>
#include <memory>

#include <unicode/gregocal.h>

#include "platform/base/Clock.h"
#include "platform/foundation/ICUSupport.h"

namespace platform::foundation {

using base::Date;

// An ICU calendar is stateful; each operation works on its own clone of this
// untouched prototype.
struct Calendar::Impl {
  std::unique_ptr<const icu::Calendar> prototype;

  // The clone belongs to the caller, who may freely change it.
  std::unique_ptr<icu::Calendar> at(Date date) const {
    std::unique_ptr<icu::Calendar> c(prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    c->setTime(date.timeIntervalSince1970() * 1000.0, status);
    return c;
  }
};

namespace {

// Nanoseconds have no ICU field, so callers must deal with that unit before dereferencing the
// result.
std::optional<UCalendarDateFields> field(Calendar::Unit unit) {
  switch (unit) {
    case Calendar::Unit::era: return UCAL_ERA;
    case Calendar::Unit::year: return UCAL_YEAR;
    case Calendar::Unit::month: return UCAL_MONTH;
    case Calendar::Unit::day: return UCAL_DATE;
    case Calendar::Unit::hour: return UCAL_HOUR_OF_DAY;
    case Calendar::Unit::minute: return UCAL_MINUTE;
    case Calendar::Unit::second: return UCAL_SECOND;
    case Calendar::Unit::weekday: return UCAL_DAY_OF_WEEK;
    case Calendar::Unit::nanosecond: return std::nullopt;
  }
  return std::nullopt;
}

long nanosecondOf(Date date) {
  double t = date.timeIntervalSince1970();
  // Taking the floor keeps the fraction positive before 1970: -0.25 has floor -1 and gives
  // 750000000. A fraction that rounds up to a full second is held at 999999999, because the second
  // field would not advance with it.
  long ns = std::lround((t - std::floor(t)) * 1e9);
  return ns > 999999999 ? 999999999 : ns;
}

Date fromUDate(UDate ms, long nanoseconds = 0) {
  return Date::fromTimeIntervalSince1970(ms / 1000.0 + static_cast<double>(nanoseconds) / 1e9);
}

}  // namespace

Calendar::Calendar(TimeZone zone) : zone_(std::move(zone)) {
  UErrorCode status = U_ZERO_ERROR;
  // Uses zone_, since the zone parameter has already been moved from. The root locale is enough
  // because the fields used here do not vary by locale.
  auto cal = std::make_unique<icu::GregorianCalendar>(detail::ICUAccess::zone(zone_), icu::Locale::getRoot(), status);
  // Lenient mode is what makes out-of-range fields roll over in dateFromComponents().
  cal->setLenient(true);
  auto impl = std::make_shared<Impl>();
  impl->prototype = std::move(cal);
  impl_ = std::move(impl);
}

DateComponents Calendar::components(Date date) const {
  auto c = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  DateComponents out;
  out.era = c->get(UCAL_ERA, status);
  out.year = c->get(UCAL_YEAR, status);
  out.month = c->get(UCAL_MONTH, status) + 1;
  out.day = c->get(UCAL_DATE, status);
  out.hour = c->get(UCAL_HOUR_OF_DAY, status);
  out.minute = c->get(UCAL_MINUTE, status);
  out.second = c->get(UCAL_SECOND, status);
  out.weekday = c->get(UCAL_DAY_OF_WEEK, status);
  out.nanosecond = nanosecondOf(date);
  return out;
}

long Calendar::component(Unit unit, Date date) const {
  if (unit == Unit::nanosecond) return nanosecondOf(date);
  auto c = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  long value = c->get(*field(unit), status);
  return unit == Unit::month ? value + 1 : value;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& comps) const {
  std::unique_ptr<icu::Calendar> c(impl_->prototype->clone());
  // Drops the time the clone carries, so that unset fields cannot inherit parts of it. The weekday
  // component is not used.
  c->clear();
  c->set(UCAL_ERA, static_cast<int32_t>(comps.era.value_or(1)));
  c->set(UCAL_YEAR, static_cast<int32_t>(comps.year.value_or(1)));
  // Month 14 of 2024 becomes index 13, which rolls over to February 2025.
  c->set(UCAL_MONTH, static_cast<int32_t>(comps.month.value_or(1) - 1));
  c->set(UCAL_DATE, static_cast<int32_t>(comps.day.value_or(1)));
  c->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(comps.hour.value_or(0)));
  c->set(UCAL_MINUTE, static_cast<int32_t>(comps.minute.value_or(0)));
  c->set(UCAL_SECOND, static_cast<int32_t>(comps.second.value_or(0)));
  c->set(UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  UDate ms = c->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // Nanoseconds are added to the finished moment, so 1500000000 moves it on by 1.5 seconds.
  return fromUDate(ms, comps.nanosecond.value_or(0));
}

Date Calendar::dateByAddingComponents(const DateComponents& comps, Date date) const {
  auto c = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once status holds a failure, so a single check after the last step covers
  // them all.
  auto add = [&](const std::optional<long>& v, UCalendarDateFields f) {
    if (v && *v) c->add(f, static_cast<int32_t>(*v), status);
  };
  // The order matters because month ends are clamped. 30 January 2023 plus one month and one day
  // goes to 28 February, then 1 March; adding the day first would end on 28 February.
  add(comps.era, UCAL_ERA);
  add(comps.year, UCAL_YEAR);
  add(comps.month, UCAL_MONTH);
  add(comps.day, UCAL_DATE);
  add(comps.hour, UCAL_HOUR_OF_DAY);
  add(comps.minute, UCAL_MINUTE);
  add(comps.second, UCAL_SECOND);
  UDate ms = c->getTime(status);
  if (U_FAILURE(status)) return date;
  // Keep the sub-millisecond part the ICU calendar cannot hold.
  double t = date.timeIntervalSince1970();
  double subMs = t * 1000.0 - std::floor(t * 1000.0);
  return Date::fromTimeIntervalSince1970((ms + subMs) / 1000.0 +
                                         static_cast<double>(comps.nanosecond.value_or(0)) / 1e9);
}

Date Calendar::dateByAdding(Unit unit, long value, Date date) const {
  DateComponents comps;
  switch (unit) {
    case Unit::era: comps.era = value; break;
    case Unit::year: comps.year = value; break;
    case Unit::month: comps.month = value; break;
    // Moving on by one weekday is the same as moving on by one day.
    case Unit::day: case Unit::weekday: comps.day = value; break;
    case Unit::hour: comps.hour = value; break;
    case Unit::minute: comps.minute = value; break;
    case Unit::second: comps.second = value; break;
    case Unit::nanosecond: comps.nanosecond = value; break;
  }
  return dateByAddingComponents(comps, date);
}

Date Calendar::startOfDay(Date date) const { return rangeOfUnit(Unit::day, date)->start; }

// Compares calendar fields in this calendar's zone, not elapsed time: 23:59 and 00:01 two minutes
// later are different days. The era is included because 1 BC and AD 1 share the year number 1.
bool Calendar::isDate(Date a, Date inSameDayAs) const {
  auto ca = impl_->at(a), cb = impl_->at(inSameDayAs);
  UErrorCode status = U_ZERO_ERROR;
  for (auto f : {UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_DATE}) {
    if (ca->get(f, status) != cb->get(f, status)) return false;
  }
  return true;
}

bool Calendar::isDateInToday(Date date) const { return isDate(date, base::Clock::currentDate()); }

bool Calendar::isDateInYesterday(Date date) const {
  // Steps by a calendar day, not 24 hours. At 23:30 on a 25-hour day, going back 24 hours would
  // land at 00:30 on the same date.
  return isDate(date, dateByAddingDays(-1, base::Clock::currentDate()));
}

bool Calendar::isDateInTomorrow(Date date) const {
  return isDate(date, dateByAddingDays(1, base::Clock::currentDate()));
}

std::optional<DateInterval> Calendar::rangeOfUnit(Unit unit, Date date) const {
  if (unit == Unit::weekday) unit = Unit::day;
  if (unit == Unit::nanosecond || unit == Unit::era) return std::nullopt;
  double ms = date.timeIntervalSince1970() * 1000.0;
  if (unit == Unit::hour || unit == Unit::minute || unit == Unit::second) {
    // Elapsed units: a plain step on the zone's wall clock at that moment.
    double step = unit == Unit::hour ? 3600000.0 : unit == Unit::minute ? 60000.0 : 1000.0;
    // The offset aligns the steps to local time. At 10:50 in a +5:30 zone (05:20 GMT) the hour
    // starts at 10:00 local, 04:30 GMT; flooring without the offset would give 05:00 GMT, which is
    // 10:30 local.
    double offset = zone_.secondsFromGMT(date) * 1000.0;
    double start = std::floor((ms + offset) / step) * step - offset;
    return DateInterval{fromUDate(start), step / 1000.0};
  }
  auto c = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  // Read before clear() below wipes the fields; only those that identify the unit are put back,
  // which leaves the time at midnight.
  int32_t era = c->get(UCAL_ERA, status), year = c->get(UCAL_YEAR, status);
  int32_t month = c->get(UCAL_MONTH, status), day = c->get(UCAL_DATE, status);
  if (unit == Unit::year) month = UCAL_JANUARY;
  if (unit != Unit::day) day = 1;
  c->clear();
  c->set(UCAL_ERA, era);
  c->set(UCAL_YEAR, year);
  c->set(UCAL_MONTH, month);
  c->set(UCAL_DATE, day);
  // A midnight skipped by a daylight-saving change resolves to the moment
  // after the change, which is the first moment of that day.
  UDate start = c->getTime(status);
  // The length is measured between two calendar moments, not assumed: a day whose clocks jump from
  // 02:00 to 03:00 lasts 82800 seconds, and February has its own length.
  c->add(*field(unit), 1, status);
  UDate end = c->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return DateInterval{fromUDate(start), (end - start) / 1000.0};
}

long Calendar::difference(Unit unit, Date from, Date to) const {
  if (unit == Unit::nanosecond) return std::lround((to.timeIntervalSince1970() - from.timeIntervalSince1970()) * 1e9);
  auto f = field(unit);
  if (unit == Unit::weekday) f = UCAL_DATE;
  auto c = impl_->at(from);
  UErrorCode status = U_ZERO_ERROR;
  // Counts completed units only: 1 January 12:00 to 3 January 11:00 is 1 day. The call moves the
  // calendar towards the target as it counts, which is harmless on a private clone. A failure
  // reads as 0.
  long n = c->fieldDifference(to.timeIntervalSince1970() * 1000.0, *f, status);
  return U_SUCCESS(status) ? n : 0;
}

}  // namespace platform::foundation
