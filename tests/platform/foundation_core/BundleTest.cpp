/*
 * Tests resource lookup and info dictionaries of bundles. The fixture writes a small resource tree
 * into a temporary folder and points an environment variable at it, and the main bundle is then
 * expected to read from there. Other bundles are opened by path inside the same tree. The last
 * test stands outside the fixture and checks the app's own info values instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/base/UUID.h"
#include "platform/foundation/Bundle.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;
using base::Any;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh UUID in the name keeps tests and parallel runs out of one another's folders.
    root_ = base::Paths::join(base::Paths::tmp(), "bundle-" + base::makeUUIDString());
    for (const char* file : {"Info.json", "logo.png", "config", "theme/colors.json", "fr.lproj/Localizable.strings",
                             "en.lproj/Localizable.strings", "en.lproj/help.html", "Base.lproj/Main.nib",
                             "theme/de.lproj/names.txt", "Dark.bundle/images/bg.png"}) {
      // The relative path doubles as the content, as lookup is judged by path and not by what a
      // file holds.
      put(file, file);
    }
    // Overwrites the placeholder written by the loop with real JSON. It sets no development
    // region, so the lookups that fall back to "en.lproj" rely on the default one.
    put("Info.json",
        R"({"CFBundleIdentifier":"tv.test.app","CFBundleVersion":"7","AlwaysOverrideWithLocalConfig":true})");
    // The main bundle has to follow this variable as it stands now: when tests share a process, a
    // path remembered from an earlier test would name a deleted folder.
    env_.set("LUMIDOR_RESOURCES", root_.c_str());
  }
  void TearDown() override { fs::remove_all(root_); }
  void put(const std::string& relative, const std::string& text) {
    fs::path p = fs::path(root_) / relative;
    // An output stream doesn't create missing folders, so the parents have to exist first.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string at(const std::string& relative) const { return base::Paths::join(root_, relative); }

  std::string root_;
  testenv::ScopedEnv env_;
};

TEST_F(BundleTest, FindsResources) {
  struct Case {
    const char *name, *type, *subdirectory, *localization;
    // Relative to the root; nullopt means that nothing may be found.
    std::optional<std::string> found;
  };
  // The extension may be part of the name or given apart, with or without its dot. Asking for a
  // localization narrows the search: "help" exists in "en.lproj" but is not found for "fr".
  // Without one, the strings file comes from "en.lproj" although "fr.lproj" has it too.
  const Case cases[] = {
      {"logo", "png", "", "", "logo.png"},
      {"logo.png", "", "", "", "logo.png"},
      {"logo", ".png", "", "", "logo.png"},
      {"config", "", "", "", "config"},
      {"colors", "json", "theme", "", "theme/colors.json"},
      {"colors", "json", "", "", std::nullopt},  // not searched below the top
      {"Localizable", "strings", "", "fr", "fr.lproj/Localizable.strings"},
      {"Localizable", "strings", "", "fr.lproj", "fr.lproj/Localizable.strings"},
      {"Localizable", "strings", "", "", "en.lproj/Localizable.strings"},  // development region
      {"Localizable", "strings", "", "de", std::nullopt},
      {"help", "html", "", "fr", std::nullopt},  // only the asked localization
      {"Main", "nib", "", "", "Base.lproj/Main.nib"},
      {"names", "txt", "theme", "de", "theme/de.lproj/names.txt"},
      {"logo", "jpg", "", "", std::nullopt},
      {"theme", "", "", "", std::nullopt},  // folders are not resources
      {"", "png", "", "", std::nullopt},
  };
  Bundle& main = Bundle::main();
  EXPECT_EQ(main.resourcePath(), root_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "." + c.type + " in '" + c.subdirectory + "' for '" + c.localization + "'");
    auto path = main.pathForResource(c.name, c.type, c.subdirectory, c.localization);
    EXPECT_EQ(path, c.found ? std::optional<std::string>(at(*c.found)) : std::nullopt);
  }
}

TEST_F(BundleTest, InfoDictionaryAndOtherBundles) {
  Bundle& main = Bundle::main();
  EXPECT_EQ(main.bundleIdentifier(), "tv.test.app");
  // The version is text in the JSON and has to stay text, not become the number 7.
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleVersion"), Any("7"));
  EXPECT_TRUE(main.objectForInfoDictionaryKey("AlwaysOverrideWithLocalConfig").isBool());
  EXPECT_TRUE(main.objectForInfoDictionaryKey("Missing").isNull());
  // Keys keep the order of the file, which is not alphabetical here.
  EXPECT_EQ(main.infoDictionary().keys(),
            (std::vector<std::string>{"CFBundleIdentifier", "CFBundleVersion", "AlwaysOverrideWithLocalConfig"}));

  auto dark = Bundle::bundleWithPath(at("Dark.bundle"));
  // Fatal, since the bundle is dereferenced next.
  ASSERT_NE(dark, nullptr);
  EXPECT_EQ(dark->pathForResource("bg", "png", "images"), at("Dark.bundle/images/bg.png"));
  EXPECT_TRUE(dark->infoDictionary().empty());  // no Info.json there
  EXPECT_EQ(dark->bundleIdentifier(), "");
  EXPECT_EQ(Bundle::bundleWithPath(at("Light.bundle")), nullptr);
  // The path exists but is a file, and a bundle has to be a folder.
  EXPECT_EQ(Bundle::bundleWithPath(at("logo.png")), nullptr);
}

// Uses no fixture, so no temporary tree stands in for the app's resources.
TEST(BundleShippedTest, AppInfoFromTheResourcesFolder) {
  testenv::ScopedEnv env;
  // Null is passed here so that a folder set outside the test doesn't decide the result.
  env.set("LUMIDOR_RESOURCES", nullptr);
  Bundle& main = Bundle::main();
  EXPECT_EQ(main.bundleIdentifier(), "tv.lumidor.app");
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleDisplayName"), Any("Lumidor TV"));
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleShortVersionString"), Any("1.0.0"));
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleVersion"), Any("100"));
  // Compared with a false value: a missing key would read as null, as the fixture's test shows.
  EXPECT_EQ(main.objectForInfoDictionaryKey("AlwaysOverrideWithLocalConfig"), Any(false));
  EXPECT_EQ(main.objectForInfoDictionaryKey("UISupportedInterfaceOrientations")[1],
            Any("UIInterfaceOrientationLandscapeRight"));
}

}  // namespace
}  // namespace platform::foundation
