// The theme: the shipped configuration, colours, fonts, images, and the
// package update from the simulated middleware (200, 304, bad packages).
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "core/NSUserDefaults+Additions.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"
#include "sim/ZipWriter.h"
#include "support/LogCapture.h"
#include "support/SourceTree.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;
using platform::ui::Color;

std::string storage() { return KLThemeManager::p_localThemeStoragePath(); }
bool exists(const std::string& path) { return FileUtil::fileExists(path); }

// A colour from 0-255 components, compared with a little slack.
void expectColor(const std::optional<Color>& color, int r, int g, int b, int a = 255) {
  ASSERT_TRUE(color.has_value());
  EXPECT_NEAR(color->red, r / 255.0, 1e-9);
  EXPECT_NEAR(color->green, g / 255.0, 1e-9);
  EXPECT_NEAR(color->blue, b / 255.0, 1e-9);
  EXPECT_NEAR(color->alpha, a / 255.0, 1e-9);
}

TEST(ThemeManagerTest, StartsFromTheShippedConfiguration) {
  platform::testing::LogCapture log;
  auto& theme = KLThemeManager::sharedInstance();
  EXPECT_TRUE(log.contains("Loaded ThemeManager."));
  // The shipped file holds every key.
  for (const char* key : {"font-family", "color-background", "color-focus-background", "image-menu-logo", "tab-home",
                          "epg-images", "playout-button-ok"}) {
    EXPECT_FALSE(log.contains(std::string(key) + " in configuration is null or empty.")) << key;
  }
  EXPECT_EQ(theme.themeName(), "default");
  EXPECT_EQ(theme.fontFamily(), "OpenSans");
  expectColor(theme.colorBackground(), 0x12, 0x16, 0x1F);
  expectColor(theme.colorFlingOverlayBackground(), 0, 0, 0, 0xCC);
  EXPECT_EQ(theme.imageBackground(), "background");
  EXPECT_EQ(theme.tabHomeLayout(), 1);
  EXPECT_EQ(theme.epgOrientation(), 3);
  EXPECT_EQ(theme.searchDisplayOption(), 0);
  EXPECT_TRUE(theme.playoutButtonShare());

  // No package yet: the fallback images of the shipped theme, at the screen's scale.
  EXPECT_FALSE(theme.themeImageNamed("logo"));
  auto logo = theme.getImageForKey("logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->scale(), 2.0);
  EXPECT_EQ(logo->pixelWidth(), 48u);
  EXPECT_FALSE(theme.getImageForKey("no-such-image"));
}

TEST(ThemeManagerTest, ColourValues) {
  auto& theme = KLThemeManager::sharedInstance();
  struct Case {
    const char* name;
    Any value;
    bool missing;  // logged as missing, the previous colour kept
    int r, g, b, a;
  };
  const Case cases[] = {
      {"#RRGGBB", "#336699", false, 0x33, 0x66, 0x99, 255},
      {"RRGGBB without #", "ff0000", false, 255, 0, 0, 255},
      {"#RGB", "#0F8", false, 0x00, 0xFF, 0x88, 255},
      {"#ARGB", "#80F0", false, 0x00, 0xFF, 0x00, 0x88},
      {"#AARRGGBB", "#80112233", false, 0x11, 0x22, 0x33, 0x80},
      {"lower case", "#abcdef", false, 0xAB, 0xCD, 0xEF, 255},
      {"five digits", "#12345", true, 0, 0, 0, 0},
      {"seven digits", "#1234567", true, 0, 0, 0, 0},
      {"empty", "", true, 0, 0, 0, 0},
      {"only #", "#", true, 0, 0, 0, 0},
      {"null", Any(), true, 0, 0, 0, 0},
      {"a list", Any(platform::base::Array{Any("#fff")}), true, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    theme.parseAndUpdateConfigData(Dictionary{{"color-bar", "#010203"}}, false);
    platform::testing::LogCapture log;
    theme.parseAndUpdateConfigData(Dictionary{{"color-bar", c.value}}, false);
    EXPECT_EQ(log.contains("color-bar in configuration is null or empty."), c.missing);
    if (c.missing) {
      expectColor(theme.colorBar(), 1, 2, 3);
    } else {
      expectColor(theme.colorBar(), c.r, c.g, c.b, c.a);
    }
  }
}

TEST(ThemeManagerTest, KindsOfValuesAndTheFontFamily) {
  auto& theme = KLThemeManager::sharedInstance();
  platform::testing::LogCapture log;
  theme.parseAndUpdateConfigData(Dictionary{{"font-family", "dejavuserif"},
                                            {"image-logo", ""},
                                            {"tab-home", "0"},
                                            {"epg-orientation", "2x"},
                                            {"tab-video", ""},
                                            {"playout-button-ok", "no"}},
                                 false);
  EXPECT_EQ(theme.fontFamily(), "DejaVuSerif");
  EXPECT_EQ(theme.imageLogo(), "");  // any present string is taken
  EXPECT_EQ(theme.tabHomeLayout(), 0);
  EXPECT_EQ(theme.epgOrientation(), 2);  // the text's leading number
  EXPECT_EQ(theme.tabVideoLayout(), 1);  // an empty text is missing: unchanged
  EXPECT_TRUE(log.contains("tab-video in configuration is null or empty."));
  EXPECT_FALSE(theme.playoutButtonOK());
  // Every key absent from the dictionary is logged, once.
  EXPECT_EQ(log.count("color-background in configuration is null or empty."), 1u);

  theme.parseAndUpdateConfigData(Dictionary{{"font-family", "comicsans"}}, false);
  EXPECT_EQ(theme.fontFamily(), "DejaVuSerif");  // an unknown family changes nothing
}

TEST(ThemeManagerTest, FontsBySizeClassAndWeight) {
  auto& theme = KLThemeManager::sharedInstance();
  auto& device = platform::ui::Device::currentDevice();
  const double phoneDivisor = static_cast<double>(1.6f);
  struct Case {
    const char* family;
    bool tablet;
    std::uint64_t size, weight;
    const char* fontName;  // nullptr: the system font
    double points;
  };
  const Case cases[] = {
      {"OpenSans", false, 1, 4, "OpenSans-Bold", 14 / phoneDivisor},
      {"OpenSans", true, 1, 4, "OpenSans-Bold", 14},
      {"OpenSans", true, 7, 2, "OpenSans-Light", 36},
      {"OpenSans", true, 3, 3, "OpenSans-Semibold", 22},
      {"OpenSans", true, 0, 1, "OpenSans", 10},
      {"OpenSans", true, 8, 0, "OpenSans", 10},
      {"DejaVuSerif", true, 2, 2, nullptr, 18},  // no light face registered
      {"", true, 4, 4, nullptr, 26},
      {"", false, 5, 1, nullptr, 30 / phoneDivisor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size) + "/" + std::to_string(c.weight));
    theme.setFontFamily(c.family);
    device.setUserInterfaceIdiom(c.tablet ? platform::ui::UserInterfaceIdiom::pad
                                          : platform::ui::UserInterfaceIdiom::phone);
    auto font = theme.fontWithFontSize(c.size, c.weight);
    ASSERT_TRUE(font);
    if (c.fontName) {
      EXPECT_FALSE(font->isSystemFont());
      EXPECT_EQ(font->fontName(), c.fontName);
    } else {
      EXPECT_TRUE(font->isSystemFont());
    }
    EXPECT_DOUBLE_EQ(font->pointSize(), c.points);
  }
  device.reset();
}

TEST(ThemeManagerTest, EntryNamesThatMayBeWritten) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"logo.png", true},         {"images/logo.png", true},  {"a..b.png", true},
      {"../logo.png", false},     {"images/../../x.png", false}, {"..", false},
      {"/etc/x.json", false},     {"\\x.png", false},         {"..\\x.png", false},
      {"C:x.png", false},         {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KLThemeManager::isSafeEntryName(c.name), c.safe);
  }
}

