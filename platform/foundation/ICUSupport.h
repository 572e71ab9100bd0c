#pragma once
// Internal to the foundation's ICU-backed classes: never include from a
// public header, so ICU stays out of everyone else's builds.
#include <string>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::foundation {
class Locale;
class TimeZone;
}  // namespace platform::foundation

namespace platform::foundation::detail {

icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUTF8(const icu::UnicodeString& text);

// Accepts both "en_US" and "en-US" forms.
icu::Locale icuLocale(const std::string& identifier);

struct ICUAccess {
  static const icu::TimeZone& zone(const TimeZone& zone);
  static icu::Locale locale(const Locale& locale);
};

}  // namespace platform::foundation::detail
