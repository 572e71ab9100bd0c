// Device, screen and app facts, the installation id and bundle helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "pavkit/Pavkit.h"
#include "platform/base/Paths.h"
#include "platform/base/UUID.h"
#include "platform/base/Any.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/base/ScopedEnv.h"

namespace {

using pavkit::Pavkit;
namespace ui = platform::ui;
namespace fs = std::filesystem;

// Every test starts from the default device and screen, also when several
// tests share one process.
class FreshDevice : public ::testing::Test {
 protected:
  // Device and screen are shared objects, so they are reset before a test, against what ran
  // earlier, and after it, for tests that do not use this fixture.
  void SetUp() override { resetDevice(); }
  void TearDown() override { resetDevice(); }
  static void resetDevice() {
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().reset();
  }
};

// A resources folder of its own, so a test can write the app's information
// file and image variants.
class ResourcesFixture : public FreshDevice {
 protected:
  void SetUp() override {
    // The base set-up has to be called by hand, because this override hides it; without it the
    // image tests would start with whatever device an earlier test left.
    FreshDevice::SetUp();
    // The test's own name is part of the folder name, so two tests of this fixture never see each
    // other's files.
    dir_ = fs::path(platform::base::Paths::home()) /
           (std::string("resources-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An output file stream does not create folders, so without this step write() would fail
    // silently and the tests would read nothing.
    fs::create_directories(dir_);
    env_.set("LUMIDOR_RESOURCES", dir_.c_str());
  }
  void write(const std::string& name, const std::string& content = "x") {
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before the test makes its next call. Writing the same name again replaces the content.
    std::ofstream(dir_ / name) << content;
  }
  std::string pathOf(const std::string& name) const { return dir_.string() + "/" + name; }

  fs::path dir_;
  platform::testenv::ScopedEnv env_;
};

using PavkitDevice = FreshDevice;
using PavkitScreen = FreshDevice;

TEST_F(ResourcesFixture, AppFactsComeFromTheInformationFile) {
  write("Info.json",
        R"({"CFBundleDisplayName": "my TV app", "CFBundleShortVersionString": "2.3.1", "CFBundleVersion": "417"})");
  // Each word gets a capital first letter and small letters after it, so "TV" turns into "Tv".
  EXPECT_EQ(Pavkit::appName(), "My Tv App");
  EXPECT_EQ(Pavkit::appVersion(), "2.3.1");
  EXPECT_EQ(Pavkit::appBuild(), "417");
}

TEST_F(ResourcesFixture, AbsentAppFactsAreNil) {
  write("Info.json", R"({"CFBundleIdentifier": "tv.example"})");
  // The information file is there and valid but lacks these keys; the answer is then no value, not
  // an empty text.
  EXPECT_EQ(Pavkit::appName(), std::nullopt);
  EXPECT_EQ(Pavkit::appVersion(), std::nullopt);
  EXPECT_EQ(Pavkit::appBuild(), std::nullopt);
}

TEST_F(ResourcesFixture, ResourcePathJoinsTheResourceFolderAndTheName) {
  // No such file is written here: the path is only joined, without a look at the disk, unlike
  // imagePathNamed, which gives no value for a missing file.
  EXPECT_EQ(Pavkit::resourcePath("a/b.png"), pathOf("a/b.png"));
}

TEST(PavkitAppFacts, TheShippedAppInformation) {
  // The app's own resources: the display name capitalised word by word.
  EXPECT_EQ(Pavkit::appName(), "Lumidor Tv");
  // Only the presence is checked, so a new version or build number does not break this test.
  EXPECT_TRUE(Pavkit::appVersion().has_value());
  EXPECT_TRUE(Pavkit::appBuild().has_value());
}

TEST_F(PavkitDevice, SystemAndModelTextsComeFromTheDevice) {
  auto& device = ui::Device::currentDevice();
  EXPECT_EQ(Pavkit::OSVersion(), "12.4");
  EXPECT_EQ(Pavkit::deviceModel(), "iPhone");
  // Only the idiom changes, yet the model text follows it as long as no model was set.
  device.setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  EXPECT_EQ(Pavkit::deviceModel(), "iPad");
  device.setSystemVersion("13.1.2");
  // The idiom is still pad at this point, so the result below shows that a model set explicitly
  // wins over it.
  device.setModel("iPod touch");
  EXPECT_EQ(Pavkit::OSVersion(), "13.1.2");
  EXPECT_EQ(Pavkit::deviceModel(), "iPod touch");
}

TEST_F(PavkitDevice, IdiomDecidesPadAndPhone) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    bool pad, phone;
  };
  // An unspecified idiom counts as a phone, so one of the two answers holds in each of these cases
  // and never both.
  for (const Case& c : {Case{ui::UserInterfaceIdiom::phone, false, true}, Case{ui::UserInterfaceIdiom::pad, true, false},
                        Case{ui::UserInterfaceIdiom::unspecified, false, true}}) {
    ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    EXPECT_EQ(Pavkit::isPad(), c.pad) << static_cast<long>(c.idiom);
    EXPECT_EQ(Pavkit::isPhone(), c.phone) << static_cast<long>(c.idiom);
  }
}

TEST_F(PavkitDevice, RightToLeftFollowsTheLayoutDirection) {
  EXPECT_FALSE(Pavkit::isRTL());
  ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  EXPECT_TRUE(Pavkit::isRTL());
}

TEST_F(PavkitScreen, DefaultIsALandscapePhone) {
  EXPECT_EQ(Pavkit::screenSize(), (ui::Size{667, 375}));
  EXPECT_TRUE(Pavkit::isRetina());
  EXPECT_EQ(Pavkit::orientation(), 3);  // landscape right
  // The bounds stay 667 x 375, so the new answer can only come from the status bar's orientation,
  // not from comparing width and height.
  ui::Screen::mainScreen().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
  EXPECT_EQ(Pavkit::orientation(), 1);
}

TEST_F(PavkitScreen, PhoneScreenSizeComparesWidthAndHeightExactly) {
  struct Case {
    ui::Size size;
    unsigned long expected;
  };
  const Case cases[] = {
      {{320, 480}, 1}, {{320, 568}, 2}, {{375, 667}, 3}, {{414, 736}, 4},
      {{480, 320}, 0},  // landscape: the order counts
      {{568, 320}, 0}, {{667, 375}, 0}, {{736, 414}, 0}, {{768, 1024}, 0}, {{320.5, 480}, 0},
  };
  // 0 stands for every size outside the four known ones, including a tablet's. Nothing is rounded
  // either: 320.5 x 480 gives 0, although 320 x 480 gives 1.
  for (const Case& c : cases) {
    ui::Screen::mainScreen().setBoundsSize(c.size);
    EXPECT_EQ(Pavkit::phoneScreenSize(), c.expected) << c.size.width << " x " << c.size.height;
  }
}

TEST_F(PavkitScreen, FourInchAndRetinaAreExactComparisons) {
  auto& screen = ui::Screen::mainScreen();
  screen.setBoundsSize({320, 568});
  EXPECT_TRUE(Pavkit::isPhone4Inch());
  screen.setBoundsSize({568, 320});
  EXPECT_FALSE(Pavkit::isPhone4Inch());
  // Retina means a scale of exactly 2, so the sharper scale 3 answers false. The image choice
  // tested further down depends on this.
  for (auto [scale, retina] : {std::pair{1.0, false}, {2.0, true}, {3.0, false}}) {
    screen.setScale(scale);
    EXPECT_EQ(Pavkit::isRetina(), retina) << scale;
  }
}

TEST(PavkitApplication, NetworkLoaderDrivesTheStatusBarIndicator) {
  auto& app = ui::Application::sharedApplication();
  Pavkit::showNetworkLoader(true);
  EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
  // Switching it off is checked as well, and it leaves the shared application as other tests
  // expect it.
  Pavkit::showNetworkLoader(false);
  EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

TEST(PavkitInstallationId, MadeOnceStoredAndKeptAcrossRestarts) {
  auto& defaults = platform::foundation::UserDefaults::standard();
  // The test needs a store without an id. With one already there, the first call below would only
  // read it and the making of an id would go untested.
  ASSERT_FALSE(defaults.stringForKey("cfuuid").has_value());

  std::string id = Pavkit::CFUUID();
  // The shape is 8-4-4-4-12 hexadecimal digits, capitals only; regex_match requires the whole text
  // to fit.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
  // The first call has already written the id, so no separate save is needed before a restart.
  EXPECT_EQ(defaults.stringForKey("cfuuid"), id);
  EXPECT_EQ(Pavkit::CFUUID(), id);

  // A restart reads the same id from the stored defaults.
  platform::foundation::UserDefaults::resetStandardForTests();
  // From the reset on, the code asks for standard() afresh instead of using the reference taken at
  // the top.
  EXPECT_EQ(Pavkit::CFUUID(), id);

  // Cleared defaults give a new id.
  platform::foundation::UserDefaults::standard().removeObjectForKey("cfuuid");
  // An id remembered in a static variable would come back unchanged here, so this shows that the
  // stored value decides on each call.
  std::string next = Pavkit::CFUUID();
  EXPECT_NE(next, id);
  EXPECT_EQ(Pavkit::CFUUID(), next);
}

TEST(PavkitInstallationId, AnExistingStoredIdIsKept) {
  // The text does not have the shape of a generated id, so this also shows that a stored value is
  // returned as it is, without a format check.
  platform::foundation::UserDefaults::standard().setObject(platform::base::Any("stored-id"), "cfuuid");
  EXPECT_EQ(Pavkit::CFUUID(), "stored-id");
}

TEST(PavkitInstallationId, ConcurrentFirstCallsAgreeOnOneId) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes only its own element and the vector
  // never moves; the results need no lock.
  std::vector<std::string> ids(kThreads);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&ids, i] { ids[i] = Pavkit::CFUUID(); });
  // All threads must have ended before ids is read or goes out of scope.
  for (auto& t : threads) t.join();
  // Equal texts collapse in a set, so one element means that all eight threads got the same id.
  // The next check makes sure it is also the one stored, not one that a later write replaced.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_EQ(platform::foundation::UserDefaults::standard().stringForKey("cfuuid"), ids[0]);
}