// The theme against the simulated middleware's package route.
class ThemeUpdateTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    setThemeUrl(baseUrl() + "/restapi/themes/{regionId}/theme@{scale}x.zip");
    KLThemeManager::sharedInstance();
  }

  static void setThemeUrl(const std::string& url) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.THEME_URL", url}}, true);
  }

  // Runs one update to its end (handlers and unpacking).
  bool update() {
    auto& theme = KLThemeManager::sharedInstance();
    const auto before = theme.remoteUpdatesFinished();
    const bool started = theme.updateThemeFromRemote();
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return theme.remoteUpdatesFinished() > before; }, 60));
    theme.waitForPendingUpdates();
    return started;
  }

  static std::string pngOf(const std::string& name) {
    return *FileUtil::readFile(lumidor_test::sourcePath("sim/data/theme/" + name));
  }
};

TEST_F(ThemeUpdateTest, PackageThenNotModified) {
  auto& theme = KLThemeManager::sharedInstance();
  platform::testing::LogCapture log;
  ASSERT_TRUE(update());

  // Unpacked flat: theme.json and the images of scale 2; the merge written.
  EXPECT_TRUE(exists(storage() + "/theme.json"));
  EXPECT_TRUE(exists(storage() + "/logo@2x.png"));
  EXPECT_FALSE(exists(storage() + "/logo.png"));
  EXPECT_TRUE(exists(storage() + "/theme.plist"));
  EXPECT_EQ(log.count("Theme updated successfully"), 1u);

  // The package's values over the shipped ones; keys it lacks keep theirs.
  // The operator's face is the one the app ships, whose every weight is a
  // face of its own: the screens' pictures the tests keep, drawn with the
  // shipped theme, show the text a person sees, and no label of a weight the
  // family lacks falls back to another face beside its neighbours.
  EXPECT_EQ(theme.fontFamily(), "OpenSans");
  for (std::uint64_t weight = 0; weight <= 4; ++weight) {
    auto font = theme.fontWithFontSize(2, weight);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->isSystemFont()) << "weight " << weight << " falls back to the system face";
    EXPECT_EQ(font->fontName().rfind("OpenSans", 0), 0u) << font->fontName();
  }
  // Alerts, statuses and the sign-in help, in the system font, are set in
  // that face too: no screen mixes two.
  EXPECT_EQ(platform::ui::TextMetrics::faceFileForFont(*platform::ui::Font::systemFontOfSize(14)),
            platform::ui::TextMetrics::faceFileForFont(*theme.fontWithFontSize(2, 0)));
  expectColor(theme.colorBackground(), 0x0A, 0x19, 0x2F);
  expectColor(theme.colorBar(), 0x1B, 0x21, 0x30);
  EXPECT_EQ(theme.tabSubscriptionsLayout(), 1);
  EXPECT_EQ(theme.searchDisplayOption(), 1);
  EXPECT_EQ(theme.epgOrientation(), 4);
  EXPECT_TRUE(theme.playoutButtonShare()) << "the players offer sharing";
  EXPECT_FALSE(log.contains("color-bar in configuration is null or empty."));

  // The package's image wins over the shipped one.
  auto logo = theme.getImageForKey("logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->pixelWidth(), 60u);
  platform::ui::Screen::mainScreen().setScale(3);
  ASSERT_TRUE(theme.themeImageNamed("logo"));
  EXPECT_EQ(theme.themeImageNamed("logo")->pixelWidth(), 60u);
  platform::ui::Screen::mainScreen().setScale(1);
  EXPECT_FALSE(theme.themeImageNamed("logo"));  // no plain logo.png in a scale-2 package
  platform::ui::Screen::mainScreen().reset();

  // Unchanged on the middleware: 304, the stored theme.json applied again.
  theme.parseAndUpdateConfigData(Dictionary{{"color-background", "#000000"}}, false);
  ASSERT_TRUE(update());
  expectColor(theme.colorBackground(), 0x0A, 0x19, 0x2F);
  EXPECT_EQ(log.count("Theme updated successfully"), 2u);

  const auto seen = sim_.requestsTo("THEME_URL");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].hasHeader("If-Modified-Since"));
  EXPECT_EQ(seen[1].header("If-Modified-Since"), "Mon, 01 Dec 2025 10:00:00 GMT");
  EXPECT_EQ(seen[1].status, 304);

  // After the local theme is removed the stamp goes too: the whole package again.
  theme.clearLocalTheme();
  EXPECT_FALSE(exists(storage()));
  ASSERT_TRUE(update());
  const auto again = sim_.requestsTo("THEME_URL");
  ASSERT_EQ(again.size(), 3u);
  EXPECT_FALSE(again[2].hasHeader("If-Modified-Since"));
  EXPECT_EQ(again[2].status, 200);
  EXPECT_TRUE(exists(storage() + "/theme.plist"));
}

