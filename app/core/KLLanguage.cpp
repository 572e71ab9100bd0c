#include "core/KLLanguage.h"

#include <string_view>
#include <utility>

namespace lumidor {

KLLanguage::KLLanguage(std::string isoLabel)
    : isoCode_(languageIsoCodeFromString(isoLabel)), isoLabel_(std::move(isoLabel)) {}

KLLanguageIsoCode KLLanguage::languageIsoCodeFromString(const std::string& label) {
  static constexpr std::pair<std::string_view, KLLanguageIsoCode> kCodes[] = {
      {"en", KLLanguageIsoCodeEn}, {"sl", KLLanguageIsoCodeSl},       {"hr", KLLanguageIsoCodeHr},
      {"bs", KLLanguageIsoCodeBs}, {"es", KLLanguageIsoCodeEs},       {"pt_BR", KLLanguageIsoCodePtBR},
      {"fa", KLLanguageIsoCodeFa},
  };
  for (auto& [text, code] : kCodes)
    if (label == text) return code;
  return KLLanguageIsoCodeUnknown;
}

}  // namespace lumidor
