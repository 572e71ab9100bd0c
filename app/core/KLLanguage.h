#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace lumidor {

enum KLLanguageIsoCode : std::uint64_t {
  KLLanguageIsoCodeUnknown = 0,
  KLLanguageIsoCodeEn = 1,
  KLLanguageIsoCodeSl = 2,
  KLLanguageIsoCodeHr = 3,
  KLLanguageIsoCodeBs = 4,
  KLLanguageIsoCodeEs = 5,
  KLLanguageIsoCodePtBR = 6,
  KLLanguageIsoCodeFa = 7,
};

// One language of the app, known by its label ("en", "sl", "pt_BR") as the
// configuration or the user record gives it.
class KLLanguage {
 public:
  // initWithIsoLabel: keeps the label and derives the code from it.
  explicit KLLanguage(std::string isoLabel);

  // Exact, case-sensitive: "EN" and "pt-BR" are unknown (0).
  static KLLanguageIsoCode languageIsoCodeFromString(const std::string& label);

  const std::string& isoLabel() const { return isoLabel_; }
  KLLanguageIsoCode isoCode() const { return isoCode_; }
  std::string name() const;
  void setName(std::string name);

  // The language's name in its own language, every word capitalised
  // ("sl" → "Slovenščina"); "" when the platform knows no name for it.
  std::string localizedName() const;

  static std::string languageForCode(const std::string& code);
  static std::string codeForLanguage(const std::string& language);

 private:
  // Records are shared between screens; the name is the one settable field.
  mutable std::mutex nameMutex_;
  std::string name_;
  KLLanguageIsoCode isoCode_;
  std::string isoLabel_;

 public:
  KLLanguage(const KLLanguage& other);
  KLLanguage& operator=(const KLLanguage& other);
};

}  // namespace lumidor