// The theme's pictures follow its files: a package's image written over
// the one shown, or the package removed, shows at once.
TEST_F(ThemeUpdateTest, PicturesFollowTheStoredTheme) {
  auto& theme = KLThemeManager::sharedInstance();
  ASSERT_TRUE(update());
  ASSERT_TRUE(theme.getImageForKey("logo"));
  EXPECT_EQ(theme.getImageForKey("logo")->pixelWidth(), 60u);

  // A picture of the same length, other pixels: another width in its header.
  std::string logo = pngOf("logo@2x.png");
  ASSERT_GT(logo.size(), 24u);
  logo[19] = static_cast<char>(static_cast<unsigned char>(logo[19]) + 10);
  std::ofstream(storage() + "/logo@2x.png", std::ios::binary) << logo;
  ASSERT_TRUE(theme.getImageForKey("logo"));
  EXPECT_EQ(theme.getImageForKey("logo")->pixelWidth(), 70u);

  theme.clearLocalTheme();
  ASSERT_TRUE(theme.getImageForKey("logo"));
  EXPECT_EQ(theme.getImageForKey("logo")->pixelWidth(), 48u);  // the shipped one
}

TEST_F(ThemeUpdateTest, ANewLaunchReadsTheStoredMerge) {
  ASSERT_TRUE(update());
  auto& theme = KLThemeManager::sharedInstance();
  const Dictionary stored = theme.p_themeConfiguration();
  EXPECT_EQ(stored["font-family"].stringValue(), "opensans");
  EXPECT_EQ(stored["color-bar"].stringValue(), "#1B2130");  // from the shipped configuration
  EXPECT_EQ(theme.p_defaultThemeFilePath(), Paths::resourcesDir() + "/default.bundle/configuration.json");
}

