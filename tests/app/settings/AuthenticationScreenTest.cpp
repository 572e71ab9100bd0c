/*
 * Drives the PIN authorisation screen against a simulated middleware and checks what the user
 * sees, which requests went out and which segue followed. Faults and configuration are put in
 * place first, then the screen is shown, a PIN is typed and the test waits for an alert or a
 * segue, since the answer comes some time after the tap. A table of failures runs through one
 * parameterised test. The remaining tests cover a full disk, double taps, retry, cancel, the web
 * sign-in pages and clearing the cache by a shake.
 */
#include "SignInScreenTest.h"

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"
#include "shell/KLRoutedScreens.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::components::ProgressOverlay;

// The label by which the tests find the field, so it has to match the text on the screen.
constexpr const char* kPinField = "Enter authorization PIN";
// The simulated middleware accepts this PIN and signs in user 1001.
constexpr const char* kDemoPin = "482915";

class AuthenticationScreen : public SignInScreenTest {
 protected:
  // The id goes in through showScene's callback, so callers get a screen that is already set up.
  // The default is a null Any, meaning that no profile was sent here; the cancel test passes 1002
  // instead.
  std::shared_ptr<KLAuthenticationViewController> showScreen(platform::base::Any targetUserId = {}) {
    return showScene<KLAuthenticationViewController>(
        "KLAuthenticationViewController",
        [targetUserId](KLAuthenticationViewController& screen) { screen.setTargetUserId(targetUserId); });
  }

  // ASSERT macros need a function that returns void, and a failure here leaves only this helper.
  // The calling test then goes on to its own wait, which reports the missing alert or segue as
  // well.
  void typePinAndAuthorise(const std::string& pin) {
    ASSERT_TRUE(driver().typeText(fieldLabelled(kPinField), pin)) << explain("no PIN field");
    ASSERT_TRUE(driver().tap(driver().findByText("Authorize"))) << explain("no Authorize button");
  }

  bool overlayShown() const { return ProgressOverlay::isVisible(); }
};

TEST_F(AuthenticationScreen, TheDemoPinSignsInAndOpensTheContainer) {
  auto screen = showScreen();
  // The keyboard is up on the PIN field, and nobody sent the user here to go back to.
  EXPECT_TRUE(screen->textInputField()->isFirstResponder());
  // The screen was shown with a null target id, which is what keeps Cancel hidden.
  EXPECT_TRUE(screen->cancelButton()->isHidden());

  typePinAndAuthorise(kDemoPin);
  // The segue comes last in the sign-in, so once it is recorded the user and the requests below
  // can be checked without further waiting.
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("no segue");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showContainerView"});
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->id().intValue(), 1001);
  // The post-login fetches ran before the container opened, and the loader is gone.
  EXPECT_EQ(sim_.requestsTo("OAUTH_AUTHORIZE_PATH").size(), 1u);
  // Authorising must happen exactly once, while the subscriptions may be fetched more than once
  // without failing the test.
  EXPECT_GE(sim_.requestsTo("PURCHASE_SUBSCRIPTIONS_URL").size(), 1u);
  EXPECT_FALSE(overlayShown());
}

TEST_F(AuthenticationScreen, AnEmptyPinSendsNothing) {
  // Capturing starts before the tap, or the message logged by the tap would be missed.
  platform::testing::LogCapture log;
  auto screen = showScreen();
  ASSERT_TRUE(driver().tap(driver().findByText("Authorize")));
  // Time has to pass before the check: right after the tap the request list could be empty merely
  // because nothing had been sent yet.
  advance(1);
  EXPECT_TRUE(log.contains("No auth pin entered!"));
  EXPECT_TRUE(sim_.requestsTo("OAUTH_REQUEST_TOKEN_PATH").empty());
  EXPECT_FALSE(overlayShown());

  // Return with the field empty does nothing either: the keyboard stays.
  ASSERT_TRUE(driver().typeText(fieldLabelled(kPinField), ""));
  driver().pressReturn();
  EXPECT_TRUE(screen->textInputField()->isEditing());
  EXPECT_TRUE(sim_.requestsTo("OAUTH_REQUEST_TOKEN_PATH").empty());
}

// What the middleware does to the sign-in, and what the user sees.
struct FailureRow {
  const char* name;
  // Null when the simulator's ordinary answer to the PIN is already the failure wanted; the test
  // checks for that before calling it.
  std::function<void(sim::Middleware&)> arrange;
  const char* pin;
  const char* message;  // the alert's message
  bool retryOffered;    // OK and Retry, or OK alone
  bool fieldEmptied;
};

