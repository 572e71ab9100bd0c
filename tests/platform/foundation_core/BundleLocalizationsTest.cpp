/*
 * Checks how a localisation is chosen, first as a plain function over two lists and then for a
 * bundle on disk. The second test writes a folder tree, opens it as a bundle and changes the
 * process's preferred languages between its checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleLocalizations.h"
#include "platform/foundation/Locale.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

TEST(BundleLocalizationsTest, TheFirstPreferenceThatFitsChoosesTheBestFit) {
  const List app = {"en", "en-GB", "pt-BR", "sl", "zh-Hant"};
  struct Case {
    List localizations;
    List preferences;
    List chosen;
  };
  // Order of preference outweighs closeness of fit. The plain function is given no bundle, so its
  // development region is "en" and it applies when the list contains it.
  const Case cases[] = {
      {app, {"sl-SI", "en-US"}, {"sl"}},  // region dropped
      {app, {"en-GB"}, {"en-GB"}},        // exact
      {app, {"en-US"}, {"en"}},
      {app, {"pt_BR"}, {"pt-BR"}},           // "_" and "-" alike
      {app, {"PT-br"}, {"pt-BR"}},           // letter case alike
      {app, {"pt-PT"}, {"pt-BR"}},           // another region of the language
      {app, {"zh-Hant-TW"}, {"zh-Hant"}},    // script kept, region dropped
      {app, {"de-DE", "fr", "sl"}, {"sl"}},  // the first preference that fits
      {app, {"de-DE"}, {"en"}},              // nothing fits: the development region
      {{"sl", "hr"}, {"de"}, {"sl"}},        // ... or the first localisation without it
      {{}, {"de"}, {"en"}},
      {app, {}, {"en"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferences.empty() ? std::string("(none)") : c.preferences.front());
    EXPECT_EQ(preferredLocalizationsFromArray(c.localizations, c.preferences), c.chosen);
  }
}

TEST(BundleLocalizationsTest, ABundlesLocalisationsAreItsLprojFolders) {
  fs::path root = fs::path(base::Paths::tmp()) / "bundle-localizations";
  // "Base.lproj" and "images" are there to be left out of the result.
  for (const char* folder : {"sl.lproj", "en.lproj", "Base.lproj", "pt-BR.lproj", "images"})
    fs::create_directories(root / folder);
  std::ofstream(root / "fr.lproj") << "a file, not a localisation";
  // A region other than "en" lets the last fallback check tell the bundle's own setting from the
  // default.
  std::ofstream(root / "Info.json") << R"({"CFBundleDevelopmentRegion":"sl"})";
  auto bundle = Bundle::bundleWithPath(root.string());
  ASSERT_TRUE(bundle);
  // The names come back sorted, although "sl.lproj" was created first.
  EXPECT_EQ(bundleLocalizations(*bundle), (List{"en", "pt-BR", "sl"}));

  Locale::setPreferredLanguages(List{"pt-PT", "en"});
  // "pt-BR" wins although "en" fits exactly, because "pt-PT" is the earlier preference.
  EXPECT_EQ(preferredLocalizations(*bundle), List{"pt-BR"});
  Locale::setPreferredLanguages(List{"ja"});
  EXPECT_EQ(preferredLocalizations(*bundle), List{"sl"});  // its development region
  // The list is static, shared state; clearing it keeps these languages from reaching later tests.
  Locale::setPreferredLanguages(std::nullopt);
}

}  // namespace
}  // namespace platform::foundation
