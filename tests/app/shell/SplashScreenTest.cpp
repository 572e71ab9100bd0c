// The splash screen's start-up, driven as the app starts: from the
// storyboard, against the simulated middleware, to the screen it leads to.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ShellTestSupport.h"
#include "core/KLEventManager.h"
#include "pipeline/KLOperatorNotifications.h"
#include "middleware/records/KLUser.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Any.h"
#include "platform/net/NetworkReachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "shell/KLContainerViewController.h"
#include "shell/KLSplashScreenViewController.h"
#include "support/LogCapture.h"

#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
namespace net = platform::net;
using nlohmann::json;

// Starts the splash as the storyboard's initial screen and checks where start-up ends: on a
// sign-in screen, in the container, at an alert or on the splash itself. Profiles, configuration,
// served notifications and simulator faults are arranged before showSplash, which sets start-up
// going. The tests then wait on leadsTo or alertTitle and press alert buttons through the driver.
// Configuration, users and network status are reached through shared instances, so what a test
// sets there is seen by the splash without being passed to it. Two parameterised suites build on
// the same fixture, one for destinations and one for the picture.
class SplashScreenTest : public ShellScreenTest {
 protected:
  // The network status belongs to a shared object and not to the fixture, so a test that ends with
  // it at NotReachable would leave the next one without network.
  void TearDown() override {
    net::NetworkReachability::shared().setStatusForTesting(net::ReachableViaWiFi);
    ShellScreenTest::TearDown();
  }

  std::shared_ptr<KLSplashScreenViewController> showSplash() {
    auto splash =
        std::dynamic_pointer_cast<KLSplashScreenViewController>(storyboard_->instantiateInitialViewController());
    EXPECT_TRUE(splash);
    return show(splash);
  }

  // Waits until the splash has led on to another screen; its name.
  std::string leadsTo() {
    // The wait goes on while there is no screen, while the splash is on top or while a titled
    // alert is up. Its result is dropped on purpose: after a time-out the name of whatever is on
    // top is returned, and the caller's comparison shows where start-up got stuck.
    waitFor([this] { return !topName().empty() && topName() != "KLSplashScreenViewController" && alertTitle().empty(); });
    return topName();
  }

  // The operator's notifications served at a route of the test.
  void serveNotifications(const json& list) {
    // The handler keeps its own copy of the list, since requests come in after this method has
    // returned. The route asks for no sign-in, because the splash reads the notices before there
    // is a user.
    sim_.addRoute("GET", "/test/notifications", [list](const sim::Request&) { return sim::Response::json(list); },
                  sim::RouteOptions{sim::Auth::None, false});
    // The address uses the port SetUp got from the simulator. Call this before showSplash, so that
    // start-up finds the test's route.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{
            {"local.OPERATOR_NOTIFICATIONS_URL", "http://127.0.0.1:" + std::to_string(port_) + "/test/notifications"}},
        true);
  }
  // The text and the blocking flag are what the tests vary. The text comes back as the alert's
  // title, with an empty message, which is why the tests look for it with alertTitle.
  static json notification(const std::string& text, bool blocking) {
    return json{{"start", 0.0},        {"end", 4102444799000.0},
                {"oneTime", true},     {"blocking", blocking},
                {"versionIosStart", 0}, {"versionIosEnd", 0},
                {"content", json::array({json{{"language", "en"}, {"text", text}}})}};
  }
};

// ---- where start-up leads ----

struct StartState {
  const char* name;
  // Runs after SetUp and before the splash is shown. The functions stored here are not members of
  // the fixture, so they can reach only its public part, such as signIn and users.
  std::function<void(SplashScreenTest&)> arrange;
  const char* destination;
};
// GoogleTest finds this by argument type and prints the row's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const StartState& s, std::ostream* os) { *os << s.name; }

class SplashStartStates : public SplashScreenTest, public ::testing::WithParamInterface<StartState> {};

