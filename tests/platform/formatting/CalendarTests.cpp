/*
 * Checks the conversion between moments and calendar fields in a zone, and the day, hour and month
 * arithmetic built on it, above all around the switches to and from summer time. Expected moments
 * are written as seconds since 1970 and turned into dates by at, so they do not depend on the
 * calendar being tested. The fixture pins the default zone, which matters where a test asks for
 * the current calendar or the local zone; elsewhere the zone is named. The test that replaces the
 * global clock has to put it back itself.
 */
#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/formatting/FormattingFixture.h"

using platform::base::Date;
using namespace platform::foundation;

namespace {

Calendar ljubljana() { return Calendar(*TimeZone::named("Europe/Ljubljana")); }

TEST_F(FormattingTest, ComponentsOfADateInAZone) {
  Date d = at(1500000000.12345);  // 2017-07-14 02:40:00 UTC, a Friday
  DateComponents utc = Calendar(TimeZone::utc()).components(d);
  EXPECT_EQ(utc.year, 2017);
  EXPECT_EQ(utc.month, 7);
  EXPECT_EQ(utc.day, 14);
  EXPECT_EQ(utc.hour, 2);
  EXPECT_EQ(utc.minute, 40);
  EXPECT_EQ(utc.second, 0);
  // Weekdays count from Sunday as 1, which makes Friday 6.
  EXPECT_EQ(utc.weekday, 6);
  // A double of this size moves in steps of about 240 nanoseconds, so the fraction can only be
  // compared within a margin.
  EXPECT_NEAR(static_cast<double>(*utc.nanosecond), 123450000.0, 1000.0);
  EXPECT_EQ(ljubljana().component(Calendar::Unit::hour, d), 4);

  // A date from its own components comes back to the same moment.
  EXPECT_EQ(ljubljana().dateFromComponents(ljubljana().components(d)), d);
}

TEST_F(FormattingTest, DateFromComponentsRollsOverAndDefaults) {
  Calendar utc(TimeZone::utc());
  DateComponents c;
  c.year = 2021;
  c.month = 1;
  c.day = 32;
  c.hour = 23;
  c.minute = 59;
  c.second = 59;
  // 32 January is taken as the day after the 31st, so the result lands on 1 February with the time
  // of day unchanged.
  EXPECT_EQ(utc.dateFromComponents(c), at(1612223999.0));  // 2021-02-01 23:59:59
  DateComponents onlyYear;
  onlyYear.year = 2021;
  EXPECT_EQ(utc.dateFromComponents(onlyYear), at(1609459200.0));  // 1 January, midnight
}

// Spring forward in Ljubljana on 2021-03-28 (02:00 → 03:00), back on 2021-10-31.
struct DayCase {
  double time;
  double startOfDay;
  // Real length of the local day: 23 when an hour is skipped, 25 when one is repeated.
  double hours;
};

class CalendarDstDay : public FormattingTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(CalendarDstDay, StartOfDayAndDayLength) {
  const DayCase& c = GetParam();
  Calendar cal = ljubljana();
  EXPECT_EQ(cal.startOfDay(at(c.time)), at(c.startOfDay));
  auto day = cal.rangeOfUnit(Calendar::Unit::day, at(c.time));
  ASSERT_TRUE(day);
  EXPECT_EQ(day->start, at(c.startOfDay));
  EXPECT_EQ(day->duration, c.hours * 3600);
}

// Noon on 28 March is 39600 seconds after midnight, 11 hours, because one was skipped; on 31
// October it is 46800 seconds, 13 hours. Subtracting 12 hours from noon would therefore miss the
// start of both days.
INSTANTIATE_TEST_SUITE_P(Table, CalendarDstDay,
                         ::testing::Values(DayCase{1616842800.0, 1616799600.0, 24},    // 27 March, noon
                                           DayCase{1616925600.0, 1616886000.0, 23},    // 28 March, noon
                                           DayCase{1616886000.0, 1616886000.0, 23},    // its very first second
                                           DayCase{1635678000.0, 1635631200.0, 25}));  // 31 October, noon

TEST_F(FormattingTest, AddingDaysKeepsWallClockAddingHoursDoesNot) {
  Calendar cal = ljubljana();
  Date noonBefore = at(1616842800.0);  // 2021-03-27 12:00 local
  EXPECT_EQ(cal.dateByAddingDays(1, noonBefore), at(1616925600.0));  // 28 March 12:00, 23 h later
  EXPECT_EQ(cal.dateByAddingHours(24, noonBefore), at(1616929200.0));  // 28 March 13:00
  // Going back over the switch takes off 82800 seconds rather than 86400, so the step of one day
  // is undone exactly.
  EXPECT_EQ(cal.dateByAddingDays(-1, at(1616925600.0)), noonBefore);
  // A month on from 31 January ends at the end of February.
  Calendar utc(TimeZone::utc());
  // February 2021 has no 31st, so the day is cut to the 28th instead of running over into March.
  EXPECT_EQ(utc.dateByAddingMonths(1, at(1612051200.0)), at(1614470400.0));
  // Fractions of a second survive.
  EXPECT_EQ(utc.dateByAddingDays(1, at(1500000000.25)), at(1500086400.25));
  // Counts whole days only: the 5 seconds beyond the third day are dropped.
  EXPECT_EQ(utc.difference(Calendar::Unit::day, at(1500000000.0), at(1500000000.0 + 3 * 86400 + 5)), 3);
}

TEST_F(FormattingTest, SameDayDependsOnTheZone) {
  Date late = at(1499985000.0);   // 2017-07-13 22:30 UTC, 00:30 on the 14th in Ljubljana
  Date earlier = at(1499981400.0);  // 21:30 UTC, 23:30 on the 13th in Ljubljana
  EXPECT_TRUE(Calendar(TimeZone::utc()).isDate(late, earlier));
  EXPECT_FALSE(ljubljana().isDate(late, earlier));
}

TEST_F(FormattingTest, TodayYesterdayTomorrowFollowTheClock) {
  // It is still 13 July in UTC at this moment, so the checks below hold only if the day is judged
  // in the local zone.
  auto clock = std::make_shared<platform::base::ManualClock>(at(1499985000.0));  // 00:30 local on 14 July
  platform::base::Clock::setCurrent(clock);
  Calendar cal = Calendar::current();  // the pinned Ljubljana zone
  EXPECT_TRUE(cal.isDateInToday(at(1500069540.0)));       // 23:59 local, 14 July
  EXPECT_TRUE(cal.isDateInYesterday(at(1499981400.0)));   // 23:30 local, 13 July
  EXPECT_TRUE(cal.isDateInTomorrow(at(1500069600.0)));    // 00:00 local, 15 July
  clock->advance(86400);
  // The calendar was made before the clock moved, so it has to ask the clock on each call rather
  // than remember today.
  EXPECT_FALSE(cal.isDateInToday(at(1500069540.0)));
  // The fixture resets the zone and the locale but not the clock; left in place, it would set the
  // time for later tests.
  platform::base::Clock::setCurrent(nullptr);
}

TEST_F(FormattingTest, TimeZoneOffsetsAndNames) {
  auto lj = *TimeZone::named("Europe/Ljubljana");
  // The offset belongs to a moment, not to the zone alone: one hour in March 2021, two in July
  // 2017.
  EXPECT_EQ(lj.secondsFromGMT(at(1614945600.0)), 3600);
  EXPECT_EQ(lj.secondsFromGMT(at(1500000000.0)), 7200);
  EXPECT_TRUE(lj.isDaylightSavingTime(at(1500000000.0)));
  EXPECT_EQ(TimeZone::gmt().name(), "GMT");
  EXPECT_EQ(TimeZone::gmt().secondsFromGMT(at(0)), TimeZone::utc().secondsFromGMT(at(0)));
  // The name is built from the offset: -18000 seconds are five hours behind.
  EXPECT_EQ(TimeZone::forSecondsFromGMT(-18000).name(), "GMT-0500");
  EXPECT_EQ(TimeZone::forSecondsFromGMT(-18000).secondsFromGMT(at(0)), -18000);
  EXPECT_EQ(TimeZone::local(), lj);
  EXPECT_FALSE(TimeZone::named("Nowhere/Atlantis"));
}

}  // namespace
