/*
 * Passes both lookups to the platform's Locale class; the one instance is created on first use and
 * never destroyed, so it stays usable during program exit.
 */
#include "core/KOLLanguage.h"

#include "platform/foundation/Locale.h"

namespace lumidor {

namespace fn = platform::foundation;

KOLLanguage& KOLLanguage::sharedInstance() {
  static KOLLanguage* instance = new KOLLanguage();
  return *instance;
}

std::string KOLLanguage::codeForLanguage(const std::string& language) const {
  return fn::Locale::canonicalLanguageIdentifier(language);
}

std::string KOLLanguage::languageForCode(const std::string& code) const {
  return fn::Locale::displayNameForLanguage(code, fn::Locale::current()).value_or("English");
}

}  // namespace lumidor