TEST_F(ThemeUpdateTest, UnsafeAndOtherEntriesAreSkipped) {
  auto& theme = KLThemeManager::sharedInstance();
  const std::string png = pngOf("logo@2x.png");
  const std::string outside = Paths::applicationSupport() + "/evil.png";
  const std::string absolute = Paths::tmp() + "/absolute.png";
  sim_.addFault("GET", "THEME_URL",
                sim::Fault::withStatus(200,
                                       sim::zipArchive({{"../evil.png", png},
                                                        {absolute, png},
                                                        {"../../../theme.json", "{\"color-bar\":\"#FF0000\"}"},
                                                        {"readme.txt", "not a theme file"},
                                                        {"images/", ""},
                                                        {"images/logo@2x.png", png},
                                                        {"theme.json", "{\"color-background\":\"#102030\"}"},
                                                        {"menu_logo@2x.png", png}}),
                                       "application/zip"));
  platform::testing::LogCapture log;
  ASSERT_TRUE(update());

  EXPECT_FALSE(exists(outside));
  EXPECT_FALSE(exists(absolute));
  EXPECT_EQ(log.count("Skipped theme package entry with an unsafe name"), 3u);
  EXPECT_FALSE(exists(storage() + "/readme.txt"));
  // A folder part is not created, so that entry fails alone.
  EXPECT_TRUE(log.contains("Failed to write file: images/logo@2x.png to " + storage()));
  EXPECT_TRUE(exists(storage() + "/menu_logo@2x.png"));
  // The rest of the package applies.
  expectColor(theme.colorBackground(), 0x10, 0x20, 0x30);
  expectColor(theme.colorBar(), 0x1B, 0x21, 0x30);
  EXPECT_TRUE(log.contains("Theme updated successfully"));
}

TEST_F(ThemeUpdateTest, PackagesThatCannotBeUnpacked) {
  auto& theme = KLThemeManager::sharedInstance();
  ASSERT_TRUE(update());  // a good package first: theme.plist and a stamp
  ASSERT_TRUE(exists(storage() + "/theme.plist"));
  theme.parseAndUpdateConfigData(Dictionary{{"color-background", "#000001"}}, false);

  {  // An entry whose data fails its checksum: the walk stops, the folder goes.
    sim_.addFault("GET", "THEME_URL",
                  sim::Fault::withStatus(
                      200, sim::zipArchiveWithBadChecksum({{"theme.json", "{\"color-background\":\"#FFFFFF\"}"}}, 0),
                      "application/zip"));
    platform::testing::LogCapture log;
    ASSERT_TRUE(update());
    EXPECT_TRUE(log.contains("Failed to unzip theme resource: theme.json !"));
    EXPECT_FALSE(exists(storage()));
    expectColor(theme.colorBackground(), 0, 0, 1);  // the theme in memory stays
  }
  {  // The next update finds no theme.plist, drops the stamp and fetches everything.
    ASSERT_TRUE(update());
    const auto seen = sim_.requestsTo("THEME_URL");
    EXPECT_FALSE(seen.back().hasHeader("If-Modified-Since"));
    EXPECT_TRUE(exists(storage() + "/theme.plist"));
  }
  {  // Bytes that are not an archive: logged; nothing written, nothing removed.
    sim_.addFault("GET", "THEME_URL", sim::Fault::withStatus(200, "not a zip at all", "application/zip"));
    platform::testing::LogCapture log;
    ASSERT_TRUE(update());
    EXPECT_TRUE(log.contains("Failed to read data from zip file"));
    EXPECT_TRUE(exists(storage() + "/theme.plist"));
    EXPECT_FALSE(log.contains("Theme updated successfully"));
  }
}