// One body serves all rows: arrange the state, start the splash, compare the screen reached. The
// row's name goes into the failure text.
TEST_P(SplashStartStates, LeadToTheirScreen) {
  GetParam().arrange(*this);
  showSplash();
  EXPECT_EQ(leadsTo(), GetParam().destination) << explain(GetParam().name);
  EXPECT_FALSE(platform::components::ProgressOverlay::sharedView()->isVisible()) << "the loading indicator is hidden";
}

void serverMayChange(SplashScreenTest&) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.SERVER_CHANGE_ENABLED", true}}, true);
}

// The rows cover what the choice depends on: whether the server may be changed, whether there is
// an address, how many profiles are stored and whether sign-in is automatic.
INSTANTIATE_TEST_SUITE_P(
    Splash, SplashStartStates,
    ::testing::Values(
        StartState{"server change enabled, even with a profile that signs in by itself",
                   [](SplashScreenTest& t) {
                     // This is the state of the last row, which leads to the container, plus the
                     // server flag. The different destination therefore shows that the flag wins
                     // over automatic sign-in.
                     ASSERT_TRUE(t.signIn("482915"));
                     t.users().setAutoLoginAvailable(true);
                     serverMayChange(t);
                   },
                   "KLLoginSettingsViewController"},
        StartState{"no middleware address",
                   [](SplashScreenTest&) { KLConfigurationManager::sharedInstance().updateServerConfig("", ""); },
                   "KLLoginSettingsViewController"},
        StartState{"no stored profile", [](SplashScreenTest&) {}, "KLAuthenticationViewController"},
        StartState{"one stored profile without automatic sign-in",
                   [](SplashScreenTest& t) { ASSERT_TRUE(t.signIn("482915")); }, "KLLoginViewController"},
        StartState{"two stored profiles, the active one with automatic sign-in",
                   [](SplashScreenTest& t) {
                     // Apart from this first sign-in the steps are those of the last row, so the
                     // second stored profile is what leads to the login screen and not to the
                     // container. The flag is set after both sign-ins, while 482915 is the active
                     // profile.
                     ASSERT_TRUE(t.signIn("735204"));
                     ASSERT_TRUE(t.signIn("482915"));
                     t.users().setAutoLoginAvailable(true);
                   },
                   "KLLoginViewController"},
        StartState{"the main profile alone, with automatic sign-in",
                   [](SplashScreenTest& t) {
                     ASSERT_TRUE(t.signIn("482915"));
                     t.users().setAutoLoginAvailable(true);
                   },
                   "KLContainerViewController"}),
    [](const ::testing::TestParamInfo<StartState>& info) {
      // Test names may hold only letters, digits and underscores, so other characters become
      // underscores: "no stored profile" turns into "no_stored_profile". Two rows must not end up
      // with the same name.
      std::string name;
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // can hold.
      for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(SplashScreenTest, AFirstLaunchAsksTheConfiguredMiddlewareForItsNoticesAndTheme) {
  // Nothing from the server's configuration yet: only the shipped values,
  // which name the middleware the app is pointed at.
  showSplash();
  EXPECT_EQ(leadsTo(), "KLAuthenticationViewController") << explain("not on the PIN screen");
  EXPECT_EQ(sim_.requestsTo("/restapi/notifications/operator.json").size(), 1u);
  // Answered: the package of the middleware the app was pointed at.
  ASSERT_TRUE(waitFor([this] {
    // A request can be listed before its answer is written, with status 0 until then. Waiting for
    // another value keeps the status check below from reading too early.
    const auto asked = sim_.requestsTo("THEME_URL");
    return !asked.empty() && asked.front().status != 0;
  })) << "no theme asked" << [this] {
    // Runs only when the assertion fails, and lists each request with its status to show what
    // start-up asked for.
    std::string all;
    for (const auto& r : sim_.requests()) all += r.method + " " + r.path + " " + std::to_string(r.status) + "\n";
    return all;
  }();
  const auto theme = sim_.requestsTo("THEME_URL").front();
  EXPECT_EQ(theme.status, 200) << theme.path;
  EXPECT_TRUE(theme.path.starts_with("/restapi/themes/")) << theme.path;
}

TEST_F(SplashScreenTest, AutomaticSignInHandsTheProfileToTheNewerRoadAndWarmsTheCaches) {
  ASSERT_TRUE(signIn("482915"));
  users().setAutoLoginAvailable(true);
  // Counted after the sign-in above, so requests made by that sign-in cannot pass for those of the
  // splash.
  const auto subscriptionsBefore = sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL").size();
  showSplash();
  ASSERT_EQ(leadsTo(), "KLContainerViewController") << explain("no container");
  // Reaching the container does not show that the profile was handed over, so the SDK's own user
  // data is checked as well.
  auto data = KolvaneSdk::sharedInstance().userData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->userId, "1001");
  EXPECT_GT(sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL").size(), subscriptionsBefore) << "the post-sign-in fetches ran";
}

TEST_F(SplashScreenTest, AFailedAutomaticSignInOffersRetryWhoseOkLeadsToAuthorisation) {
  ASSERT_TRUE(signIn("482915"));
  users().setAutoLoginAvailable(true);
  auto refused = sim::Fault::withStatus(500);
  // The fault has to outlast the first request, or the read after Retry would succeed and no
  // second popup would come. It is added after signIn, so that the set-up itself is not refused.
  refused.sticky = true;
  sim_.addFault("GET", "CONFIGURATION_URL", refused);
  showSplash();
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "Error"; })) << explain("no retry popup");
  auto alert = topScreen<ui::AlertController>();
  EXPECT_EQ(alert->message(), "Sign-in failed. Please try again.");
  // Retry chooses the destination again: it fails the same way.
  const auto configurationReads = sim_.requestsTo("CONFIGURATION_URL").size();
  ASSERT_TRUE(driver().pressAlertButton("Retry"));
  // Both popups have the same title, so the title alone could still be the first one. A
  // configuration read beyond the count taken before the press proves that the second attempt ran.
  ASSERT_TRUE(waitFor([&] {
    return alertTitle() == "Error" && sim_.requestsTo("CONFIGURATION_URL").size() > configurationReads;
  })) << explain("no second popup");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  EXPECT_EQ(leadsTo(), "KLAuthenticationViewController");
}

