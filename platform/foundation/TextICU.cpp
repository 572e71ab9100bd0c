/*
 * Gives Unicode-aware comparing, case mapping and UTF-16 slicing for UTF-8 text. Each call
 * converts its input to an ICU string, works there and converts back where it returns text. The
 * two locale-aware compares share one process-wide cache of collators behind a lock; the other
 * functions keep no state here.
 */
#include "platform/foundation/TextICU.h"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/coll.h>

#include "platform/foundation/ICUSupport.h"

namespace platform::foundation {

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Collators are costly to open; keep one per locale and strength. ICU
// collators are not documented as safe to share, so compares hold the lock.
class Collators {
 public:
  static Collators& shared() {
    // Never deleted, so compares still work while other static objects are being destroyed at
    // exit.
    static Collators* instance = new Collators;
    return *instance;
  }

  int compare(std::string_view a, std::string_view b, const Locale& locale, icu::Collator::ECollationStrength strength) {
    // Converted before the lock is taken, to keep other threads waiting less.
    icu::UnicodeString ua = detail::toUnicode(a), ub = detail::toUnicode(b);
    std::lock_guard lock(mutex_);
    // Strength is a setting on the collator itself, so it must be part of the key; otherwise one
    // kind of compare would change the other's result.
    auto key = std::make_pair(locale.identifier(), static_cast<int>(strength));
    auto it = collators_.find(key);
    if (it == collators_.end()) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(detail::icuLocale(locale.identifier()), status));
      // Falls back to plain UTF-16 code unit order. The failure is not cached, so the next call
      // tries again.
      if (U_FAILURE(status) || !collator) return sign(ua.compare(ub));
      collator->setStrength(strength);
      it = collators_.emplace(key, std::move(collator)).first;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = it->second->compare(ua, ub, status);
    if (U_FAILURE(status)) return sign(ua.compare(ub));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::unique_ptr<icu::Collator>> collators_;
};

}  // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const Locale& locale) {
  // Secondary strength sees accents but not case: "a" equals "A" but not "á" in the usual
  // collation. Tertiary, used below, also tells "a" from "A".
  return Collators::shared().compare(a, b, locale, icu::Collator::SECONDARY);
}

int localizedCompare(std::string_view a, std::string_view b, const Locale& locale) {
  return Collators::shared().compare(a, b, locale, icu::Collator::TERTIARY);
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  // Full folding can change length: "ß" folds to "ss", so "Straße" equals "STRASSE".
  return sign(detail::toUnicode(a).caseCompare(detail::toUnicode(b), U_FOLD_CASE_DEFAULT));
}

std::string lowercase(std::string_view text, const Locale& locale) {
  // The locale matters: in Turkish, "I" becomes a dotless "ı".
  return detail::toUTF8(detail::toUnicode(text).toLower(detail::icuLocale(locale.identifier())));
}

std::string uppercase(std::string_view text, const Locale& locale) {
  return detail::toUTF8(detail::toUnicode(text).toUpper(detail::icuLocale(locale.identifier())));
}

std::string capitalized(std::string_view text, const Locale& locale) {
  icu::Locale loc = detail::icuLocale(locale.identifier());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(loc, status));
  icu::UnicodeString u = detail::toUnicode(text);
  // Without a word iterator no word starts are known, so the text is only put in lower case.
  if (U_FAILURE(status)) return detail::toUTF8(u.toLower(loc));
  return detail::toUTF8(u.toTitle(words.get(), loc, 0));
}

// Characters beyond U+FFFF count as two. The text is converted on every call, so keep the result
// when looping.
std::size_t utf16Length(std::string_view text) { return static_cast<std::size_t>(detail::toUnicode(text).length()); }

std::u16string toUTF16(std::string_view text) {
  icu::UnicodeString u = detail::toUnicode(text);
  // Copied by length, since the buffer need not end in a null; the pointer is valid only while u
  // lives.
  return std::u16string(u.getBuffer(), u.getBuffer() + u.length());
}

std::string fromUTF16(std::u16string_view text) {
  return detail::toUTF8(icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length) {
  icu::UnicodeString u = detail::toUnicode(text);
  auto size = static_cast<std::size_t>(u.length());
  if (location >= size) return {};
  // Comparing with the rest avoids location + length, which could overflow. For "abcde" at 3 with
  // length 10, the rest is 2 and the result "de".
  if (length > size - location) length = size - location;
  return detail::toUTF8(u.tempSubString(static_cast<int32_t>(location), static_cast<int32_t>(length)));
}

}  // namespace platform::foundation
