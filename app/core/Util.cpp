/*
 * Formats and reads dates, times and numbers, and picks single values out of HTML and text
 * replies. Dates take one of two roads: the localised and general methods share two formatters,
 * set up afresh for each call under formatterMutex_, while the latin methods keep one formatter
 * per thread and pattern and need no lock. The localised number formatter is built on first use
 * and then shared by pointer. resetForTesting renews the shared formatters but leaves the
 * per-thread ones alone.
 */
#include "core/Util.h"

#include <map>
#include <memory>
#include <string>
#include <optional>

#include <cmath>

#include "core/KLLocalizationManager.h"
#include "platform/base/Clock.h"
#include "platform/base/Coerce.h"
#include "platform/base/Format.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/TimeZone.h"

namespace lumidor {

namespace fn = platform::foundation;
using platform::base::Date;

namespace {

const fn::TimeZone& utcZone() {
  static const fn::TimeZone zone = fn::TimeZone::utc();
  return zone;
}

// Asks the localisation manager on each call and keeps nothing, so the constructor must not use
// it.
fn::Locale currentLanguageLocale() {
  return fn::Locale(KLLocalizationManager::sharedInstance().currentLanguage()->isoLabel());
}

// Compiled once; a RegularExpression may be searched from several threads.
std::shared_ptr<fn::RegularExpression> expression(const char* pattern, unsigned options,
                                                  platform::base::ErrorPtr* error = nullptr) {
  return fn::RegularExpression::regularExpressionWithPattern(pattern, options, error);
}

const std::shared_ptr<fn::RegularExpression>& htmlTagExpression(platform::base::ErrorPtr* error) {
  static platform::base::ErrorPtr buildError;
  // Built once, together with its error: after a failed build each caller that passes an error
  // pointer gets the same stored error. buildError must be declared first, since this initialiser
  // fills it. The lazy .*? ends at the nearest ">", so "<b>Hi</b>" holds two matches, not one.
  static const std::shared_ptr<fn::RegularExpression> re =
      expression("<.*?>", fn::RegularExpression::caseInsensitive, &buildError);
  if (!re && error) *error = buildError;
  return re;
}

// The first capture of a look-behind expression, or nullopt.
std::optional<std::string> firstCapture(const fn::RegularExpression* re, const std::string& text) {
  if (!re) return std::nullopt;
  auto match = re->firstMatch(text);
  // Range 0 is the whole match, so a first capture needs at least two ranges; a group that took no
  // part is not found.
  if (!match || match->numberOfRanges() < 2 || !match->rangeAtIndex(1).found()) return std::nullopt;
  return match->group(1);
}

// Reads one character per turn: the lead byte gives the number of following bytes, each of which
// adds six bits. E2 82 AC starts with cp 2, becomes 0x82, then 0x20AC. Empty input is valid.
bool isValidUTF8(const std::vector<std::uint8_t>& bytes) {
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    std::uint8_t c = bytes[i];
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      // The bound is tested before the byte is read, so a character cut off at the end fails here.
      if (i + k >= n || (bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // kMinimum is indexed by the count of following bytes: C0 80 decodes to 0, which is below the
    // 0x80 that a two-byte form must reach.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

Util& Util::sharedUtil() {
  // Never deleted, so the reference stays valid until the process ends, even for code that runs
  // during static destruction.
  static Util* instance = new Util();
  return *instance;
}

void Util::resetForTesting() {
  Util& util = sharedUtil();
  // The date formatters are replaced under the lock that their users hold for the whole of their
  // work. The number lock is taken second; any new code that needs both must keep this order.
  std::lock_guard lock(util.formatterMutex_);
  util.dateFormatter_ = std::make_shared<fn::DateFormatter>();
  util.dateFormatter_->setLocale(fn::Locale::current());
  util.utcDateFormatter_ = std::make_shared<fn::DateFormatter>();
  std::lock_guard numberLock(util.numberFormatterMutex_);
  // The next localizedNumber call builds a new one in the language current by then. A call under
  // way keeps the old one through its own pointer.
  util.localizedNumberFormatter_ = nullptr;
}

// Must not reach the localisation manager: the logger makes this object
// while the manager may still be logging its own creation.
Util::Util()
    : dateFormatter_(std::make_shared<fn::DateFormatter>()), utcDateFormatter_(std::make_shared<fn::DateFormatter>()) {
  dateFormatter_->setLocale(fn::Locale::current());
}

std::string Util::p_localizedDateFormatWithComponents(const std::string& dateTemplate) {
  // The template names only the wanted fields; the locale picks order and separators, so "yMMMMd"
  // becomes "MMMM d, y" in US English.
  return fn::DateFormatter::dateFormatFromTemplate(dateTemplate, currentLanguageLocale());
}

std::string Util::formatShared(Date date, const std::string& pattern) {
  // Held from setting the formatter up to using it, or another thread could change zone or pattern
  // in between. Both are set every time because stringFromDate and dateFromString leave their own
  // behind.
  std::lock_guard lock(formatterMutex_);
  dateFormatter_->setTimeZone(fn::TimeZone::local());
  dateFormatter_->setDateFormat(pattern);
  return dateFormatter_->stringFromDate(date);
}

// Puts the hours and minutes on today's date in the device's zone and prints that moment in the
// app language's pattern. Text without a colon comes back unchanged.
std::string Util::localizedHoursMinutes(const std::string& hoursAndMinutes) {
  auto colon = hoursAndMinutes.find(':');
  if (colon == std::string::npos) return hoursAndMinutes;
  long hours = platform::base::coerce::intValue(std::string_view(hoursAndMinutes).substr(0, colon));
  long minutes = platform::base::coerce::intValue(std::string_view(hoursAndMinutes).substr(colon + 1));

  fn::Calendar calendar = fn::Calendar::current();
  fn::DateComponents today = calendar.components(platform::base::Clock::currentDate());
  fn::DateComponents components;
  components.year = today.year;
  components.month = today.month;
  components.day = today.day;
  components.hour = hours;
  components.minute = minutes;
  components.second = today.second;
  // Falls back to the present moment when the fields make no date.
  Date moment = calendar.dateFromComponents(components).value_or(platform::base::Clock::currentDate());

  // Fetched before locking, so the lock is not held while the localisation manager runs.
  std::string pattern = p_localizedDateFormatWithComponents("HH:mm");
  std::lock_guard lock(formatterMutex_);
  // The zone of the calendar above: the device's now, not at the formatter's making.
  utcDateFormatter_->setTimeZone(fn::TimeZone::local());
  utcDateFormatter_->setDateFormat(pattern);
  return utcDateFormatter_->stringFromDate(moment);
}

std::string Util::localizedTime(Date date) { return formatShared(date, p_localizedDateFormatWithComponents("HH:mm")); }

std::string Util::localizedShortDate(Date date) {
  return formatShared(date, p_localizedDateFormatWithComponents("ddMMM"));
}

std::string Util::localizedDate(Date date) { return formatShared(date, p_localizedDateFormatWithComponents("yMMMMd")); }

std::string Util::localizedDateFromMilliseconds(std::int64_t milliseconds) {
  // Divided as a double, so 1500 becomes 1.5 seconds and not 1.
  return formatShared(Date::fromTimeIntervalSince1970(static_cast<double>(milliseconds) / 1000.0),
                      p_localizedDateFormatWithComponents("d MMMM yyyy"));
}

std::string Util::dateFrom1970() {
  // Gives "1970-01-01". UTC matters: in a zone west of Greenwich the same moment falls on
  // 1969-12-31.
  return latinStringFromDate(Date::fromTimeIntervalSince1970(0), true, "yyyy-MM-dd");
}

// The format is used as it stands, not as a template. Names and digits follow the device's locale;
// latinStringFromDate is the one for fixed English text.
std::string Util::stringFromDate(Date date, bool utc, const std::string& format) {
  std::lock_guard lock(formatterMutex_);
  dateFormatter_->setTimeZone(utc ? utcZone() : fn::TimeZone::local());
  dateFormatter_->setDateFormat(format);
  return dateFormatter_->stringFromDate(date);
}

namespace {
// One "en" formatter per thread and format: building ICU's formatter cost
// more than formatting (every guide request names its day this way). A
// formatter set to the zone and format it has keeps what it built.
// It also keeps the text it last made: a guide request names its day and
// the zone's offset, and is named twice for each question, each time within
// the same second. A pattern without fractions of a second ('S', 'A') prints
// the same for every moment of one second in one zone.
struct LatinFormatter {
  std::unique_ptr<fn::DateFormatter> formatter;
  bool wholeSeconds = false;
  std::optional<double> lastSecond;  // of `lastText`, in `lastZone`
  std::optional<fn::TimeZone> lastZone;
  std::string lastText;
};

LatinFormatter& latinFormatter(const std::string& format) {
  // Per thread, so no lock is needed. Map nodes do not move, so a returned reference stays valid
  // when other formats are added; entries are not removed, so each new format adds a formatter for
  // the thread's lifetime.
  thread_local std::map<std::string, LatinFormatter> formatters;
  auto& kept = formatters[format];
  if (!kept.formatter) {
    kept.formatter = std::make_unique<fn::DateFormatter>();
    kept.formatter->setLocale(fn::Locale(std::string("en")));
    kept.formatter->setDateFormat(format);
    // Quotes are not looked at: a literal 'S' or 'A' merely gives up the reuse of the text.
    kept.wholeSeconds = format.find_first_of("SA") == std::string::npos;
  }
  return kept;
}
}  // namespace

std::string Util::latinStringFromDate(Date date, bool utc, const std::string& format) {
  LatinFormatter& kept = latinFormatter(format);
  fn::TimeZone zone = utc ? utcZone() : fn::TimeZone::local();
  // Rounded down, not towards zero: 10.2 and 10.9 share second 10, while -0.5 belongs to -1 and
  // not to the same second as 0.5.
  const double second = std::floor(date.timeIntervalSince1970());
  // An empty lastSecond equals no number, so the first call always formats. Dates that are not
  // finite are neither looked up nor kept.
  if (kept.wholeSeconds && std::isfinite(second) && kept.lastSecond == second && kept.lastZone == zone) {
    return kept.lastText;
  }
  // Set on every miss, because latinDateFromString uses the same formatter and may have left
  // another zone in it.
  kept.formatter->setTimeZone(zone);
  std::string text = kept.formatter->stringFromDate(date);
  if (kept.wholeSeconds && std::isfinite(second)) {
    kept.lastSecond = second;
    kept.lastZone = std::move(zone);
    kept.lastText = text;
  }
  return text;
}

std::optional<Date> Util::latinDateFromString(const std::string& string, const std::string& format, bool utc) {
  LatinFormatter& kept = latinFormatter(format);
  // Changes only the formatter's zone; the kept text has its own zone beside it and stays right.
  kept.formatter->setTimeZone(utc ? utcZone() : fn::TimeZone::local());
  return kept.formatter->dateFromString(string);
}

std::optional<Date> Util::dateFromString(const std::string& string, const std::string& format) {
  return dateFromString(string, format, false);
}

std::optional<Date> Util::dateFromString(const std::string& string, const std::string& format, bool utc) {
  std::lock_guard lock(formatterMutex_);
  dateFormatter_->setTimeZone(utc ? utcZone() : fn::TimeZone::local());
  dateFormatter_->setDateFormat(format);
  return dateFormatter_->dateFromString(string);
}

std::string Util::localizedNumber(double number) {
  std::shared_ptr<const fn::NumberFormatter> formatter;
  {
    std::lock_guard lock(numberFormatterMutex_);
    formatter = localizedNumberFormatter_;
  }
  // Built outside the lock because the locale comes from the localisation manager. Two threads may
  // both build one; the first stored wins, and the other takes that one and drops its own.
  if (!formatter) {
    auto made = std::make_shared<fn::NumberFormatter>();
    made->setLocale(currentLanguageLocale());
    std::lock_guard lock(numberFormatterMutex_);
    if (!localizedNumberFormatter_) localizedNumberFormatter_ = std::move(made);
    formatter = localizedNumberFormatter_;
  }
  return formatter->stringFromNumber(number);
}

// Answers true when the device locale's hour pattern has the day-period letter: "h a" gives true,
// "HH" gives false. The template letter "j" asks for the locale's preferred hour form.
bool Util::is24hourFormat() {
  std::string pattern = fn::DateFormatter::dateFormatFromTemplate("j", fn::Locale::current());
  // Letters in quotes are literal text, not the day-period field.
  bool quoted = false;
  for (char c : pattern) {
    // A doubled quote, which stands for a literal quote, flips the flag twice and so leaves it as
    // it was.
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == 'a') {
      return true;
    }
  }
  return false;
}

std::string Util::round(double number, std::int32_t decimalPlaces, fn::NumberFormatter::RoundingMode roundingMode) {
  fn::NumberFormatter formatter;
  formatter.setNumberStyle(fn::NumberFormatter::Style::decimal);
  formatter.setLocale(fn::Locale::current());
  // An upper limit only: with 2 places, 1.5 stays "1.5" in English and is not padded. The result
  // is text for display in the device's locale, with its decimal sign.
  formatter.setMaximumFractionDigits(decimalPlaces);
  formatter.setRoundingMode(roundingMode);
  return formatter.stringFromNumber(number);
}

// Finds the first moment of the date's day, and the zone decides which day that is. On a device at
// +02:00, 23:30 UTC on 10 March gives local midnight of 11 March, or with utc midnight UTC of 10
// March.
Date Util::dateWithoutTimeFromDate(Date date, bool utc) {
  fn::TimeZone zone = fn::TimeZone::local();
  if (utc) zone = fn::TimeZone::withAbbreviation("UTC").value_or(utcZone());
  fn::Calendar calendar(zone);
  fn::DateComponents day = calendar.components(date);
  fn::DateComponents start;
  start.year = day.year;
  start.month = day.month;
  start.day = day.day;
  return calendar.dateFromComponents(start).value_or(calendar.startOfDay(date));
}

std::string Util::hourWithMinuteFormat() { return platform::base::format("%@:%@", "HH", "mm"); }

double Util::progressForDate(Date date, std::int64_t duration) {
  // A programme without a length has no progress; never divide by zero.
  if (duration == 0) return 0;
  // Both values are in seconds: 900 seconds into a duration of 3600 gives 0.25. The result is not
  // clamped, so it is negative before the start and above 1 after the end.
  return platform::base::Clock::currentDate().timeIntervalSinceDate(date) / static_cast<double>(duration);
}

bool Util::hasHtmlTags(const std::string& string) {
  const auto& re = htmlTagExpression(nullptr);
  // Any text between angle brackets counts as a tag, so "1 < 2 > 0" answers true.
  return re && re->firstMatch(string).has_value();
}

// Gives nothing, and sets the error, only when the expression could not be built. Text without
// tags comes back as it was, and entities such as &amp; are left in place.
std::optional<std::string> Util::removeHtmlTags(const std::string& string, platform::base::ErrorPtr* error) {
  const auto& re = htmlTagExpression(error);
  if (!re) return std::nullopt;
  return re->stringByReplacingMatches(string, "");
}

std::int64_t Util::errorCodeFromAuthHTMLResponse(const std::string& response) {
  static const auto re =
      expression(R"((?<=id="error"\svalue=")(\d+))", fn::RegularExpression::allowCommentsAndWhitespace);
  auto digits = firstCapture(re.get(), response);
  // The pattern takes no minus sign, which leaves -1 free to mean that no code was found.
  if (!digits) return -1;
  return platform::base::coerce::integerValue(*digits);
}

std::optional<double> Util::tokenTTLfromResponse(const std::vector<std::uint8_t>& data) {
  // Bytes that are not valid UTF-8 give nothing, before any text is made of them.
  if (!isValidUTF8(data)) return std::nullopt;
  static const auto re = expression(R"((?<=token_ttl=)(\d+))", fn::RegularExpression::allowCommentsAndWhitespace);
  // The first match counts: "token_ttl=3600&x=1" gives 3600, as the digits end at the "&".
  auto digits = firstCapture(re.get(), std::string(data.begin(), data.end()));
  if (!digits) return std::nullopt;
  fn::NumberFormatter formatter;
  return formatter.numberFromString(*digits);
}

}  // namespace lumidor
