/*
 * Settles which locale and languages apply to the process, and turns language codes into names and
 * names back into codes through ICU. An override given by a setter wins; without one the
 * environment supplies the locale, and the locale supplies the preferred language. Both overrides
 * sit behind one mutex that is held just long enough to copy or replace a value. Names come from a
 * pair of helpers that answer nullopt when ICU has none, and the search from a name to its code
 * runs those helpers over ICU's language list.
 */
#include "platform/foundation/Locale.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/locdspnm.h>
#include <unicode/uloc.h>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/ICUSupport.h"
#include "platform/foundation/TextICU.h"

namespace platform::foundation {

namespace {

// An empty optional means that no override is set and the default is worked out by the reader.
struct Settings {
  std::mutex mutex;
  std::optional<Locale> current;
  std::optional<std::vector<std::string>> preferred;
};

Settings& settings() {
  static Settings s;
  return s;
}

// The first variable that is set and not empty decides, even when it holds no usable locale:
// LC_ALL=C together with LANG=sl_SI.UTF-8 gives "en_US", because the loop stops at LC_ALL.
Locale environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string id(value);
    // Cutting the codeset first lets "C.UTF-8" be caught as "C" by the next test.
    id = id.substr(0, id.find_first_of(".@"));
    if (id.empty() || id == "C" || id == "POSIX") break;
    return Locale(id);
  }
  return Locale(std::string("en_US"));
}

// Variants and keywords are left out, so "en_US_POSIX" becomes "en-US".
std::string languageTag(const icu::Locale& locale) {
  std::string tag = locale.getLanguage();
  if (*locale.getScript()) tag += std::string("-") + locale.getScript();
  if (*locale.getCountry()) tag += std::string("-") + locale.getCountry();
  return tag;
}

std::unique_ptr<icu::LocaleDisplayNames> displayNames(const icu::Locale& in) {
  // With this context ICU reports a missing name as a bogus string instead of handing back the
  // bare code, which the checks in displayName depend on.
  UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE};
  return std::unique_ptr<icu::LocaleDisplayNames>(icu::LocaleDisplayNames::createInstance(in, contexts, 1));
}

// With `languageOnly` the region plays no part: "en_US" gives "English" rather than "English
// (United States)".
std::optional<std::string> displayName(const icu::LocaleDisplayNames& names, const std::string& identifier,
                                       bool languageOnly) {
  icu::Locale target = detail::icuLocale(identifier);
  if (target.isBogus() || !*target.getLanguage()) return std::nullopt;
  icu::UnicodeString language;
  names.languageDisplayName(target.getLanguage(), language);
  // A name is only worth giving when the language part itself is known.
  if (language.isBogus() || language.isEmpty()) return std::nullopt;
  if (languageOnly) return detail::toUTF8(language);
  icu::UnicodeString out;
  names.localeDisplayName(target, out);
  if (out.isBogus() || out.isEmpty()) return std::nullopt;
  return detail::toUTF8(out);
}

// Builds the ICU names object for a single lookup; loops over many codes use the overload above to
// share one.
std::optional<std::string> displayName(const icu::Locale& in, const std::string& identifier, bool languageOnly) {
  auto names = displayNames(in);
  if (!names) return std::nullopt;
  return displayName(*names, identifier, languageOnly);
}

}  // namespace

Locale Locale::current() {
  auto& s = settings();
  {
    std::lock_guard lock(s.mutex);
    if (s.current) return *s.current;
  }
  // Read once, by the first call that finds no override. Later changes to the environment go
  // unnoticed, and clearing an override brings this same value back.
  static const Locale fromEnvironment = environmentLocale();
  return fromEnvironment;
}

void Locale::setCurrent(std::optional<Locale> locale) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.current = std::move(locale);
}

std::vector<std::string> Locale::preferredLanguages() {
  {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    if (s.preferred) return *s.preferred;
  }
  // current() locks the same non-recursive mutex, so the block above must have released it by now.
  return {languageTag(detail::icuLocale(current().identifier()))};
}

void Locale::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.preferred = std::move(languages);
}

std::string Locale::languageCode() const { return detail::icuLocale(identifier_).getLanguage(); }

