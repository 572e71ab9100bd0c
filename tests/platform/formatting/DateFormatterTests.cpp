/*
 * Checks how a date formatter writes and reads dates: by explicit patterns, by patterns derived
 * from a template, and by date styles. Three tables drive the parameterised tests, and each row
 * gets a new formatter, so no setting carries over from one row to the next. The fixture pins the
 * default zone and the current locale, which a new formatter takes until a test sets its own. The
 * last test shares one formatter between threads and compares each date with what comes back from
 * writing and reading it.
 */
#include <thread>
#include <vector>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/formatting/FormattingFixture.h"

using platform::base::Date;
using namespace platform::foundation;

namespace {

// 2017-07-14 02:40:00 UTC, a Friday; Ljubljana is at +0200 then.
constexpr double kJuly = 1500000000.0;
// 2021-03-05 12:00:00 UTC; Ljubljana at +0100, New York at -0500.
constexpr double kMarch = 1614945600.0;

// One row of the writing table: the moment, in seconds since 1970, and the text it must give with
// this pattern, zone and locale.
struct FormatCase {
  const char* pattern;
  const char* zone;
  const char* locale;
  double time;
  const char* expected;
};

class DateFormatterFormat : public FormattingTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DateFormatterFormat, WritesPatternInZoneAndLocale) {
  const FormatCase& c = GetParam();
  DateFormatter f;
  f.setTimeZone(*TimeZone::named(c.zone));
  f.setLocale(Locale(c.locale));
  f.setDateFormat(c.pattern);
  // The row's pattern and zone go into the message, since the generated test names carry only an
  // index.
  EXPECT_EQ(f.stringFromDate(at(c.time)), c.expected) << c.pattern << " in " << c.zone;
}

// Fractions are cut, not rounded: .98765 with three digits gives 987. In the last two rows the
// locale changes the names, while the order and the dots stay as the pattern has them.
INSTANTIATE_TEST_SUITE_P(
    Table, DateFormatterFormat,
    ::testing::Values(
        // Four fraction digits come from the date, not from milliseconds.
        FormatCase{"HH:mm:ss:SSSS", "UTC", "en_US", kJuly + 0.12345, "02:40:00:1234"},
        FormatCase{"ss.SSSSSS", "UTC", "en_US", kJuly + 0.5, "00.500000"},
        FormatCase{"ss.SSS", "UTC", "en_US", kJuly + 0.98765, "00.987"},
        // 23:59 in Ljubljana is 21:59 UTC; the calendar day differs shortly after local midnight.
        FormatCase{"HH:mm", "Europe/Ljubljana", "en_US", 1500069540.0, "23:59"},
        FormatCase{"HH:mm", "UTC", "en_US", 1500069540.0, "21:59"},
        FormatCase{"yyyy-MM-dd", "Europe/Ljubljana", "en_US", 1499985000.0, "2017-07-14"},
        FormatCase{"yyyy-MM-dd", "UTC", "en_US", 1499985000.0, "2017-07-13"},
        FormatCase{"Z", "Europe/Ljubljana", "en_US", kMarch, "+0100"},
        FormatCase{"Z", "America/New_York", "en_US", kMarch, "-0500"},
        FormatCase{"Z", "UTC", "en_US", kMarch, "+0000"},
        FormatCase{"yyyy-MM-dd'T'HH:mm:ssZ", "Europe/Ljubljana", "en_US", kJuly, "2017-07-14T04:40:00+0200"},
        FormatCase{"dd.MM.yyyy", "UTC", "en_US", kJuly, "14.07.2017"},
        FormatCase{"EEE d. MMM", "UTC", "en_US", kJuly, "Fri 14. Jul"},
        FormatCase{"EEE d. MMM", "UTC", "de_DE", kJuly, "Fr. 14. Juli"}));

struct TemplateCase {
  // Names the wanted fields only; order and punctuation come from the locale, so ddMMM becomes
  // "MMM dd" in en_US and "dd. MMM" in de_DE.
  const char* templ;
  const char* locale;
  const char* expected;
};