TEST(PavkitLinks, UrlEncodedStringEscapesEverythingButUnreserved) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b&c/d", "a%20b%26c%2Fd"},
      {"!*'\"();:@&=+$,/?%#[] ", "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"é€", "%C3%A9%E2%82%AC"},
      {"", ""},
  };
  // Escaping goes byte by byte over the UTF-8 form with capital hex digits: "é" is the two bytes
  // C3 A9 and becomes %C3%A9, "€" has three bytes and becomes %E2%82%AC. The percent sign is
  // escaped as well, so encoding a text twice changes it twice.
  for (const auto& [text, expected] : cases) EXPECT_EQ(Pavkit::urlEncodedString(text), expected) << text;
}

TEST(PavkitLinks, AppStoreLink) {
  EXPECT_EQ(Pavkit::appStoreLinkForAppId("123456789"), "http://itunes.apple.com/si/app/id123456789?mt=8");
}

// The file imageNamed reads, by device.
TEST_F(ResourcesFixture, ImageVariantForEachDevice) {
  // All five variants exist, so each case shows which one is preferred and not which one happens
  // to be there.
  for (const char* name : {"logo.png", "logo@2x~ipad.png", "logo~ipad.png", "logo-568h@2x.png", "logo@2x.png"}) {
    write(name);
  }
  struct Case {
    ui::UserInterfaceIdiom idiom;
    ui::Size size;
    double scale;
    const char* expected;
  };
  const Case cases[] = {
      {ui::UserInterfaceIdiom::pad, {1024, 768}, 2, "logo@2x~ipad.png"},
      {ui::UserInterfaceIdiom::pad, {1024, 768}, 1, "logo~ipad.png"},
      {ui::UserInterfaceIdiom::phone, {320, 568}, 2, "logo-568h@2x.png"},
      {ui::UserInterfaceIdiom::phone, {375, 667}, 2, "logo@2x.png"},
      {ui::UserInterfaceIdiom::phone, {568, 320}, 2, "logo@2x.png"},  // landscape bounds are not size class 2
      {ui::UserInterfaceIdiom::phone, {414, 736}, 3, "logo.png"},    // scale 3 is not retina here
      {ui::UserInterfaceIdiom::phone, {320, 480}, 1, "logo.png"},
      {ui::UserInterfaceIdiom::unspecified, {375, 667}, 2, "logo@2x.png"},
  };
  // A pad looks only at the scale. A phone at scale 2 takes the -568h file for 320 x 568 and the
  // @2x file for other sizes; at another scale it takes the plain name. An unspecified idiom goes
  // the phone's way.
  for (const Case& c : cases) {
    ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    ui::Screen::mainScreen().setBoundsSize(c.size);
    ui::Screen::mainScreen().setScale(c.scale);
    EXPECT_EQ(Pavkit::imagePathNamed("logo.png"), pathOf(c.expected)) << c.expected;
  }
}

TEST_F(ResourcesFixture, ImageFallsBackToThePlainNameAndIsNilWhenMissing) {
  write("plain.png");
  write("icon");
  write("icon@2x");  // never tried: a name without extension looks for "icon@2x."
  // With the default phone idiom this size and scale ask for the @2x file, so the first two
  // answers below are real fallbacks.
  ui::Screen::mainScreen().setBoundsSize({375, 667});
  ui::Screen::mainScreen().setScale(2);
  EXPECT_EQ(Pavkit::imagePathNamed("plain.png"), pathOf("plain.png"));
  EXPECT_EQ(Pavkit::imagePathNamed("icon"), pathOf("icon"));
  // The suffix goes between name and extension, and the dot is written even when the extension is
  // empty: "icon" gives "icon@2x.". The same call answers differently once the file exists, so the
  // disk is looked at each time.
  write("icon@2x.");
  EXPECT_EQ(Pavkit::imagePathNamed("icon"), pathOf("icon@2x."));
  // Neither the @2x file nor the plain one exists, so there is nothing left to fall back to.
  EXPECT_EQ(Pavkit::imagePathNamed("missing.png"), std::nullopt);
}

}  // namespace
