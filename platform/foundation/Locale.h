#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

// A locale by its identifier ("en_US", "sl", "en_US_POSIX"; "en-US" is
// accepted too). Language data comes from ICU.
class Locale {
 public:
  Locale() : Locale(current()) {}
  explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}
  static Locale localeWithIdentifier(const std::string& identifier) { return Locale(identifier); }

  // The user's locale: the one given to setCurrent, else LC_ALL, LC_MESSAGES
  // or LANG of the environment ("sl_SI.UTF-8" gives "sl_SI"), else "en_US".
  static Locale current();
  static void setCurrent(std::optional<Locale> locale);  // nullopt restores it

  // The user's languages in order of preference, as "en-US" style tags. By
  // default the one language of the current locale.
  static std::vector<std::string> preferredLanguages();
  static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

  const std::string& identifier() const { return identifier_; }
  std::string languageCode() const;  // "sl"
  std::string countryCode() const;   // "SI", empty when none

  // The name of a language ("sl" → "Slovenian", or "slovenščina" in "sl");
  // nullopt when ICU knows no name for it.
  static std::optional<std::string> displayNameForLanguage(const std::string& code, const Locale& inLocale);
  // The name of a whole locale identifier ("en_US" → "English (United
  // States)") written in this locale; nullopt when its language is unknown.
  std::optional<std::string> displayNameForIdentifier(const std::string& identifier) const;

  // A language identifier in the platform's canonical "en-US" form. Also
  // takes a language's name in English ("Slovenian" → "sl"), in the
  // language itself ("Slovenščina") or in the current locale.
  static std::string canonicalLanguageIdentifier(const std::string& text);

  // Whether the locale writes the time of day on a 24-hour clock, judged by
  // its preferred hour pattern (no day-period marker).
  static bool uses24HourClock(const Locale& locale);

  bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

 private:
  std::string identifier_;
};

}  // namespace platform::foundation
