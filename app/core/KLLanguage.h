#pragma once
#include <cstdint>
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

// One language of the app, known by its label ("en", "sl", "pt_BR").
class KLLanguage {
 public:
  explicit KLLanguage(std::string isoLabel);
  static KLLanguageIsoCode languageIsoCodeFromString(const std::string& label);

  const std::string& isoLabel() const { return isoLabel_; }
  KLLanguageIsoCode isoCode() const { return isoCode_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
  KLLanguageIsoCode isoCode_;
  std::string isoLabel_;
};

}  // namespace lumidor
