#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Locale.h"

namespace platform::foundation {

// Writes and reads numbers in a locale's form. One formatter may be shared
// between threads: every call holds its lock.
class NumberFormatter {
 public:
  // Numbered as the platform numbers them, so stored or passed values keep meaning.
  enum class Style { none = 0, decimal = 1, currency = 2, percent = 3 };
  enum class RoundingMode { ceiling = 0, floor = 1, down = 2, up = 3, halfEven = 4, halfDown = 5, halfUp = 6 };

  // Style none, the current locale: whole numbers, no grouping.
  NumberFormatter();
  ~NumberFormatter();
  NumberFormatter(const NumberFormatter&) = delete;
  NumberFormatter& operator=(const NumberFormatter&) = delete;

  Style numberStyle() const;
  // Also returns digits and grouping to the new style's own settings.
  void setNumberStyle(Style style);
  Locale locale() const;
  void setLocale(Locale locale);

  // Unset values follow the style and locale (decimal: 0 to 3 fraction digits).
  void setMinimumFractionDigits(int digits);
  void setMaximumFractionDigits(int digits);
  void setMinimumIntegerDigits(int digits);
  int minimumFractionDigits() const;
  int maximumFractionDigits() const;
  RoundingMode roundingMode() const;
  void setRoundingMode(RoundingMode mode);  // halfEven by default
  bool usesGroupingSeparator() const;
  void setUsesGroupingSeparator(bool uses);

  // Symbols: the locale's unless set here.
  std::string groupingSeparator() const;
  void setGroupingSeparator(std::string separator);
  std::string decimalSeparator() const;
  void setDecimalSeparator(std::string separator);
  std::string currencyCode() const;
  void setCurrencyCode(std::string code);  // ISO 4217, "EUR"
  std::string currencySymbol() const;
  void setCurrencySymbol(std::string symbol);
  void setPositivePrefix(std::string prefix);
  void setNegativePrefix(std::string prefix);

  // Not lenient by default: the whole text must be one number in this form
  // (no leading blanks, nothing after it).
  bool isLenient() const;
  void setLenient(bool lenient);

  std::string stringFromNumber(double number) const;
  std::optional<double> numberFromString(const std::string& text) const;

  static std::string localizedStringFromNumber(double number, Style style);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::foundation
