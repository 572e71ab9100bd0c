/*
 * Checks the language helpers: label to ISO code, a language's own name, its name in the device's
 * language, and free text to a language code. KLLanguage objects hold one label, while the lookups
 * by code or text are asked of both KLLanguage and KOLLanguage, which must agree. Some results
 * depend on the current Locale, so these tests set it for each case and the fixture resets it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/KLLanguage.h"
#include "core/KOLLanguage.h"
#include "platform/foundation/Locale.h"

using lumidor::KLLanguage;
using lumidor::KOLLanguage;
namespace fn = platform::foundation;

namespace {

class LocalizationLanguageTest : public ::testing::Test {
 protected:
  // The locale override is global, so it would otherwise carry over into the next test.
  void TearDown() override { fn::Locale::setCurrent(std::nullopt); }
};

TEST_F(LocalizationLanguageTest, IsoCodesCompareLabelsExactly) {
  // The last entries are near misses: another case, a hyphen for the underscore, a missing region
  // or a trailing space all give Unknown.
  const std::pair<const char*, lumidor::KLLanguageIsoCode> cases[] = {
      {"en", lumidor::KLLanguageIsoCodeEn},         {"sl", lumidor::KLLanguageIsoCodeSl},
      {"hr", lumidor::KLLanguageIsoCodeHr},         {"bs", lumidor::KLLanguageIsoCodeBs},
      {"es", lumidor::KLLanguageIsoCodeEs},         {"pt_BR", lumidor::KLLanguageIsoCodePtBR},
      {"fa", lumidor::KLLanguageIsoCodeFa},         {"EN", lumidor::KLLanguageIsoCodeUnknown},
      {"pt-BR", lumidor::KLLanguageIsoCodeUnknown}, {"pt", lumidor::KLLanguageIsoCodeUnknown},
      {"en ", lumidor::KLLanguageIsoCodeUnknown},   {"", lumidor::KLLanguageIsoCodeUnknown},
  };
  for (const auto& [label, code] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(KLLanguage::languageIsoCodeFromString(label), code);
    KLLanguage language(label);
    // The label is kept as given even when its code is Unknown, so "pt-BR" still reads back as
    // "pt-BR".
    EXPECT_EQ(language.isoLabel(), label);
    EXPECT_EQ(language.isoCode(), code);
    // Building from a label alone leaves the name empty, whereas localizedName works its text out
    // from the label.
    EXPECT_EQ(language.name(), "");
  }
}

TEST_F(LocalizationLanguageTest, LocalizedNameIsTheLanguagesOwnNameCapitalised) {
  fn::Locale::setCurrent(fn::Locale("en_US"));  // must not matter
  // With an English device locale, "hr" must still give "Hrvatski" and not "Croatian".
  const std::pair<const char*, const char*> cases[] = {
      {"en", "English"}, {"sl", "Slovenščina"},           {"hr", "Hrvatski"},
      {"es", "Español"}, {"pt_BR", "Português (Brasil)"}, {"xx", ""},  // no name known
  };
  for (const auto& [label, name] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(KLLanguage(label).localizedName(), name);
  }
}

TEST_F(LocalizationLanguageTest, LanguageNamesForThePlayersMenusUseTheDeviceLocale) {
  struct Case {
    const char* locale;
    const char* code;
    const char* name;
  };
  // Unknown and empty codes fall back to the fixed word "English", even under sl_SI, where the
  // real code "en" gives "angleščina". Names keep the locale's own capitals, so the Slovenian ones
  // start in lower case.
  const Case cases[] = {
      {"en_US", "sl", "Slovenian"}, {"en_US", "de", "German"},  {"sl_SI", "en", "angleščina"},
      {"sl_SI", "de", "nemščina"},  {"en_US", "zz", "English"}, {"sl_SI", "qqq", "English"},
      {"en_US", "", "English"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " in " + c.locale);
    // Set before both lookups, as they read the current locale when called.
    fn::Locale::setCurrent(fn::Locale(c.locale));
    EXPECT_EQ(KOLLanguage::sharedInstance().languageForCode(c.code), c.name);
    EXPECT_EQ(KLLanguage::languageForCode(c.code), c.name);
  }
}

// A track's title names its language in English, in the language itself
// (as the sign-in lists the languages: "Slovenščina", "Hrvatski") or in the
// device's language; each gives the language's code, which the middleware
// keeps for a channel.
TEST_F(LocalizationLanguageTest, CodesAreCanonicalLanguageIdentifiers) {
  struct Case {
    const char* locale;
    const char* text;
    const char* code;
  };
  // Identifiers get hyphens for underscores, and the three-letter "slv" shortens to "sl". Names
  // are matched in English, in the language itself or in the device's language, so "angleščina" is
  // tried under sl_SI. Text that names no language, such as "Audio 2", comes back unchanged, so a
  // caller cannot take the result to be a valid code.
  const Case cases[] = {
      {"en_US", "pt_BR", "pt-BR"},      {"en_US", "en", "en"},          {"en_US", "Slovenian", "sl"},
      {"en_US", "sr_Latn_RS", "sr-Latn-RS"}, {"en_US", "slv", "sl"},     {"en_US", "Slovenščina", "sl"},
      {"en_US", "Hrvatski", "hr"},      {"en_US", "English", "en"},     {"sl_SI", "slovenščina", "sl"},
      {"sl_SI", "angleščina", "en"},    {"sl_SI", "English", "en"},     {"en_US", "Audio 2", "Audio 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.locale);
    fn::Locale::setCurrent(fn::Locale(c.locale));
    EXPECT_EQ(KOLLanguage::sharedInstance().codeForLanguage(c.text), c.code);
    EXPECT_EQ(KLLanguage::codeForLanguage(c.text), c.code);
  }
}

}  // namespace