// gtest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes, so it must stay in the namespace of FailureRow.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

// Adds the row to the fixture above. Only TEST_P cases written for this class run once per row;
// the TEST_F cases of the base fixture are not repeated.
class AuthenticationFailure : public AuthenticationScreen, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(AuthenticationFailure, ShowsItsTextAndLeavesTheLoader) {
  const FailureRow& row = GetParam();
  // The fault must be in place before the PIN is sent, or the sign-in would simply go through.
  if (row.arrange) row.arrange(sim_);
  auto screen = showScreen();
  typePinAndAuthorise(row.pin);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no alert");
  EXPECT_EQ(alert()->title().value_or(""), "Error");
  EXPECT_EQ(alert()->message().value_or(""), row.message);
  std::vector<std::string> titles;
  for (const auto& action : alert()->actions()) titles.push_back(action->title().value_or(""));
  // The order counts as well as the titles: OK comes first, Retry second.
  const std::vector<std::string> expected =
      row.retryOffered ? std::vector<std::string>{"OK", "Retry"} : std::vector<std::string>{"OK"};
  EXPECT_EQ(titles, expected);
  // The PIN stays when the same one may be worth sending again, and also in some rows without
  // Retry, so the two flags are independent of each other.
  EXPECT_EQ(screen->textInputField()->text(), row.fieldEmptied ? "" : row.pin);
  EXPECT_FALSE(overlayShown());
  EXPECT_TRUE(performedSegues().empty());
  EXPECT_FALSE(KLUserManager::sharedInstance().getCurrentUser());
}

