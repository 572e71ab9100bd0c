/*
 * Ties a language label to a numeric code and to display names. The code is derived from the label
 * at construction, and both travel together on copying; the stored name starts empty and goes
 * through a mutex. localizedName() bypasses that name and asks the platform, while the two static
 * conversions go to the KOLLanguage singleton.
 */
#include "core/KLLanguage.h"

#include <string_view>
#include <utility>

#include "core/KOLLanguage.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextICU.h"

namespace lumidor {

namespace fn = platform::foundation;

// isoCode_ is declared before isoLabel_, so it is computed before the label is moved; swapping the
// fields would derive it from a moved-from string.
KLLanguage::KLLanguage(std::string isoLabel)
    : isoCode_(languageIsoCodeFromString(isoLabel)), isoLabel_(std::move(isoLabel)) {}

KLLanguage::KLLanguage(const KLLanguage& other)
    : name_(other.name()), isoCode_(other.isoCode_), isoLabel_(other.isoLabel_) {}

KLLanguage& KLLanguage::operator=(const KLLanguage& other) {
  if (this == &other) return *this;
  // Read under the other object's lock, released before this one's is taken, so two objects
  // assigned to each other concurrently cannot deadlock.
  std::string name = other.name();
  {
    std::lock_guard lock(nameMutex_);
    name_ = std::move(name);
  }
  isoCode_ = other.isoCode_;
  isoLabel_ = other.isoLabel_;
  return *this;
}

KLLanguageIsoCode KLLanguage::languageIsoCodeFromString(const std::string& label) {
  static constexpr std::pair<std::string_view, KLLanguageIsoCode> kCodes[] = {
      {"en", KLLanguageIsoCodeEn}, {"sl", KLLanguageIsoCodeSl}, {"hr", KLLanguageIsoCodeHr},
      {"bs", KLLanguageIsoCodeBs}, {"es", KLLanguageIsoCodeEs}, {"pt_BR", KLLanguageIsoCodePtBR},
      {"fa", KLLanguageIsoCodeFa},
  };
  for (auto& [text, code] : kCodes)
    if (label == text) return code;
  return KLLanguageIsoCodeUnknown;
}

std::string KLLanguage::name() const {
  std::lock_guard lock(nameMutex_);
  return name_;
}

void KLLanguage::setName(std::string name) {
  std::lock_guard lock(nameMutex_);
  name_ = std::move(name);
}

std::string KLLanguage::localizedName() const {
  fn::Locale own(isoLabel_);
  auto name = own.displayNameForIdentifier(isoLabel_);
  if (!name) return {};
  // Casing follows the language's own locale.
  return fn::capitalized(*name, own);
}

std::string KLLanguage::languageForCode(const std::string& code) {
  return KOLLanguage::sharedInstance().languageForCode(code);
}

std::string KLLanguage::codeForLanguage(const std::string& language) {
  return KOLLanguage::sharedInstance().codeForLanguage(language);
}

}  // namespace lumidor
