/*
 * Converts between the foundation's UTF-8 strings and ICU's own string type, and builds ICU
 * locales from identifiers.
 */
#include "platform/foundation/ICUSupport.h"

#include <unicode/uloc.h>

#include "platform/foundation/Locale.h"

namespace platform::foundation::detail {

icu::UnicodeString toUnicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  if (!text.isBogus()) text.toUTF8String(out);
  return out;
}

icu::Locale icuLocale(const std::string& identifier) {
  // Only an identifier with '-' and no '_' is tried as a language tag: "en-US" goes through
  // forLanguageTag, "en_US" straight to the constructor, which also takes over when the tag does
  // not parse.
  if (identifier.find('-') != std::string::npos && identifier.find('_') == std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale tagged = icu::Locale::forLanguageTag(identifier, status);
    if (U_SUCCESS(status) && !tagged.isBogus()) return tagged;
  }
  return icu::Locale(identifier.c_str());
}

icu::Locale ICUAccess::locale(const Locale& locale) { return icuLocale(locale.identifier()); }

}  // namespace platform::foundation::detail
