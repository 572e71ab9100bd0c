/*
 * Formats and parses dates through ICU, adding fraction-of-second fields longer than milliseconds.
 * Setters store the pattern, styles, locale, zone and leniency under the formatter's mutex and
 * discard the ICU objects, which the next stringFromDate() or dateFromString() rebuilds. Long
 * fractions travel through ICU as a marker character that stringFromDate() then replaces with
 * digits. Template patterns come from generators shared by the whole process under a lock of their
 * own.
 */
#include "platform/foundation/DateFormatter.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "platform/foundation/ICUSupport.h"

namespace platform::foundation {

namespace {

// Stands for a fraction-of-second field longer than ICU's milliseconds in
// the pattern handed to ICU; a private-use character, never a pattern letter.
constexpr char16_t kFractionMarker = 0xE000;

// The values cannot be cast across: ICU numbers its styles from full (0) to short (3), with none
// as -1, the reverse of the order here.
icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
  switch (style) {
    case DateFormatter::Style::none: return icu::DateFormat::kNone;
    case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
  }
  return icu::DateFormat::kNone;
}

// Asks ICU for the locale's formatter and keeps only its pattern text, so styles and explicit
// patterns share one path afterwards. Gives an empty pattern when both styles are none or ICU's
// formatter exposes no pattern.
std::string stylePattern(DateFormatter::Style date, DateFormatter::Style time, const Locale& locale) {
  if (date == DateFormatter::Style::none && time == DateFormatter::Style::none) return {};
  std::unique_ptr<icu::DateFormat> f(
      icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), detail::ICUAccess::locale(locale)));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
  if (!simple) return {};
  icu::UnicodeString pattern;
  return detail::toUTF8(simple->toPattern(pattern));
}

// Replaces each unquoted run of more than three 'S' by the marker and
// records the run's length.
icu::UnicodeString markFractions(const icu::UnicodeString& pattern, std::vector<int>& runs) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length();) {
    char16_t c = pattern.charAt(i);
    // A doubled quote, which stands for a literal one, toggles twice and leaves the state
    // unchanged.
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u'S') {
      int32_t j = i;
      while (j < pattern.length() && pattern.charAt(j) == u'S') ++j;
      // "SSSSSS" becomes one marker with a recorded length of 6, while "SSS" is left for ICU to
      // fill in.
      if (j - i > 3) {
        runs.push_back(j - i);
        out.append(kFractionMarker);
      } else {
        out.append(pattern, i, j - i);
      }
      i = j;
      continue;
    }
    out.append(c);
    ++i;
  }
  return out;
}

// The first `count` decimal digits of the date's fraction of a second.
icu::UnicodeString fractionDigits(base::Date date, int count) {
  double t = date.timeIntervalSince1970();
  // Microseconds are as fine as a double holds for present-day dates; round
  // to them first so 0.1234 stored as 0.12339999… still reads 1234.
  long long micros = std::llround((t - std::floor(t)) * 1e6);
  // Rounding can reach a full second, which would print as zeros while ICU's seconds field stayed
  // behind.
  if (micros > 999999) micros = 999999;
  // The added million preserves leading zeros: 1234 microseconds give "1001234", then "001234". A
  // count of 4 cuts this to "0012"; a count of 9 pads it to "001234000".
  std::string digits = std::to_string(1000000 + micros).substr(1);
  digits.resize(static_cast<size_t>(count), '0');
  return detail::toUnicode(digits);
}

// Keeps one ICU pattern generator per locale identifier, so each is built once and then reused.
class PatternGenerators {
 public:
  static PatternGenerators& shared() {
    static PatternGenerators* instance = new PatternGenerators;
    return *instance;
  }

  std::string bestPattern(const std::string& templ, const Locale& locale) {
    // Held through getBestPattern() as well, because the generator is shared and that call is not
    // const.
    std::lock_guard lock(mutex_);
    auto it = generators_.find(locale.identifier());
    if (it == generators_.end()) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::DateTimePatternGenerator> g(
          icu::DateTimePatternGenerator::createInstance(detail::ICUAccess::locale(locale), status));
      // A failure is not stored, so the next call for this locale tries again. Meanwhile the
      // template itself serves as the pattern.
      if (U_FAILURE(status) || !g) return templ;
      it = generators_.emplace(locale.identifier(), std::move(g)).first;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = it->second->getBestPattern(detail::toUnicode(templ), status);
    return U_SUCCESS(status) ? detail::toUTF8(pattern) : templ;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators_;
};

}  // namespace

struct DateFormatter::Impl {
  mutable std::mutex mutex;
  Locale locale = Locale::current();
  TimeZone zone = TimeZone::local();
  std::string pattern;
  Style dateStyle = Style::none;
  Style timeStyle = Style::none;
  bool lenient = false;

  // Built on first use after a change.
  mutable std::unique_ptr<icu::SimpleDateFormat> formatter;  // pattern with fraction markers
  // Lengths of the marked runs in pattern order; valid only together with the formatter they were
  // recorded for.
  mutable std::vector<int> fractionRuns;
  mutable std::unique_ptr<icu::SimpleDateFormat> parser;  // the pattern as given

  // Callers hold the mutex. Needed after a change to any setting, since pattern, locale, zone and
  // leniency are all built into the ICU objects.
  void changed() {
    formatter.reset();
    parser.reset();
  }

  // Returns null when ICU rejects the pattern or locale; callers then give an empty string or
  // nullopt and try again on their next call.
  std::unique_ptr<icu::SimpleDateFormat> make(const icu::UnicodeString& p) const {
    UErrorCode status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(p, detail::ICUAccess::locale(locale), status);
    if (U_FAILURE(status)) return nullptr;
    f->setTimeZone(detail::ICUAccess::zone(zone));
    f->setLenient(lenient);
    return f;
  }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::dateFormat() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pattern;
}