TEST_F(ThemeUpdateTest, NotModifiedWithoutAStoredThemeJson) {
  auto& theme = KLThemeManager::sharedInstance();
  const auto before = theme.colorBackground();
  sim_.addFault("GET", "THEME_URL", sim::Fault::withStatus(304));
  platform::testing::LogCapture log;
  ASSERT_TRUE(update());
  EXPECT_TRUE(log.contains("Could not read Theme theme.json. Error: "));
  EXPECT_FALSE(log.contains("Theme updated successfully"));
  EXPECT_EQ(theme.colorBackground(), before);
}

// A merge that cannot be stored (a folder stands where theme.plist goes)
// is said with its error: the theme shown is the new one, but the next
// launch will not find it.
TEST_F(ThemeUpdateTest, AMergeThatCannotBeStoredIsSaid) {
  ASSERT_TRUE(FileUtil::createDirectories(storage() + "/theme.plist"));
  platform::testing::LogCapture log;
  ASSERT_TRUE(update());
  EXPECT_TRUE(log.contains("Failed to write Theme theme.plist. Error: ")) << "the lost merge went unsaid";
  EXPECT_EQ(KLThemeManager::sharedInstance().epgOrientation(), 4) << "the package's theme is shown";
}

TEST_F(ThemeUpdateTest, FailuresLeaveTheThemeAsItIs) {
  auto& theme = KLThemeManager::sharedInstance();
  const auto before = theme.colorBackground();
  {
    sim_.addFault("GET", "THEME_URL", sim::Fault::withStatus(503));
    platform::testing::LogCapture log;
    ASSERT_TRUE(update());
    EXPECT_TRUE(log.contains("Failed to fetch Theme package."));
  }
  {  // No request can be made: the answer is NO at once.
    setThemeUrl(baseUrl() + "/restapi/themes/{regionId}/theme@{scale}x.tar");
    platform::testing::LogCapture log;
    EXPECT_FALSE(theme.updateThemeFromRemote());
    platform::dispatch::drainMain();
    EXPECT_TRUE(log.contains("Failed to fetch Theme package."));
  }
  EXPECT_EQ(sim_.requestsTo("THEME_URL").size(), 1u);
  EXPECT_EQ(theme.colorBackground(), before);
  EXPECT_FALSE(exists(storage()));
}

// A zip archive of deflated entries as libzip writes them (the simulator's
// writer only stores), so zeros make a tiny package that unpacks to a lot.
std::string deflatedZip(const std::vector<sim::ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    ADD_FAILURE() << "libzip cannot write an archive";
    if (buffer) zip_source_free(buffer);
    return {};
  }
  zip_source_keep(buffer);
  for (const auto& entry : entries) {
    zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << entry.name;
    if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
    out.resize(static_cast<std::size_t>(st.size));
    EXPECT_EQ(zip_source_read(buffer, out.data(), out.size()), static_cast<zip_int64_t>(out.size()));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return out;
}

// The archive with the declared uncompressed size of the entry `name` (in
// its local header and in the central directory) replaced by `size`.
std::string withDeclaredSize(std::string zip, const std::string& name, std::uint32_t size) {
  auto read16 = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8); };
  auto read32 = [&](std::size_t at) { return read16(at) | read16(at + 2) << 16; };
  auto write32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(value >> (8 * i));
  };
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return zip;
  std::size_t entry = read32(end + 16);
  for (std::size_t i = read16(end + 10); i > 0; --i) {
    if (zip.compare(entry + 46, read16(entry + 28), name) == 0) {
      write32(entry + 24, size);
      write32(read32(entry + 42) + 22, size);
    }
    entry += 46 + read16(entry + 28) + read16(entry + 30) + read16(entry + 32);
  }
  return zip;
}

