#pragma once
#include <string>

namespace lumidor {

// Turns language codes into the names the player's audio and subtitle
// menus show, and names back into codes. Holds no state.
class KOLLanguage {
 public:
  static KOLLanguage& sharedInstance();

  // The platform's canonical form of the text read as a language
  // identifier ("pt_BR" → "pt-BR"; an English name such as "Slovenian" → "sl").
  std::string codeForLanguage(const std::string& language) const;
  // The code's language name in the device's current locale; "English" when
  // the platform knows no name for it.
  std::string languageForCode(const std::string& code) const;

 private:
  KOLLanguage() = default;
};

}  // namespace lumidor
