/*
 * Formats and parses numbers through an ICU DecimalFormat that is built from stored settings when
 * first needed. Setters record a value and discard the built formatter; the next call that needs
 * one builds it again with the style's defaults first and the explicit settings on top. Getters
 * for digits, grouping, separators and currency ask the built formatter, so they report what is in
 * effect, including the locale's defaults. One mutex per formatter covers both the settings and
 * the ICU object.
 */
#include "platform/foundation/NumberFormatter.h"

#include <mutex>

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include "platform/foundation/ICUSupport.h"

namespace platform::foundation {

// An empty optional leaves the choice to the style and locale.
struct NumberFormatter::Impl {
  mutable std::mutex mutex;
  // Taken when the formatter is created; a later Locale::setCurrent does not reach it.
  Locale locale = Locale::current();
  Style style = Style::none;
  std::optional<int> minFraction, maxFraction, minInteger;
  std::optional<bool> grouping;
  RoundingMode rounding = RoundingMode::halfEven;
  std::optional<std::string> groupingSeparator, decimalSeparator, currencyCode, currencySymbol, positivePrefix,
      negativePrefix;
  bool lenient = false;

  mutable std::unique_ptr<icu::DecimalFormat> format;  // built on first use after a change

  // Every setter has to call this after its change, or the formatter already built would go on
  // using the old settings.
  void changed() { format.reset(); }

  // The caller must hold `mutex`, and the pointer is good only until the next changed(). Answers
  // null when ICU gives no DecimalFormat; nothing is cached then, so the next call tries again.
  icu::DecimalFormat* get() const {
    if (format) return format.get();
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormatStyle kind = style == Style::currency  ? UNUM_CURRENCY
                              : style == Style::percent ? UNUM_PERCENT
                                                        : UNUM_DECIMAL;
    std::unique_ptr<icu::NumberFormat> made(icu::NumberFormat::createInstance(detail::ICUAccess::locale(locale), kind, status));
    auto* df = dynamic_cast<icu::DecimalFormat*>(made.get());
    if (U_FAILURE(status) || !df) return nullptr;
    // `made` keeps ownership until the cast has proved good, so the early return above frees the
    // object.
    made.release();
    format.reset(df);
    // Plain whole numbers: under the default half-even rounding 1234.5 gives "1234" and 1235.5
    // gives "1236". These defaults come before the explicit settings, so a maximum of two fraction
    // digits set by the caller still wins.
    if (style == Style::none) {
      df->setGroupingUsed(false);
      df->setMinimumFractionDigits(0);
      df->setMaximumFractionDigits(0);
    }
    // A code that isn't three bytes long is passed over and the locale's currency stays. This step
    // precedes the symbols so that a currency symbol chosen by the caller is written last.
    if (currencyCode && currencyCode->size() == 3) {
      icu::UnicodeString code = detail::toUnicode(*currencyCode);
      status = U_ZERO_ERROR;
      df->setCurrency(code.getTerminatedBuffer(), status);
    }
    if (groupingSeparator || decimalSeparator || currencySymbol) {
      // ICU hands out its symbols as const, so a copy is changed and set back.
      icu::DecimalFormatSymbols symbols(*df->getDecimalFormatSymbols());
      if (groupingSeparator) {
        // ICU keeps separate separators for currency amounts; setting both makes the caller's
        // choice hold in every style. The decimal separator below is treated alike.
        symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, detail::toUnicode(*groupingSeparator));
        symbols.setSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol, detail::toUnicode(*groupingSeparator));
      }
      if (decimalSeparator) {
        symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, detail::toUnicode(*decimalSeparator));
        symbols.setSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol, detail::toUnicode(*decimalSeparator));
      }
      if (currencySymbol) symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, detail::toUnicode(*currencySymbol));
      df->setDecimalFormatSymbols(symbols);
    }
    if (minInteger) df->setMinimumIntegerDigits(*minInteger);
    if (minFraction) df->setMinimumFractionDigits(*minFraction);
    if (maxFraction) df->setMaximumFractionDigits(*maxFraction);
    if (grouping) df->setGroupingUsed(*grouping);
    // The mode is passed by its number, so the enum's values must equal ICU's; the assertions
    // below check ceiling, up and halfUp at build time.
    df->setRoundingMode(static_cast<icu::DecimalFormat::ERoundingMode>(static_cast<int>(rounding)));
    // A prefix replaces all the text before the digits, including the minus sign or a leading
    // currency symbol: with the negative prefix "(" the decimal style writes -5 as "(5".
    if (positivePrefix) df->setPositivePrefix(detail::toUnicode(*positivePrefix));
    if (negativePrefix) df->setNegativePrefix(detail::toUnicode(*negativePrefix));
    df->setLenient(lenient);
    return df;
  }

  // Reads the symbol from the built formatter, which gives the locale's own when none was set;
  // empty when there is no formatter.
  std::string symbol(icu::DecimalFormatSymbols::ENumberFormatSymbol which) const {
    auto* df = get();
    return df ? detail::toUTF8(df->getDecimalFormatSymbols()->getConstSymbol(which)) : std::string();
  }
};

