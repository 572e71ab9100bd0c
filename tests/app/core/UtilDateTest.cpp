#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/NSDateMidnight.h"
#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

using lumidor::Util;
namespace base = platform::base;
namespace fn = platform::foundation;
using base::Date;
using RoundingMode = fn::NumberFormatter::RoundingMode;

namespace {

// 14 July 2017, 02:40:00 UTC: 04:40 in Ljubljana.
constexpr double kMoment = 1500000000;

Date at(double seconds) { return Date::fromTimeIntervalSince1970(seconds); }

// Pins the device's zone and locale and the clock, and fixes the app's
// language (the localisation manager reads it once, at its creation).
class UtilDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fn::TimeZone::setDefault(*fn::TimeZone::named("Europe/Ljubljana"));
    fn::Locale::setCurrent(fn::Locale("en_US"));
    clock_ = std::make_shared<base::ManualClock>(at(kMoment));
    base::Clock::setCurrent(clock_);
  }
  void TearDown() override {
    base::Clock::setCurrent(nullptr);
    fn::TimeZone::setDefault(std::nullopt);
    fn::Locale::setCurrent(std::nullopt);
  }
  static void useLanguage(const std::string& label) {
    lumidor::KLConfigurationManager::sharedInstance().parseAndUpdateConfigData({{"local.USER_LANGUAGE", label}}, true);
    ASSERT_EQ(lumidor::KLLocalizationManager::sharedInstance().currentLanguage()->isoLabel(), label);
  }

  std::shared_ptr<base::ManualClock> clock_;
};

// --- Localised texts, per app language and device locale --------------------

struct LocalisedCase {
  const char* name;
  const char* language;  // the app's current language
  const char* locale;    // the device's locale
  const char* time;
  const char* shortDate;
  const char* longDate;
  const char* millisecondsDate;
  const char* hoursMinutes;  // of "7:05"
  const char* number;        // of 12345
  friend void PrintTo(const LocalisedCase& c, std::ostream* os) { *os << c.name; }
};

class UtilLocalisedTest : public UtilDateTest, public ::testing::WithParamInterface<LocalisedCase> {};

TEST_P(UtilLocalisedTest, PatternsComeFromTheAppLanguage) {
  const LocalisedCase& c = GetParam();
  fn::Locale::setCurrent(fn::Locale(c.locale));
  Util::resetForTesting();  // as launched on a device set to it, whatever a test before formatted
  useLanguage(c.language);
  auto& util = Util::sharedUtil();
  EXPECT_EQ(util.localizedTime(at(kMoment)), c.time);
  EXPECT_EQ(util.localizedShortDate(at(kMoment)), c.shortDate);
  EXPECT_EQ(util.localizedDate(at(kMoment)), c.longDate);
  EXPECT_EQ(util.localizedDateFromMilliseconds(1500000000000), c.millisecondsDate);
  EXPECT_EQ(util.localizedHoursMinutes("7:05"), c.hoursMinutes);
  EXPECT_EQ(util.localizedNumber(12345), c.number);
}

