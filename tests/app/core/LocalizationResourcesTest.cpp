/*
 * Compares the strings tables the app ships with the English one, key by key, and then looks a few
 * texts up through the localization manager. The comparison reads the files straight from the
 * resources folder, so the manager's fallback to the key cannot hide a missing text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/KLLocalizationManager.h"
#include "platform/base/Paths.h"
#include "platform/foundation/StringsFile.h"

namespace base = platform::base;
namespace fn = platform::foundation;

namespace {

std::optional<base::Dictionary> shippedTable(const std::string& language) {
  return fn::StringsFile::read(base::Paths::join(base::Paths::resourcesDir(), language + ".lproj/Localizable.strings"));
}

// The printf placeholders of a text, in order ("%@", "%lu", "%ld").
std::vector<std::string> placeholders(const std::string& text) {
  // "%%" is matched so that its second sign does not start a placeholder: in "5%%d" nothing is
  // left to find. The loop then drops it.
  static const std::regex placeholder("%(%|@|l{0,2}[diu]|f)");
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
    if (it->str() != "%%") found.push_back(it->str());
  return found;
}

// Texts are used as formats: a translation whose placeholders differ from
// the English text would print garbage or read arguments that are not there.
TEST(LocalizationResourcesTest, EveryShippedLanguageHasEveryKeyWithTheSamePlaceholders) {
  auto english = shippedTable("en");
  ASSERT_TRUE(english);
  ASSERT_GT(english->size(), 0u);
  for (const char* language : {"sl"}) {
    SCOPED_TRACE(language);
    auto table = shippedTable(language);
    ASSERT_TRUE(table);
    // Equal sizes, together with each English key being found below, rule out extra keys in the
    // translation.
    EXPECT_EQ(table->size(), english->size());
    for (const auto& [key, text] : *english) {
      SCOPED_TRACE(key);
      EXPECT_EQ(key.rfind("RAZIV_", 0), 0u);
      EXPECT_FALSE(text.stringValue().empty());
      const base::Any* translated = table->find(key);
      ASSERT_TRUE(translated);
      EXPECT_EQ(placeholders(translated->stringValue()), placeholders(text.stringValue()));
    }
  }
}

TEST(LocalizationResourcesTest, TheAppsOwnTablesAnswerWithoutDocuments) {
  auto& manager = lumidor::KLLocalizationManager::sharedInstance();
  EXPECT_EQ(manager.getLocalisationForKey("RAZIV_OK", std::nullopt), "OK");
  EXPECT_EQ(manager.getLocalisationForKey("RAZIV_OK", "sl"), "V redu");
  EXPECT_EQ(manager.getLocalisationForKey("RAZIV_CANCEL", "sl"), "Prekliči");
  // The placeholders come back unfilled; putting arguments in is left to the caller.
  EXPECT_EQ(manager.getLocalisationForKey("RAZIV_SHARE_TITLE_VOD", "en"), "Watching %@ with %@");
}

}  // namespace