// The last argument names each test after its row. gtest accepts only unique names made of
// letters, digits and underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Errors, AuthenticationFailure,
    ::testing::Values(
        FailureRow{"InvalidPin20009",
                   [](sim::Middleware& sim) { sim.setPinErrorStyle(sim::Middleware::PinErrorStyle::JsonErrors); },
                   "000000", "Invalid PIN", false, true},
        FailureRow{"AuthenticationFailed20010",
                   [](sim::Middleware& sim) {
                     // The body is no readable error, so the screen falls back to its general
                     // sentence and offers Retry. The length is passed explicitly to the string
                     // constructor.
                     sim.addFault("GET", "OAUTH_AUTHORIZE_PATH",
                                  sim::Fault::withStatus(400, std::string("\xff\xfe\xfd", 3), "text/html"));
                   },
                   kDemoPin, "Sign-in failed. Please try again.", true, false},
        FailureRow{"NotFound404",
                   [](sim::Middleware& sim) {
                     sim.addFault("GET", "OAUTH_AUTHORIZE_PATH", sim::Fault::withErrorBody(404, 404, "Not Found"));
                   },
                   kDemoPin, "Server failed to respod.", true, false},
        FailureRow{"RetriesSpent10012",
                   [](sim::Middleware& sim) {
                     // This row and the next both answer 403, and the code in the body decides
                     // between them. With 10012 the alert has a text of its own and not the body's
                     // "spent".
                     sim.addFault("GET", "OAUTH_AUTHORIZE_PATH", sim::Fault::withErrorBody(403, 10012, "spent"));
                   },
                   kDemoPin, "All request retry attempts are spent. Finished.", false, false},
        FailureRow{"DeviceLimit210",
                   [](sim::Middleware& sim) {
                     // With 210 the body's message itself reaches the alert, and the field is
                     // emptied, unlike with 10012.
                     sim.addFault("GET", "OAUTH_AUTHORIZE_PATH",
                                  sim::Fault::withErrorBody(403, 210, "No device place is free."));
                   },
                   kDemoPin, "No device place is free.", false, true},
        FailureRow{"WrongPinPage", nullptr, "000000", "The PIN is not correct.", false, false},
        FailureRow{"HouseholdFull", nullptr, "604418",
                   "The maximum number of devices has been reached. Remove a device in the settings and try again.", false, false},
        FailureRow{"NoErrorObject",
                   [](sim::Middleware& sim) { sim.addFault("GET", "OAUTH_AUTHORIZE_PATH", sim::Fault::withStatus(200)); },
                   kDemoPin, "Sign-in failed. Please try again.", true, false},
        // Blanks alone are a page with no error on it: the access-token step
        // decides, and the middleware, which authorised nothing, refuses it.
        FailureRow{"BlankAnswer",
                   [](sim::Middleware& sim) {
                     // The blanks matter: in the row above, a 200 given no body ends in the
                     // general sentence with Retry, while this one gets past the authorise step
                     // and fails later with a different text and OK alone.
                     sim.addFault("GET", "OAUTH_AUTHORIZE_PATH", sim::Fault::withStatus(200, " \r\n\t ", "text/html"));
                   },
                   kDemoPin, "No user authorized!", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Signing in on a full disk says why and offers no Retry that would fail alike.
TEST_F(AuthenticationScreen, OnAFullDiskTheSignInSaysTheDeviceIsOutOfSpace) {
  // The screen is shown before the disk fills up, so that only the sign-in meets the full disk.
  auto screen = showScreen();
  platform::testing::FullDisk full;
  ASSERT_TRUE(full.isFull());
  typePinAndAuthorise(kDemoPin);
  const bool said = waitFor([this] { return alert() != nullptr; });
  // The disk is released before the result is asserted. A failing ASSERT leaves the test at once,
  // and the lookups and messages after it should not run on a full disk.
  full.release();
  ASSERT_TRUE(said) << explain("no alert");
  // The expected text is read by its key, so a reworded string does not break the test.
  EXPECT_EQ(alert()->message().value_or(""),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_LOGIN_ERROR_NO_SPACE", std::nullopt));
  std::vector<std::string> titles;
  for (const auto& action : alert()->actions()) titles.push_back(action->title().value_or(""));
  EXPECT_EQ(titles, std::vector<std::string>{"OK"});
  EXPECT_FALSE(overlayShown());
  EXPECT_TRUE(performedSegues().empty());
  EXPECT_EQ(screen->textInputField()->text(), kDemoPin);
}

TEST_F(AuthenticationScreen, AuthorizeTappedTwiceSignsInOnce) {
  showScreen();
  ASSERT_TRUE(driver().typeText(fieldLabelled(kPinField), kDemoPin));
  // The second tap arrives while the first sign-in is under way. One request to each path below
  // shows that it started nothing.
  ASSERT_TRUE(driver().doubleTap(driver().findByText("Authorize"))) << explain("no Authorize button");
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("no segue");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showContainerView"});
  EXPECT_EQ(sim_.requestsTo("OAUTH_REQUEST_TOKEN_PATH").size(), 1u);
  EXPECT_EQ(sim_.requestsTo("OAUTH_AUTHORIZE_PATH").size(), 1u);
}

TEST_F(AuthenticationScreen, RetrySendsWhatTheFieldHoldsThen) {
  // Set without everyTime(), so the fault is spent on the first authorise request and the retry
  // gets the ordinary answer.
  sim_.addFault("GET", "OAUTH_AUTHORIZE_PATH",
                sim::Fault::withStatus(400, std::string("\xff\xfe\xfd", 3), "text/html"));
  showScreen();
  typePinAndAuthorise(kDemoPin);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  ASSERT_TRUE(driver().pressAlertButton("Retry"));
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("the retry did not sign in");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showContainerView"});
  auto authorise = sim_.requestsTo("OAUTH_AUTHORIZE_PATH");
  // One request failed and one came from Retry. This has to be an ASSERT, because the next line
  // reads index 1.
  ASSERT_EQ(authorise.size(), 2u);
  const auto query = authorise[1].queryParams();
  auto pins = query.equal_range("auth_pin");
  // An empty range means the request carried no PIN at all; stopping here keeps the next line from
  // dereferencing the end iterator.
  ASSERT_NE(pins.first, pins.second);
  EXPECT_EQ(pins.first->second, kDemoPin);
}

TEST_F(AuthenticationScreen, ReturnInTheFieldAuthorises) {
  showScreen();
  ASSERT_TRUE(driver().typeText(fieldLabelled(kPinField), kDemoPin));
  ASSERT_TRUE(driver().pressReturn());
  ASSERT_TRUE(waitFor([this] { return !performedSegues().empty(); })) << explain("no segue");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showContainerView"});
}

TEST_F(AuthenticationScreen, CancelShowsOnlyForAProfileSentHereAndGoesBackToTheList) {
  // Any non-null id would do to bring Cancel up; 1002 is a profile of the same household.
  auto screen = showScreen(platform::base::Any(1002));
  ASSERT_FALSE(screen->cancelButton()->isHidden());
  ASSERT_TRUE(driver().tap(driver().findByText("CANCEL"))) << explain("no Cancel");
  EXPECT_EQ(performedSegues(), std::vector<std::string>{"showLogin"});
}

// The web sign-in page the operator may configure, standing in for the
// content-options web screen.
class WebPageDouble : public ui::ViewController, public KLContentOptionsWebSetup {
 public:
  // Keeps the address instead of loading it, so the test can compare what the screen handed over.
  void contentUrl(const std::string& url) override { url_ = url; }
  std::string url_;
};

TEST_F(AuthenticationScreen, TheWebSignInPageOpensByItselfOnlyOnce) {
  // Registered before the screen is shown, because the screen opens its web page under this class
  // name and should get the double.
  ui::ClassRegistry::registerClass<WebPageDouble>("KLContentOptionsWebViewController");
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.WEB_AUTH_URL", std::string("https://operator.example/signin")}}, true);
  auto screen = showScreen();
  auto page = topScreen<WebPageDouble>();
  ASSERT_TRUE(page) << explain("the web page did not open");
  EXPECT_EQ(page->url_, "https://operator.example/signin");
  EXPECT_TRUE(screen->authWebViewShown());

  // Closed, the screen shows the caption and the resend button, and does
  // not open the page again by itself.
  screen->dismissViewControllerAnimated(false);
  // Gives the screen its chance to open the page again; without it the check below would pass too
  // early.
  driver().settle();
  EXPECT_FALSE(topScreen<WebPageDouble>()) << explain("the page opened again");
  EXPECT_EQ(screen->helpTextView()->text(), "You will receive you Authorization code to your mobile/email.");
  EXPECT_FALSE(screen->authNotReceivedLabel()->isHidden());
  ASSERT_TRUE(driver().tap(driver().findByText("Send again"))) << explain("no resend button");
  EXPECT_TRUE(topScreen<WebPageDouble>()) << explain("resend did not open the page");
  // The registry outlives the test, so the name is given back for the tests that follow.
  ui::ClassRegistry::unregisterClass("KLContentOptionsWebViewController");
}

TEST_F(AuthenticationScreen, AnExternalNewUserPageIsALinkUnderTheHelp) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.EXT_AUTH_URL", std::string("https://operator.example/new")}}, true);
  auto screen = showScreen();
  auto text = screen->helpTextView()->attributedText();
  ASSERT_TRUE(text);
  const std::string help = KLLocalizationManager::sharedInstance().getLocalisationForKey(
      "RAZIV_AUTHORIZATION_HELP_TEXT", std::nullopt);
  EXPECT_EQ(text->string(), help + "\n\nNew user? Click here");
  // The text ends in "Click here", 10 characters, so the link begins 10 before the end. With a
  // help text of 50 characters the whole is 72 long and the link starts at 62.
  const auto linkStart = text->length() - std::string("Click here").size();
  EXPECT_EQ(text->attributesAtIndex(linkStart).link, std::optional<std::string>("https://operator.example/new"));
  // The link must cover only the end: the help text itself, from its first character, carries
  // none.
  EXPECT_FALSE(text->attributesAtIndex(0).link);
  EXPECT_TRUE(screen->resendAuthButton()->isHidden());
  EXPECT_FALSE(driver().findByText("Send again"));
}

TEST_F(AuthenticationScreen, WithoutSignInPagesTheHelpIsPlainAndNothingToResend) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.EXT_AUTH_URL", std::string()}}, true);
  auto screen = showScreen();
  EXPECT_EQ(screen->helpTextView()->text(),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_AUTHORIZATION_HELP_TEXT", std::nullopt));
  EXPECT_TRUE(screen->resendAuthButton()->isHidden());
  // Besides being hidden, the button must not take touches.
  EXPECT_FALSE(screen->resendAuthButton()->isUserInteractionEnabled());
  EXPECT_TRUE(screen->authNotReceivedLabel()->isHidden());
}

// The clearing runs off the main thread; "Cache cleared" once it is done.
TEST_F(AuthenticationScreen, AShakeOffersToClearTheCache) {
  showScreen();
  // Put in before the shake, so that its absence at the end proves the cache was really emptied
  // and not just reported so.
  KLCacheManager::sharedInstance().setObject(platform::base::Any(std::string("kept")), "clear-cache-probe");
  driver().shake();
  auto sheet = alert();
  ASSERT_TRUE(sheet) << explain("no sheet");
  EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::actionSheet);
  ASSERT_TRUE(driver().pressAlertButton("Clear Cache"));
  // There may be no overlay yet while the wait polls, hence the null check before its status is
  // read.
  ASSERT_TRUE(waitFor([] {
    auto overlay = ProgressOverlay::sharedView();
    return overlay && overlay->status() == std::optional<std::string>("Cache cleared");
  })) << explain("never cleared");
  EXPECT_TRUE(KLCacheManager::sharedInstance().objectForKey("clear-cache-probe").isNull()) << "the cache was kept";
}

}  // namespace
}  // namespace lumidor::testing
