#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Locale.h"

// Text operations that need Unicode data. Strings are UTF-8; lengths and
// positions the platform counts in UTF-16 units are offered in those units.
namespace platform::foundation {

// -1, 0 or 1, as the platform's ordered-ascending/same/descending.
// Collation order of the locale, ignoring case (accents still count).
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const Locale& locale = Locale::current());
// Collation order of the locale, case included.
int localizedCompare(std::string_view a, std::string_view b, const Locale& locale = Locale::current());
// Full case folding, then UTF-16 code unit order; independent of locale.
int caseInsensitiveCompare(std::string_view a, std::string_view b);

std::string lowercase(std::string_view text, const Locale& locale = Locale::current());
std::string uppercase(std::string_view text, const Locale& locale = Locale::current());
// The first letter of every word in upper case, the others in lower case.
std::string capitalized(std::string_view text, const Locale& locale = Locale::current());

std::size_t utf16Length(std::string_view text);
std::u16string toUTF16(std::string_view text);
std::string fromUTF16(std::u16string_view text);
// The part of `text` at a range counted in UTF-16 units (clamped to the text).
std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length);

}  // namespace platform::foundation
