#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/KLLanguage.h"

namespace lumidor {

// The text of a localisation key in the current or a named language. Tables
// in the documents folder are preferred over the app's own.
class KLLocalizationManager {
 public:
  static KLLocalizationManager& sharedInstance();

  // The key's text, or the key itself when no table has it. No code means
  // the current language.
  std::string getLocalisationForKey(const std::string& key, const std::optional<std::string>& languageCode) const;
  // The current label up to its first "-".
  std::string currentLanguageIsoLabel() const;
  std::shared_ptr<const KLLanguage> currentLanguage() const { return currentLanguage_; }

 private:
  KLLocalizationManager();
  std::shared_ptr<const KLLanguage> currentLanguage_;
};

}  // namespace lumidor