std::string Locale::countryCode() const { return detail::icuLocale(identifier_).getCountry(); }

std::optional<std::string> Locale::displayNameForLanguage(const std::string& code, const Locale& inLocale) {
  return displayName(detail::icuLocale(inLocale.identifier()), code, true);
}

std::optional<std::string> Locale::displayNameForIdentifier(const std::string& identifier) const {
  return displayName(detail::icuLocale(identifier_), identifier, false);
}

namespace {

// The language `name` names: in English (as older settings stored them), in
// the language itself ("Slovenščina", as tracks are titled) or in the
// current locale; nothing when no language is called so.
std::optional<std::string> languageNamed(const std::string& name) {
  static std::mutex mutex;
  // Misses are kept as well, so an unknown name is searched for once per current locale. Having
  // the locale in the key keeps answers apart after setCurrent; entries are never dropped.
  static std::map<std::string, std::optional<std::string>> known;
  const std::string current = Locale::current().identifier();
  const std::string key = current + '\n' + name;
  {
    std::lock_guard lock(mutex);
    if (auto it = known.find(key); it != known.end()) return it->second;
  }
  std::optional<std::string> found;
  auto lookIn = [&](const icu::Locale& in, const char* code) {
    auto names = displayNames(in);
    auto shown = names ? displayName(*names, code, true) : std::nullopt;
    return shown && caseInsensitiveCompare(*shown, name) == 0;
  };
  auto english = displayNames(icu::Locale("en"));
  auto local = displayNames(detail::icuLocale(current));
  // First pass, with two shared names objects. Each code is tried in English and then in the
  // current locale, so the earliest code in ICU's null-terminated list wins, whichever of the two
  // languages matched.
  for (const char* const* code = icu::Locale::getISOLanguages(); !found && *code; ++code) {
    for (const auto* names : {english.get(), local.get()}) {
      auto shown = names ? displayName(*names, *code, true) : std::nullopt;
      if (shown && caseInsensitiveCompare(*shown, name) == 0) found = *code;
    }
  }
  // Second pass, comparing each language's name for itself. It needs a new names object per code
  // and so runs only when the first pass found nothing: "Slovenščina" under an English locale is
  // found here, at "sl".
  for (const char* const* code = icu::Locale::getISOLanguages(); !found && *code; ++code) {
    if (lookIn(icu::Locale(*code), *code)) found = *code;
  }
  // The search ran unlocked, so another thread may have stored the same key meanwhile; emplace
  // then leaves that entry in place.
  std::lock_guard lock(mutex);
  known.emplace(key, found);
  return found;
}

}  // namespace

std::string Locale::canonicalLanguageIdentifier(const std::string& text) {
  if (text.empty()) return text;
  // A name rather than a code: longer than a code, letters (of any script)
  // and spaces only.
  bool name = text.size() > 3;
  // The hyphen in "en-US" or the underscore in "sl_SI" rules out a name, while "Thai" passes. The
  // unsigned type makes the bytes of UTF-8 letters compare as 0x80 and above.
  for (unsigned char c : text) {
    name = name && (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ');
  }
  if (name) {
    if (auto code = languageNamed(text)) return *code;
  }
  icu::Locale locale = detail::icuLocale(text);
  UErrorCode status = U_ZERO_ERROR;
  std::string tag = locale.toLanguageTag<std::string>(status);
  // "und" is the tag for an undetermined language; the caller then gets the text back unchanged.
  if (U_FAILURE(status) || tag.empty() || tag == "und") return text;
  return tag;
}

// The template "j" asks for the locale's preferred hour form: "h a" has a day-period letter and
// gives false, "HH" gives true.
bool Locale::uses24HourClock(const Locale& locale) {
  std::string pattern = DateFormatter::dateFormatFromTemplate("j", locale);
  // Only unquoted letters count: "HH 'Uhr'" is still a 24-hour pattern.
  bool quoted = false;
  for (char c : pattern) {
    // A doubled apostrophe, which stands for a literal one, flips the flag twice and leaves it as
    // it was.
    if (c == '\'') quoted = !quoted;
    else if (!quoted && (c == 'a' || c == 'b' || c == 'B')) return false;
  }
  return true;
}

}  // namespace platform::foundation
