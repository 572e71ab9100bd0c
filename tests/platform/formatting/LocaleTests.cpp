/*
 * Checks the locale's language names, identifiers, preferred languages and clock style, and the
 * text operations that depend on a locale. Expectations are literal strings, many of them backed
 * by ICU's locale data. The fixture sets en_US as the current locale before each test and clears
 * both the locale and the preferred languages afterwards, so a test may change them freely.
 */
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextICU.h"
#include "platform/formatting/FormattingFixture.h"

using namespace platform::foundation;

namespace {

TEST_F(FormattingTest, LanguageDisplayNames) {
  struct Case {
    const char* code;
    const char* in;
    std::optional<std::string> expected;
  } cases[] = {
      {"sl", "en", "Slovenian"},
      {"sl", "sl", "slovenščina"},
      {"de", "sl_SI", "nemščina"},
      {"en-US", "en", "English"},  // the language part only
      {"xx", "en", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Locale::displayNameForLanguage(c.code, Locale(c.in)), c.expected) << c.code;
  EXPECT_EQ(Locale("en").displayNameForIdentifier("en_US"), "English (United States)");
  // An unknown language leaves the whole identifier without a name, even though its region is
  // known.
  EXPECT_EQ(Locale("en").displayNameForIdentifier("xx_US"), std::nullopt);
}

TEST_F(FormattingTest, CanonicalLanguageIdentifiers) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"en_US", "en-US"}, {"EN", "en"}, {"sl-SI", "sl-SI"}, {"zh_Hant_TW", "zh-Hant-TW"}, {"Slovenian", "sl"}};
  // Underscores become hyphens, the language is lowercased, and even an English language name is
  // turned into its code.
  for (const auto& c : cases) EXPECT_EQ(Locale::canonicalLanguageIdentifier(c.text), c.expected) << c.text;
}

TEST_F(FormattingTest, CurrentLocaleAndPreferredLanguages) {
  EXPECT_EQ(Locale::current().identifier(), "en_US");
  Locale::setCurrent(Locale("sl_SI"));
  EXPECT_EQ(Locale::current().languageCode(), "sl");
  EXPECT_EQ(Locale::current().countryCode(), "SI");
  // With no list set, the preferred languages follow from the current locale, written with a
  // hyphen.
  EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"sl-SI"});
  Locale::setPreferredLanguages(std::vector<std::string>{"de-DE", "en"});
  EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de-DE", "en"}));
}

TEST_F(FormattingTest, TwentyFourHourClockByLocale) {
  EXPECT_FALSE(Locale::uses24HourClock(Locale("en_US")));
  EXPECT_TRUE(Locale::uses24HourClock(Locale("de_DE")));  // "HH 'Uhr'": the quoted text does not count
  EXPECT_TRUE(Locale::uses24HourClock(Locale("sl_SI")));
}

TEST_F(FormattingTest, LocaleAwareTextOperations) {
  EXPECT_EQ(localizedCaseInsensitiveCompare("abc", "ABD"), -1);
  EXPECT_EQ(localizedCaseInsensitiveCompare("ČAS", "čas"), 0);
  // Once case counts, the lowercase form sorts first, so the uppercase one compares as greater.
  EXPECT_EQ(localizedCompare("ČAS", "čas"), 1);
  // č is its own letter after c in Slovenian, a c with an accent in English.
  EXPECT_EQ(localizedCaseInsensitiveCompare("ča", "cb", Locale("en")), -1);
  EXPECT_EQ(localizedCaseInsensitiveCompare("ča", "cb", Locale("sl")), 1);
  // Case folding turns ß into ss, so texts of different length can be equal.
  EXPECT_EQ(caseInsensitiveCompare("Straße", "STRASSE"), 0);

  EXPECT_EQ(uppercase("istanbul", Locale("en")), "ISTANBUL");
  // Turkish pairs i with a dotted capital İ, so the result depends on the locale passed in.
  EXPECT_EQ(uppercase("istanbul", Locale("tr")), "İSTANBUL");
  EXPECT_EQ(lowercase("ŠKOFJA LOKA"), "škofja loka");
  // The rest of each word is lowercased too, and a word may begin right after a bracket.
  EXPECT_EQ(capitalized("slovenščina (SLOVENIJA)"), "Slovenščina (Slovenija)");

  EXPECT_EQ(utf16Length("čas"), 3u);
  // The emoji lies outside the basic plane and takes two UTF-16 units, which with the letter makes
  // 3.
  EXPECT_EQ(utf16Length("😀a"), 3u);
  EXPECT_EQ(fromUTF16(toUTF16("čas 😀")), "čas 😀");
  // Starting at unit 2 skips both halves of the emoji; only three units are left, so the 10 is cut
  // to the end of the text.
  EXPECT_EQ(utf16Substring("😀čas", 2, 10), "čas");
}

}  // namespace