// ---- operator notifications ----

TEST_F(SplashScreenTest, ABlockingNotificationEndsStartUpAfterItIsAcknowledgedAndTheRestAreNotShown) {
  // The blocking notice sits between two others, so the test sees one shown before it, the block
  // itself, and one that must stay away.
  serveNotifications(json::array({notification("One", false), notification("Two", true), notification("Three", false)}));
  platform::testing::LogCapture log;
  showSplash();
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "One"; })) << explain("the first notification");
  EXPECT_EQ(topScreen<ui::AlertController>()->message(), "");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "Two"; })) << explain("the second notification");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  // Nothing changes on screen when start-up stops, so the log line is the sign that the block was
  // handled. The capture is created before the splash to be sure of catching it.
  ASSERT_TRUE(waitFor([&] { return log.contains("Operator Notification is blocking app"); }));
  // Lets time pass so that a third alert, or a further screen, would have had its chance to appear
  // before its absence is checked.
  advance(2);
  EXPECT_EQ(alertTitle(), "") << explain("the third is not shown");
  EXPECT_EQ(topName(), "KLSplashScreenViewController") << "start-up ended on the splash";
  // A newly made object finds the keys, so they are kept outside the one the splash used. Two keys
  // stand for One and Two; Three was not shown and is not marked.
  EXPECT_EQ(KLOperatorNotifications().seenNotificationKeys().size(), 2u) << "both shown are marked as seen";
}

// With nothing after the blocking notice, reaching the end of the list must not be taken for leave
// to go on.
TEST_F(SplashScreenTest, ABlockingNotificationLastInTheListAlsoEndsStartUp) {
  serveNotifications(json::array({notification("One", false), notification("Last", true)}));
  showSplash();
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "One"; }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "Last"; }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  advance(2);
  EXPECT_EQ(topName(), "KLSplashScreenViewController") << explain("start-up went on");
}