class DateFormatterTemplate : public FormattingTest, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(DateFormatterTemplate, PicksTheLocalesPattern) {
  const TemplateCase& c = GetParam();
  DateFormatter f;
  f.setLocale(Locale(c.locale));
  f.setLocalizedDateFormatFromTemplate(c.templ);
  EXPECT_EQ(f.dateFormat(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DateFormatterTemplate,
                         ::testing::Values(TemplateCase{"HH:mm", "en_US", "HH:mm"},
                                           TemplateCase{"HH:mm", "de_DE", "HH:mm"},
                                           TemplateCase{"hh:mm", "en_US", "h:mm\u202fa"},
                                           TemplateCase{"ddMMM", "en_US", "MMM dd"},
                                           TemplateCase{"ddMMM", "de_DE", "dd. MMM"},
                                           TemplateCase{"yMMMMd", "en_US", "MMMM d, y"},
                                           TemplateCase{"yMMMMd", "sl_SI", "d. MMMM y"},
                                           TemplateCase{"d MMMM yyyy", "de_DE", "d. MMMM yyyy"}));

struct ParseCase {
  const char* pattern;
  const char* text;
  // Empty when the text must be refused.
  std::optional<double> expected;
};

class DateFormatterParse : public FormattingTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(DateFormatterParse, ReadsOnlyTextMatchingThePattern) {
  const ParseCase& c = GetParam();
  DateFormatter f;
  f.setTimeZone(TimeZone::utc());
  f.setDateFormat(c.pattern);
  auto date = f.dateFromString(c.text);
  // Must be an ASSERT: it stops the test when only one side has a value, so the expected value
  // below is read only when there is one.
  ASSERT_EQ(date.has_value(), c.expected.has_value()) << "'" << c.text << "'";
  if (date) {
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *c.expected);
  }
}

// An offset in the text wins over the formatter's zone: 10:00 at +0100 is 09:00 UTC, 32400 seconds
// after the midnight of the first row. Without a date the day is 1 January 1970, so 02:40 gives
// 9600. The fourth fraction digit is accepted, but only milliseconds are kept, hence .123.
INSTANTIATE_TEST_SUITE_P(
    Table, DateFormatterParse,
    ::testing::Values(ParseCase{"yyyy-MM-dd", "2021-03-05", 1614902400.0},
                      ParseCase{"yyyy-MM-dd'T'HH:mm:ssZ", "2021-03-05T10:00:00+0100", 1614934800.0},
                      ParseCase{"HH:mm:ss:SSSS", "02:40:00:1234", 9600.123},
                      ParseCase{"yyyy-MM-dd", "2021-03-05T10:00", std::nullopt},  // text left over
                      ParseCase{"yyyy-MM-dd", "05.03.2021", std::nullopt},
                      ParseCase{"yyyy-MM-dd", "2021-13-05", std::nullopt},  // no month 13
                      ParseCase{"yyyy-MM-dd", "", std::nullopt},
                      ParseCase{"", "2021-03-05", std::nullopt}));

TEST_F(FormattingTest, DateStylesFollowTheLocaleAndGiveWayToAPattern) {
  DateFormatter f;
  f.setTimeZone(TimeZone::utc());
  EXPECT_EQ(f.stringFromDate(at(kJuly)), "");  // nothing set: nothing written
  f.setDateStyle(DateFormatter::Style::mediumStyle);
  EXPECT_EQ(f.stringFromDate(at(kJuly)), "Jul 14, 2017");
  f.setLocale(Locale("de_DE"));
  // The style stays set and is worked out again for the new locale; there is no need to set it a
  // second time.
  EXPECT_EQ(f.stringFromDate(at(kJuly)), "14.07.2017");
  f.setDateFormat("yyyy");
  // Setting a pattern clears the style, so the two never compete for the output.
  EXPECT_EQ(f.dateStyle(), DateFormatter::Style::none);
  EXPECT_EQ(f.stringFromDate(at(kJuly)), "2017");
}

TEST_F(FormattingTest, NewFormatterTakesTheDefaultZoneAndCurrentLocale) {
  DateFormatter f;
  EXPECT_EQ(f.timeZone().name(), "Europe/Ljubljana");
  EXPECT_EQ(f.locale().identifier(), "en_US");
}

// The app shares one formatter between threads; each call must see a whole
// configuration and leave the formatter intact for the others.
TEST_F(FormattingTest, OneFormatterServesSeveralThreads) {
  DateFormatter f;
  f.setTimeZone(TimeZone::utc());
  f.setDateFormat("yyyy-MM-dd HH:mm:ss:SSSS");
  std::vector<std::thread> threads;
  // One slot per thread, each written by its own thread only, so no lock is needed; the slots are
  // read after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread stays on a day of its own, since i adds at most 199 seconds. A result mixed
        // up with another thread's call would therefore show as a wrong date.
        Date d = at(kJuly + t * 86400 + i);
        auto back = f.dateFromString(f.stringFromDate(d));
        if (!back || back->timeIntervalSince1970() != d.timeIntervalSince1970()) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