// The platform's rounding modes carry ICU's numbers.
static_assert(static_cast<int>(NumberFormatter::RoundingMode::ceiling) == icu::DecimalFormat::kRoundCeiling);
static_assert(static_cast<int>(NumberFormatter::RoundingMode::up) == icu::DecimalFormat::kRoundUp);
static_assert(static_cast<int>(NumberFormatter::RoundingMode::halfUp) == icu::DecimalFormat::kRoundHalfUp);

NumberFormatter::NumberFormatter() : impl_(std::make_unique<Impl>()) {}
NumberFormatter::~NumberFormatter() = default;

// Holds the mutex to the end of the enclosing method. It is not recursive, so a method using this
// must not call another that does on the same formatter; the helpers in Impl take no lock for that
// reason.
#define LOCKED std::lock_guard lock(impl_->mutex)

NumberFormatter::Style NumberFormatter::numberStyle() const { LOCKED; return impl_->style; }

// Drops the digit limits and the grouping choice so that the new style's defaults apply. Call it
// before those setters: a maximum of 2 set earlier is lost. Separators, prefixes, currency,
// rounding and leniency are kept.
void NumberFormatter::setNumberStyle(Style style) {
  LOCKED;
  impl_->style = style;
  impl_->minFraction.reset();
  impl_->maxFraction.reset();
  impl_->minInteger.reset();
  impl_->grouping.reset();
  impl_->changed();
}

Locale NumberFormatter::locale() const { LOCKED; return impl_->locale; }
void NumberFormatter::setLocale(Locale locale) { LOCKED; impl_->locale = std::move(locale); impl_->changed(); }

void NumberFormatter::setMinimumFractionDigits(int digits) {
  LOCKED;
  impl_->minFraction = digits;
  // Keeps the minimum from exceeding an explicit maximum: with a maximum of 2, a minimum of 4
  // raises both to 4.
  if (impl_->maxFraction && *impl_->maxFraction < digits) impl_->maxFraction = digits;
  impl_->changed();
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
  LOCKED;
  impl_->maxFraction = digits;
  // The mirror case: with a minimum of 2, a maximum of 0 lowers the minimum to 0. The most recent
  // call wins.
  if (impl_->minFraction && *impl_->minFraction > digits) impl_->minFraction = digits;
  impl_->changed();
}

void NumberFormatter::setMinimumIntegerDigits(int digits) { LOCKED; impl_->minInteger = digits; impl_->changed(); }

// May build the ICU formatter although it is const, which is why the cached pointer is mutable. 0
// also stands for a formatter that could not be built.
int NumberFormatter::minimumFractionDigits() const {
  LOCKED;
  auto* df = impl_->get();
  return df ? df->getMinimumFractionDigits() : 0;
}