struct PackageLimitCase {
  const char* name;
  std::function<std::string()> package;
  const char* logLine;
  bool applied;        // the package's theme.json took effect
  bool storageKept;    // the theme stored before is still there
};

void PrintTo(const PackageLimitCase& c, std::ostream* os) { *os << c.name; }

class ThemePackageLimitTest : public ThemeUpdateTest, public ::testing::WithParamInterface<PackageLimitCase> {};

TEST_P(ThemePackageLimitTest, PackagesPastALimitAreRefusedWhole) {
  auto& theme = KLThemeManager::sharedInstance();
  ASSERT_TRUE(update());  // a good package first: theme.plist and a stamp
  ASSERT_TRUE(exists(storage() + "/theme.plist"));
  theme.parseAndUpdateConfigData(Dictionary{{"color-background", "#000001"}}, false);

  const std::string package = GetParam().package();
  ASSERT_FALSE(package.empty());
  sim_.addFault("GET", "THEME_URL", sim::Fault::withStatus(200, package, "application/zip"));
  platform::testing::LogCapture log;
  ASSERT_TRUE(update());
  EXPECT_TRUE(log.contains(GetParam().logLine));
  EXPECT_EQ(log.contains("Theme updated successfully"), GetParam().applied);
  if (GetParam().applied) {
    expectColor(theme.colorBackground(), 0xFF, 0xFF, 0xFF);
  } else {
    expectColor(theme.colorBackground(), 0, 0, 1);
  }
  EXPECT_FALSE(exists(storage() + "/bomb@2x.png"));
  EXPECT_EQ(exists(storage() + "/theme.plist"), GetParam().storageKept);
}

const std::string kWhiteTheme = "{\"color-background\":\"#FFFFFF\"}";

std::vector<sim::ZipEntry> notesAndTheme(std::size_t count) {
  std::vector<sim::ZipEntry> entries;
  for (std::size_t i = 1; i < count; ++i) entries.push_back({"note-" + std::to_string(i) + ".txt", "n"});
  entries.push_back({"theme.json", kWhiteTheme});
  return entries;
}

// Zeros that unpack past the limit: 36 MiB in three images of 12 MiB.
std::string threeImagesOfZeros() {
  static const std::string zeros(std::size_t{12} << 20, '\0');
  return deflatedZip({{"theme.json", kWhiteTheme}, {"a@2x.png", zeros}, {"bomb@2x.png", zeros}, {"c@2x.png", zeros}});
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ThemePackageLimitTest,
    ::testing::Values(
        PackageLimitCase{"AsManyEntriesAsAllowed", [] { return sim::zipArchive(notesAndTheme(KLThemeManager::kMaxPackageEntries)); },
                         "Theme updated successfully", true, true},
        PackageLimitCase{"OneEntryTooMany",
                         [] { return sim::zipArchive(notesAndTheme(KLThemeManager::kMaxPackageEntries + 1)); },
                         "Theme package refused: 2001 entries, more than 2000.", false, true},
        PackageLimitCase{"DeclaredToUnpackPastTheLimit", threeImagesOfZeros,
                         "Theme package refused: it unpacks to more than 33554432 bytes.", false, true},
        PackageLimitCase{"DeclaredSizesThatLie",
                         [] {
                           const std::string zeros(KLThemeManager::kMaxPackageUnpackedSize + (std::size_t{1} << 20), '\0');
                           return withDeclaredSize(deflatedZip({{"theme.json", kWhiteTheme}, {"bomb@2x.png", zeros}}),
                                                   "bomb@2x.png", 16);
                         },
                         // Found while unpacking: what was written goes, the stored theme with it.
                         "Theme package refused: it unpacks to more than 33554432 bytes.", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeManagerTest, ClearingWithoutAStoredThemeIsLogged) {
  platform::testing::LogCapture log;
  KLThemeManager::sharedInstance().clearLocalTheme();
  EXPECT_TRUE(log.contains("Failed to remove local theme. Error: Failed to remove Theme storage path: Error: "));
}

}  // namespace
}  // namespace lumidor