INSTANTIATE_TEST_SUITE_P(Util, UtilLocalisedTest,
                         ::testing::Values(LocalisedCase{"English", "en", "en_US", "04:40", "Jul 14", "July 14, 2017",
                                                         "July 14, 2017", "07:05", "12345"},
                                           LocalisedCase{"Slovenian", "sl", "sl_SI", "04:40", "14. jul.",
                                                         "14. julij 2017", "14. julij 2017", "07:05", "12345"},
                                           // The pattern follows the app's language, the month names the
                                           // device's locale, as the shared formatter is made with it.
                                           LocalisedCase{"SlovenianOnAnEnglishDevice", "sl", "en_US", "04:40",
                                                         "14. Jul", "14. July 2017", "14. July 2017", "07:05", "12345"},
                                           LocalisedCase{"Persian", "fa", "en_US", "4:40", "14 Jul", "14 July 2017",
                                                         "14 July 2017", "7:05", "۱۲۳۴۵"}),
                         [](const ::testing::TestParamInfo<LocalisedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(UtilDateTest, HoursAndMinutesGoOnTodayInTheDevicesZone) {
  useLanguage("en");
  auto& util = Util::sharedUtil();
  EXPECT_EQ(util.localizedHoursMinutes("20:30"), "20:30");
  EXPECT_EQ(util.localizedHoursMinutes("0:0"), "00:00");
  EXPECT_EQ(util.localizedHoursMinutes(""), "");
  EXPECT_EQ(util.localizedHoursMinutes("2030"), "2030");  // not hours and minutes: left as it is
  // The device moves to another zone while the app runs.
  fn::TimeZone::setDefault(*fn::TimeZone::named("America/Los_Angeles"));
  EXPECT_EQ(util.localizedHoursMinutes("20:30"), "20:30");
}

// --- Explicit patterns and zones ------------------------------------------

TEST_F(UtilDateTest, ExplicitPatternsFormatInTheZoneAskedFor) {
  auto& util = Util::sharedUtil();
  fn::Locale::setCurrent(fn::Locale("sl_SI"));  // the shared formatter keeps the locale it was made with
  EXPECT_EQ(util.stringFromDate(at(kMoment), true, "yyyy-MM-dd HH:mm"), "2017-07-14 02:40");
  EXPECT_EQ(util.stringFromDate(at(kMoment), false, "yyyy-MM-dd HH:mm"), "2017-07-14 04:40");
  EXPECT_EQ(util.stringFromDate(at(kMoment + 0.1234), true, "HH:mm:ss:SSSS"), "02:40:00:1234");
  EXPECT_EQ(util.latinStringFromDate(at(kMoment), false, "d MMMM yyyy"), "14 July 2017");
  EXPECT_EQ(util.latinStringFromDate(at(kMoment), true, "EEE HH:mm"), "Fri 02:40");
}

// The English formatter a thread keeps for a pattern follows the device's
// zone as it changes, and a UTC call between leaves it the device's.
TEST_F(UtilDateTest, EnglishDatesFollowTheDevicesZoneAsItChanges) {
  auto& util = Util::sharedUtil();
  fn::TimeZone::setDefault(*fn::TimeZone::named("Europe/Ljubljana"));
  EXPECT_EQ(util.latinStringFromDate(at(kMoment), false, "EEE HH:mm"), "Fri 04:40");
  EXPECT_EQ(util.latinStringFromDate(at(kMoment), true, "EEE HH:mm"), "Fri 02:40");
  fn::TimeZone::setDefault(*fn::TimeZone::named("America/Los_Angeles"));
  EXPECT_EQ(util.latinStringFromDate(at(kMoment), false, "EEE HH:mm"), "Thu 19:40");
}

// Asked again and again, one after the other, as guide requests ask: each
// answer is its own moment's, across a second's and a day's bounds and in
// patterns that print fractions of a second.
TEST_F(UtilDateTest, EnglishDatesAskedInTurnAreEachTheirMomentsOwn) {
  auto& util = Util::sharedUtil();
  const struct {
    double moment;
    const char* pattern;
    const char* text;
  } cases[] = {
      {kMoment, "HH:mm:ss", "04:40:00"},          {kMoment + 0.9, "HH:mm:ss", "04:40:00"},
      {kMoment + 1, "HH:mm:ss", "04:40:01"},      {kMoment + 0.25, "ss.SSS", "00.250"},
      {kMoment + 0.5, "ss.SSS", "00.500"},        {1500069599.5, "yyyy-MM-dd", "2017-07-14"},
      {1500069600, "yyyy-MM-dd", "2017-07-15"},   {1500069599.5, "yyyy-MM-dd", "2017-07-14"},
      {kMoment + 0.5, "A", "16800500"},           {kMoment + 0.75, "A", "16800750"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " at " + std::to_string(c.moment));
    EXPECT_EQ(util.latinStringFromDate(at(c.moment), false, c.pattern), c.text);
  }
}

TEST_F(UtilDateTest, DateFrom1970IsTheFirstDayInUTCWhereverTheDeviceIs) {
  fn::TimeZone::setDefault(*fn::TimeZone::named("America/Los_Angeles"));
  EXPECT_EQ(Util::sharedUtil().dateFrom1970(), "1970-01-01");
}

// Helpers that name no zone use the device's, whatever zone the logger or
// an earlier call last used.
TEST_F(UtilDateTest, HelpersWithoutAZoneUseTheDevicesZoneAfterAUTCCall) {
  useLanguage("en");
  auto& util = Util::sharedUtil();
  Date lateEvening = at(1500075000);  // 14 July 23:30 UTC, 15 July 01:30 in Ljubljana
  util.stringFromDate(lateEvening, true, "HH:mm");
  EXPECT_EQ(util.localizedDate(lateEvening), "July 15, 2017");
  util.dateFrom1970();
  EXPECT_EQ(util.localizedShortDate(lateEvening), "Jul 15");
  util.stringFromDate(lateEvening, true, "HH:mm");
  EXPECT_EQ(util.localizedDateFromMilliseconds(1500075000000), "July 15, 2017");
  util.stringFromDate(lateEvening, true, "HH:mm");
  EXPECT_EQ(util.dateFromString("2017-07-15", "yyyy-MM-dd"), at(1500069600));  // local midnight
}

TEST_F(UtilDateTest, ParsingAnswersNothingForTextThatDoesNotMatch) {
  auto& util = Util::sharedUtil();
  EXPECT_EQ(util.dateFromString("2017-07-14", "yyyy-MM-dd", true), at(1499990400));
  EXPECT_EQ(util.dateFromString("2017-07-14", "yyyy-MM-dd", false), at(1499983200));
  for (const char* text : {"14.7.2017", "2017-07-14x", "", "2017-13-01", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(util.dateFromString(text, "yyyy-MM-dd"));
    EXPECT_FALSE(util.dateFromString(text, "yyyy-MM-dd", true));
  }
}

// A birth date read and written back must not move, east or west of UTC.
TEST_F(UtilDateTest, BirthDatesReadAndWrittenInUTCNeverMove) {
  for (const char* zone :
       {"Pacific/Kiritimati", "Asia/Tokyo", "Europe/Ljubljana", "UTC", "America/Los_Angeles", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zone);
    fn::TimeZone::setDefault(*fn::TimeZone::named(zone));
    auto& util = Util::sharedUtil();
    std::string text = "1985-03-05";
    for (int save = 0; save < 3; ++save) {
      auto date = util.dateFromString(text, "yyyy-MM-dd", true);
      ASSERT_TRUE(date);
      text = util.stringFromDate(*date, true, "yyyy-MM-dd");
    }
    EXPECT_EQ(text, "1985-03-05");
    EXPECT_EQ(util.dateFromString(util.dateFrom1970(), "yyyy-MM-dd", true), at(0));
  }
}

TEST_F(UtilDateTest, DayStartsInUTCOrInTheDevicesZone) {
  Date lateEvening = at(1500075000);  // 14 July 23:30 UTC, 15 July 01:30 in Ljubljana
  EXPECT_EQ(Util::dateWithoutTimeFromDate(lateEvening, true), at(1499990400));     // 14 July 00:00 UTC
  EXPECT_EQ(Util::dateWithoutTimeFromDate(lateEvening, false), at(1500069600));    // 15 July 00:00 local
  EXPECT_EQ(Util::dateWithoutTimeFromDate(at(1499990400), true), at(1499990400));  // already a day start
}

TEST_F(UtilDateTest, MidnightIsTheLastSecondOfTheDayInGMT) {
  fn::TimeZone::setDefault(*fn::TimeZone::named("Asia/Tokyo"));  // must not matter
  const Date fifthOfMarchEnd = at(1488758399);                   // 5 March 2017 23:59:59 GMT
  for (double moment : {1488672000.0, 1488715200.0, 1488758399.0, 1488758399.999}) {
    SCOPED_TRACE(moment);
    EXPECT_EQ(lumidor::midnight(at(moment)), fifthOfMarchEnd);
  }
  EXPECT_EQ(lumidor::midnight(at(1488671999)), at(1488671999));  // 4 March 23:59:59 is its own day's end
}

// The day's end counted in seconds must be the one the GMT calendar names,
// on both sides of 1970, of the calendar reform and of a day's bounds.
TEST_F(UtilDateTest, MidnightAgreesWithTheGMTCalendar) {
  const fn::Calendar gmt(fn::TimeZone::forSecondsFromGMT(0));
  auto calendarEnd = [&gmt](Date date) {
    const fn::DateComponents day = gmt.components(date);
    fn::DateComponents end;
    end.year = day.year;
    end.month = day.month;
    end.day = day.day;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    return gmt.dateFromComponents(end);
  };
  for (double moment : {0.0, -0.5, -1.0, -86400.0, -86400.5, 86399.999, 1500000000.0, 4102444799.0, 4102444800.0,
                        -12219292800.0, -12219292801.0, -62135596800.0, 253402300799.0, 1e10 + 0.25}) {
    SCOPED_TRACE(moment);
    const auto expected = calendarEnd(at(moment));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(lumidor::midnight(at(moment)), *expected);
  }
}

TEST_F(UtilDateTest, ProgressIsTheShareOfTheDurationSinceTheStart) {
  Date now = clock_->now();
  EXPECT_DOUBLE_EQ(Util::progressForDate(now.dateByAddingTimeInterval(-1800), 3600), 0.5);
  EXPECT_DOUBLE_EQ(Util::progressForDate(now.dateByAddingTimeInterval(600), 3600), -600.0 / 3600);
  EXPECT_DOUBLE_EQ(Util::progressForDate(now.dateByAddingTimeInterval(-7200), 3600), 2.0);
  EXPECT_DOUBLE_EQ(Util::progressForDate(now.dateByAddingTimeInterval(-1800), 0), 0.0);
  EXPECT_EQ(Util::hourWithMinuteFormat(), "HH:mm");
}

TEST_F(UtilDateTest, TwelveHourLocalesAnswerYes) {
  const std::pair<const char*, bool> cases[] = {
      {"en_US", true}, {"en_AU", true}, {"ko_KR", true}, {"en_GB", false}, {"de_DE", false}, {"sl_SI", false},
  };
  for (const auto& [locale, twelveHour] : cases) {
    SCOPED_TRACE(locale);
    fn::Locale::setCurrent(fn::Locale(locale));
    EXPECT_EQ(Util::sharedUtil().is24hourFormat(), twelveHour);
  }
}

TEST_F(UtilDateTest, RoundingUsesTheDevicesDecimalStyle) {
  struct Case {
    const char* locale;
    double number;
    int places;
    RoundingMode mode;
    const char* text;
  };
  const Case cases[] = {
      {"en_US", 7.01, 2, RoundingMode::up, "7.01"},
      {"en_US", 7.011, 2, RoundingMode::up, "7.02"},
      {"en_US", 7.5, 0, RoundingMode::halfEven, "8"},
      {"en_US", 6.5, 0, RoundingMode::halfEven, "6"},
      {"en_US", 1234.5678, 2, RoundingMode::down, "1,234.56"},
      {"sl_SI", 8.25, 1, RoundingMode::halfUp, "8,3"},
      {"en_US", 8.0, 2, RoundingMode::up, "8"},
      {"en_US", -2.01, 1, RoundingMode::up, "-2.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.number));
    fn::Locale::setCurrent(fn::Locale(c.locale));
    EXPECT_EQ(Util::sharedUtil().round(c.number, c.places, c.mode), c.text);
  }
}

// The logger stamps lines in UTC from every thread while screens format
// local times: a set-and-format pair never mixes with another's.
TEST_F(UtilDateTest, ThreadsNeverSeeEachOthersZoneOrPattern) {
  useLanguage("en");
  auto& util = Util::sharedUtil();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i)
      if (util.stringFromDate(at(kMoment), true, "HH:mm:ss:SSSS") != "02:40:00:0000") ++wrong;
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i)
      if (util.localizedTime(at(kMoment)) != "04:40") ++wrong;
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i)
      if (util.dateFromString("2017-07-14", "yyyy-MM-dd", true) != at(1499990400)) ++wrong;
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i)
      if (util.localizedDate(at(kMoment)) != "July 14, 2017") ++wrong;
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
