#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace platform::foundation {

// Writes and reads dates with Unicode date patterns ("yyyy-MM-dd'T'HH:mm:ssZ")
// or the locale's styles. One formatter may be shared between threads: every
// call holds its lock, so a setting and a format never interleave midway.
class DateFormatter {
 public:
  enum class Style { none = 0, shortStyle = 1, mediumStyle = 2, longStyle = 3, fullStyle = 4 };

  // The current locale, the default time zone, no pattern (formats to "").
  DateFormatter();
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  std::string dateFormat() const;
  void setDateFormat(std::string pattern);
  // The locale's best pattern for a set of fields ("yMMMMd" → "MMMM d, y"
  // in en_US, "d. MMMM y" in de_DE), in this formatter's locale.
  void setLocalizedDateFormatFromTemplate(const std::string& templ);
  static std::string dateFormatFromTemplate(const std::string& templ, const Locale& locale);

  // A style other than none replaces the pattern with the locale's; setting
  // a pattern afterwards replaces the styles' pattern again.
  Style dateStyle() const;
  void setDateStyle(Style style);
  Style timeStyle() const;
  void setTimeStyle(Style style);

  TimeZone timeZone() const;
  void setTimeZone(TimeZone zone);
  Locale locale() const;
  void setLocale(Locale locale);
  // Off by default: a text must match the pattern and give valid fields.
  bool isLenient() const;
  void setLenient(bool lenient);

  // Fractions of a second beyond milliseconds ("SSSS") come from the date
  // itself, truncated.
  std::string stringFromDate(base::Date date) const;
  // nullopt unless the whole text matches the pattern.
  std::optional<base::Date> dateFromString(const std::string& text) const;

  static std::string localizedStringFromDate(base::Date date, Style dateStyle, Style timeStyle);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::foundation