// The early return also requires both styles to be none. If a style had produced this same text,
// the styles must still be cleared, or a later setLocale() would replace the pattern.
void DateFormatter::setDateFormat(std::string pattern) {
  std::lock_guard lock(impl_->mutex);
  // Shared formatters are set before every use; rebuilding the ICU
  // formatter only on a real change keeps that cheap.
  if (impl_->pattern == pattern && impl_->dateStyle == Style::none && impl_->timeStyle == Style::none) return;
  impl_->pattern = std::move(pattern);
  impl_->dateStyle = impl_->timeStyle = Style::none;
  impl_->changed();
}

void DateFormatter::setLocalizedDateFormatFromTemplate(const std::string& templ) {
  std::lock_guard lock(impl_->mutex);
  // Takes the generators' lock while holding this formatter's. Nothing under the generators' lock
  // reaches back to a formatter, so the two are taken in one order.
  impl_->pattern = dateFormatFromTemplate(templ, impl_->locale);
  impl_->dateStyle = impl_->timeStyle = Style::none;
  impl_->changed();
}

std::string DateFormatter::dateFormatFromTemplate(const std::string& templ, const Locale& locale) {
  return PatternGenerators::shared().bestPattern(templ, locale);
}

DateFormatter::Style DateFormatter::dateStyle() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dateStyle;
}

void DateFormatter::setDateStyle(Style style) {
  std::lock_guard lock(impl_->mutex);
  impl_->dateStyle = style;
  // Built from both styles together, so a date style set earlier survives a later time style and
  // the reverse.
  impl_->pattern = stylePattern(impl_->dateStyle, impl_->timeStyle, impl_->locale);
  impl_->changed();
}

DateFormatter::Style DateFormatter::timeStyle() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timeStyle;
}

void DateFormatter::setTimeStyle(Style style) {
  std::lock_guard lock(impl_->mutex);
  impl_->timeStyle = style;
  impl_->pattern = stylePattern(impl_->dateStyle, impl_->timeStyle, impl_->locale);
  impl_->changed();
}

TimeZone DateFormatter::timeZone() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->zone;
}

void DateFormatter::setTimeZone(TimeZone zone) {
  std::lock_guard lock(impl_->mutex);
  // The pattern does not depend on the zone, so a real change only discards the ICU objects.
  if (impl_->zone == zone) return;
  impl_->zone = std::move(zone);
  impl_->changed();
}

Locale DateFormatter::locale() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->locale;
}

void DateFormatter::setLocale(Locale locale) {
  std::lock_guard lock(impl_->mutex);
  impl_->locale = std::move(locale);
  // Only a style's pattern is worked out again. One set explicitly or from a template keeps its
  // text, though its month and day names follow the new locale.
  if (impl_->dateStyle != Style::none || impl_->timeStyle != Style::none) {
    impl_->pattern = stylePattern(impl_->dateStyle, impl_->timeStyle, impl_->locale);
  }
  impl_->changed();
}

bool DateFormatter::isLenient() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lenient;
}

void DateFormatter::setLenient(bool lenient) {
  std::lock_guard lock(impl_->mutex);
  impl_->lenient = lenient;
  impl_->changed();
}

std::string DateFormatter::stringFromDate(base::Date date) const {
  // Held to the end: besides the settings, it guards the lazily built formatter, which ICU does
  // not allow several threads to use at once.
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  if (!d.formatter) {
    // markFractions() appends, so lengths from an earlier pattern must go first.
    d.fractionRuns.clear();
    d.formatter = d.make(markFractions(detail::toUnicode(d.pattern), d.fractionRuns));
    if (!d.formatter) return {};
  }
  icu::UnicodeString out;
  d.formatter->format(date.timeIntervalSince1970() * 1000.0, out);
  if (d.fractionRuns.empty()) return detail::toUTF8(out);
  icu::UnicodeString filled;
  size_t run = 0;
  for (int32_t i = 0; i < out.length(); ++i) {
    char16_t c = out.charAt(i);
    // Markers come out in pattern order, so the next marker takes the next recorded length.
    if (c == kFractionMarker && run < d.fractionRuns.size()) {
      filled.append(fractionDigits(date, d.fractionRuns[run++]));
    } else {
      filled.append(c);
    }
  }
  return detail::toUTF8(filled);
}

std::optional<base::Date> DateFormatter::dateFromString(const std::string& text) const {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  if (d.pattern.empty() || text.empty()) return std::nullopt;
  if (!d.parser) {
    // Built from the unmarked pattern: in the marked one, the marker would be literal text that
    // the input had to contain.
    d.parser = d.make(detail::toUnicode(d.pattern));
    if (!d.parser) return std::nullopt;
  }
  icu::UnicodeString input = detail::toUnicode(text);
  icu::ParsePosition position(0);
  UDate ms = d.parser->parse(input, position);
  // ICU stops quietly where the pattern ends, so "2024-01-02xyz" parses under "yyyy-MM-dd";
  // comparing the end position with the length rejects such trailing text.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return base::Date::fromTimeIntervalSince1970(ms / 1000.0);
}

std::string DateFormatter::localizedStringFromDate(base::Date date, Style dateStyle, Style timeStyle) {
  // A fresh formatter supplies the current locale and default zone, and shares no settings with
  // other callers.
  DateFormatter f;
  f.setDateStyle(dateStyle);
  f.setTimeStyle(timeStyle);
  return f.stringFromDate(date);
}

}  // namespace platform::foundation