int NumberFormatter::maximumFractionDigits() const {
  LOCKED;
  auto* df = impl_->get();
  return df ? df->getMaximumFractionDigits() : 0;
}

NumberFormatter::RoundingMode NumberFormatter::roundingMode() const { LOCKED; return impl_->rounding; }
void NumberFormatter::setRoundingMode(RoundingMode mode) { LOCKED; impl_->rounding = mode; impl_->changed(); }

bool NumberFormatter::usesGroupingSeparator() const {
  LOCKED;
  auto* df = impl_->get();
  return df && df->isGroupingUsed();
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) { LOCKED; impl_->grouping = uses; impl_->changed(); }

std::string NumberFormatter::groupingSeparator() const {
  LOCKED;
  // The currency style writes amounts with the monetary separator, so that is the one reported.
  return impl_->symbol(impl_->style == Style::currency ? icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol
                                                       : icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

void NumberFormatter::setGroupingSeparator(std::string separator) {
  LOCKED;
  impl_->groupingSeparator = std::move(separator);
  impl_->changed();
}

std::string NumberFormatter::decimalSeparator() const {
  LOCKED;
  return impl_->symbol(impl_->style == Style::currency ? icu::DecimalFormatSymbols::kMonetarySeparatorSymbol
                                                       : icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
}

void NumberFormatter::setDecimalSeparator(std::string separator) {
  LOCKED;
  impl_->decimalSeparator = std::move(separator);
  impl_->changed();
}

std::string NumberFormatter::currencyCode() const {
  LOCKED;
  auto* df = impl_->get();
  return df ? detail::toUTF8(icu::UnicodeString(df->getCurrency())) : std::string();
}

void NumberFormatter::setCurrencyCode(std::string code) { LOCKED; impl_->currencyCode = std::move(code); impl_->changed(); }

std::string NumberFormatter::currencySymbol() const {
  LOCKED;
  return impl_->symbol(icu::DecimalFormatSymbols::kCurrencySymbol);
}

void NumberFormatter::setCurrencySymbol(std::string symbol) {
  LOCKED;
  impl_->currencySymbol = std::move(symbol);
  impl_->changed();
}

void NumberFormatter::setPositivePrefix(std::string prefix) {
  LOCKED;
  impl_->positivePrefix = std::move(prefix);
  impl_->changed();
}

void NumberFormatter::setNegativePrefix(std::string prefix) {
  LOCKED;
  impl_->negativePrefix = std::move(prefix);
  impl_->changed();
}

bool NumberFormatter::isLenient() const { LOCKED; return impl_->lenient; }
void NumberFormatter::setLenient(bool lenient) { LOCKED; impl_->lenient = lenient; impl_->changed(); }

// Gives an empty string when no ICU formatter can be built.
std::string NumberFormatter::stringFromNumber(double number) const {
  LOCKED;
  auto* df = impl_->get();
  if (!df) return {};
  icu::UnicodeString out;
  df->format(number, out);
  return detail::toUTF8(out);
}

std::optional<double> NumberFormatter::numberFromString(const std::string& text) const {
  LOCKED;
  auto* df = impl_->get();
  if (!df || text.empty()) return std::nullopt;
  icu::UnicodeString input = detail::toUnicode(text);
  icu::Formattable result;
  icu::ParsePosition position(0);
  df->parse(input, result, position);
  // The whole text has to be a number: "12 km" stops at index 2 of 5 and gives nullopt. Both
  // counts are in UTF-16 units, hence the comparison with `input` rather than `text`.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU may hold the result as an integer; getDouble converts it, and sets the status if it is not
  // numeric.
  double value = result.getDouble(status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

// Uses the locale current at the time of the call and builds a new ICU formatter each time, so
// keep a NumberFormatter for repeated use.
std::string NumberFormatter::localizedStringFromNumber(double number, Style style) {
  NumberFormatter f;
  f.setNumberStyle(style);
  return f.stringFromNumber(number);
}

#undef LOCKED

}  // namespace platform::foundation