TEST_F(SplashScreenTest, NotificationsThatDoNotBlockAreShownInOrderThenStartUpGoesOn) {
  serveNotifications(json::array({notification("One", false), notification("Two", false)}));
  showSplash();
  // An alert counts as shown once its presentation has finished, so the press goes to one that is
  // ready. Waiting for the titles in turn also checks the order.
  for (const char* title : {"One", "Two"}) {
    ASSERT_TRUE(waitFor([&] { return alertTitle() == title; })) << explain(title);
    ASSERT_TRUE(driver().pressAlertButton("OK"));
  }
  EXPECT_EQ(leadsTo(), "KLAuthenticationViewController");
}

// ---- the network ----

TEST_F(SplashScreenTest, WithoutNetworkItWaitsAndTheNetworkComingBackStartsItAgain) {
  auto& reachability = net::NetworkReachability::shared();
  reachability.setStatusForTesting(net::NotReachable);
  showSplash();
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "Notice"; })) << explain("no network alert");
  auto alert = topScreen<ui::AlertController>();
  EXPECT_EQ(alert->message(), "There seems to be a problem with network connection.\n\nPlease see Settings");
  EXPECT_TRUE(platform::components::ProgressOverlay::sharedView()->isVisible()) << "the indicator stays";
  // No button is pressed here: the change of status by itself must take the alert away and start
  // again. leadsTo would keep waiting while the alert was still up.
  reachability.setStatusForTesting(net::ReachableViaWiFi);
  EXPECT_EQ(leadsTo(), "KLAuthenticationViewController") << "the alert went away and start-up ran";
}

TEST_F(SplashScreenTest, TheNoNetworkAlertsOkOpensTheAppsSettings) {
  net::NetworkReachability::shared().setStatusForTesting(net::NotReachable);
  showSplash();
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "Notice"; }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  // Gives the button's action time to run before the opened addresses are read.
  driver().settle();
  EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), std::vector<std::string>{"app-settings:"});
}

TEST_F(SplashScreenTest, TheNetworkSetAgainDuringAnAutomaticSignInSignsInOnce) {
  ASSERT_TRUE(signIn("482915"));
  users().setAutoLoginAvailable(true);
  // Guards the counter, as the sign-in event may arrive on a thread other than the one running the
  // test.
  std::mutex mutex;
  int signIns = 0;
  KLEventManager::listenForEvent(KLEventUserLoggedIn, this, [&](const platform::foundation::Notification&) {
    std::lock_guard lock(mutex);
    ++signIns;
  });
  // The activation's configuration read is held while the network drops
  // and comes back.
  sim_.addFault("GET", "CONFIGURATION_URL", sim::Fault::delayed(std::chrono::milliseconds(1500)));
  // The baseline leaves out reads made by the set-up sign-in. The delay of 1500 milliseconds holds
  // the next read open long enough for the network to drop and return.
  const auto configurationReads = sim_.requestsTo("CONFIGURATION_URL").size();
  auto splash = showSplash();
  // Waits until the read has reached the simulator, so the network drops in the middle of the
  // sign-in and not before it starts.
  ASSERT_TRUE(waitFor([&] { return sim_.requestsTo("CONFIGURATION_URL").size() > configurationReads; }));
  auto& reachability = net::NetworkReachability::shared();
  reachability.setStatusForTesting(net::NotReachable);
  driver().settle();
  reachability.setStatusForTesting(net::ReachableViaWiFi);
  driver().settle();
  EXPECT_EQ(alertTitle(), "") << explain("no network alert over a run under way");
  ASSERT_EQ(leadsTo(), "KLContainerViewController");
  advance(3);
  // The listener refers to the local mutex and counter, so it goes before they do. The time let
  // pass above gives a second sign-in the chance to be counted first.
  KLEventManager::removeListener(this);
  std::lock_guard lock(mutex);
  EXPECT_EQ(signIns, 1) << "one sign-in";
  // One read more than the baseline: a restart on the network's return would have read the
  // configuration again, even if it never got as far as a second event.
  EXPECT_EQ(sim_.requestsTo("CONFIGURATION_URL").size(), configurationReads + 1);
}

// ---- its picture ----

struct SplashPicture {
  // Used unchanged as the test's suffix and in the name of the kept picture, so it must hold only
  // letters, digits and underscores.
  const char* name;
  ui::Size screen;
  bool pad;
  bool rtl;
  const char* image;
};
void PrintTo(const SplashPicture& p, std::ostream* os) { *os << p.name; }

class SplashPictures : public SplashScreenTest, public ::testing::WithParamInterface<SplashPicture> {};

TEST_P(SplashPictures, ThePictureFillsTheScreenWithTheLogoAboveTheMiddle) {
  const auto& p = GetParam();
  // Size, device kind and direction are set before the splash is created, so that its choice of
  // picture and its first layout already follow them.
  ui::Screen::mainScreen().setBoundsSize(p.screen);
  ui::Device::currentDevice().setUserInterfaceIdiom(p.pad ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
  if (p.rtl) ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  // A blocking notification ends start-up on the splash, as the user then sees it.
  serveNotifications(json::array({notification("Hello", true)}));
  auto splash = showSplash();
  // The name depends on the kind of device and not on the direction: the rows expect the same
  // picture for both directions of a phone, and likewise for a tablet.
  EXPECT_EQ(KLSplashScreenViewController::splashImageName(), p.image);
  auto picture = splash->imageView();
  auto logo = splash->mainLogoImageView();
  ASSERT_TRUE(picture && logo);
  EXPECT_EQ(picture->frame(), ui::Rect(0, 0, p.screen.width, p.screen.height));
  ASSERT_TRUE(picture->image()) << p.image;
  ASSERT_TRUE(logo->image()) << "the theme's logo";
  EXPECT_NEAR(logo->frame().mid().x, p.screen.width / 2, 1);
  // The loading indicator's box (100 points) takes the middle.
  EXPECT_LT(logo->frame().maxY(), p.screen.height / 2 - 50) << "above the loading indicator";
  // The notice is acknowledged before anything is drawn, or its alert would cover the splash in
  // the rendered picture.
  ASSERT_TRUE(waitFor([this] { return alertTitle() == "Hello"; }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  driver().settle();
#ifdef LUMIDOR_TESTS_DRAW
  platform::render::Renderer renderer(1);
  // Behind the logo the splash's dark ground, on the logo its orange.
  auto shown = renderer.render(*window());
  // A point near the corner, well away from the logo and the indicator. The three parts are added
  // up, so 0.1 each gives 0.3 and counts as dark.
  const auto ground = shown.colorAt({4, 4});
  ASSERT_TRUE(ground);
  EXPECT_LT(ground->red + ground->green + ground->blue, 0.5) << "dark";
  // The point lies a fifth of the logo's height in from its left edge, at mid-height. Comparing
  // red with blue still works when a mask darkens both: 0.8 against 0.2 passes, and so does 0.4
  // against 0.1.
  const auto mark = shown.colorAt({logo->frame().minX() + logo->frame().height() * 0.2, logo->frame().mid().y});
  ASSERT_TRUE(mark);
  EXPECT_GT(mark->red, 2 * mark->blue) << "orange, under the loading indicator's mask";
  keepPicture("splash-" + std::string(p.name));
#endif
}

INSTANTIATE_TEST_SUITE_P(Splash, SplashPictures,
                         ::testing::Values(SplashPicture{"phone", {667, 375}, false, false, "SplashScreen-iPhone-Landscape"},
                                           SplashPicture{"phone_rtl", {667, 375}, false, true, "SplashScreen-iPhone-Landscape"},
                                           SplashPicture{"tablet", {1024, 768}, true, false, "LaunchImage-700-Landscape~ipad"},
                                           SplashPicture{"tablet_rtl", {1024, 768}, true, true, "LaunchImage-700-Landscape~ipad"}),
                         [](const ::testing::TestParamInfo<SplashPicture>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumidor::testing
