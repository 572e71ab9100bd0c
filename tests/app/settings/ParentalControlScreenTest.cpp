/*
 * Opens the parental PIN dialog over a container double and checks in what order, and after what
 * pauses, it asks the middleware, tells its delegate and closes. showUnlock wires the container
 * and a ParentalRecorder to a new screen; the recorder stamps each callback with the app's clock
 * and with whether the container had already been told to dismiss. The tests compare those notes
 * with the requests the simulator received. Signing in comes before showUnlock, because the
 * unlocked state belongs to the current user.
 */
#include "SettingsScreenTest.h"

#include "app/shell/BaseScreenDoubles.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "platform/base/Clock.h"
#include "platform/net/URLError.h"
#include "sim/Fault.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/LayoutConstraint.h"
#include "settings/KLParentalControlViewController.h"
#include "settings/KLSettingsScreens.h"
#include "shell/controls/KLTextField.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using platform::base::Clock;

// The screen that asked for the unlock: it notes what it was told, when
// (on the app's clock) and whether the unlock screen had already been closed.
class ParentalRecorder : public KLParentalControlViewControllerDelegate {
 public:
  struct Call {
    std::string what;
    double at;
    bool closedBefore;
  };
  // When false, respondsTo denies every operation, and the screen is expected to call none of
  // them.
  bool answers = true;
  std::vector<Call> calls;
  // Must be set before a callback arrives, since note() dereferences it; showUnlock does so. The
  // route test leaves it null because it triggers no callback.
  std::shared_ptr<shelltest::ContainerDouble> container;

  bool respondsTo(Operation) const override { return answers; }
  void parentalControlDidUnlock() override { note("unlock"); }
  void parentalControlDidCancel() override { note("cancel"); }

 private:
  void note(const std::string& what) {
    calls.push_back({what, Clock::currentDate().timeIntervalSince1970(), !container->dismissed.empty()});
  }
};

class ParentalControlScreen : public SettingsScreenTest {
 protected:
  // Both delegates are set before the screen is shown, and each call makes a new container and
  // recorder, so no note is carried over.
  std::shared_ptr<KLParentalControlViewController> showUnlock() {
    container_ = std::make_shared<shelltest::ContainerDouble>();
    recorder_ = std::make_shared<ParentalRecorder>();
    recorder_->container = container_;
    auto screen = std::make_shared<KLParentalControlViewController>();
    screen->setDelegate(container_);
    screen->setParentalDelegate(recorder_);
    return show(screen);
  }

  // Does not empty the field, so a test that enters a second PIN empties it first.
  void typePin(const std::string& pin) {
    auto field = std::dynamic_pointer_cast<ui::TextField>(driver().findByLabel("Parental PIN"));
    ASSERT_TRUE(field) << explain("no PIN field");
    ASSERT_TRUE(driver().typeText(field, pin));
  }
  void tapUnlock() { ASSERT_TRUE(driver().tap(driver().findByLabel("Unlock"))) << explain("no Unlock"); }
  std::size_t checks() { return sim_.requestsTo("VALIDATE_ACCESS_URL").size(); }
  // The same clock as the recorder's notes, so the two can be subtracted.
  double now() const { return Clock::currentDate().timeIntervalSince1970(); }

  std::shared_ptr<shelltest::ContainerDouble> container_;
  std::shared_ptr<ParentalRecorder> recorder_;
};

TEST_F(ParentalControlScreen, AWrongPinShowsTheErrorAndTheRightOneUnlocksAndClosesAfterTellingTheDelegate) {
  signIn();
  auto screen = showUnlock();
  EXPECT_TRUE(screen->parentalPinTextField()->isFirstResponder());
  EXPECT_TRUE(screen->parentalPinTextField()->isSecureTextEntry());

  typePin("1111");
  // A double tap sends one check.
  ASSERT_TRUE(driver().doubleTap(driver().findByLabel("Unlock"))) << explain("no Unlock");
  ASSERT_TRUE(waitFor([this] { return overlayStatus() == "The PIN is not correct."; })) << explain("no error");
  EXPECT_EQ(checks(), 1u);
  EXPECT_TRUE(container_->dismissed.empty());
  EXPECT_TRUE(recorder_->calls.empty());
  EXPECT_FALSE(KLUserManager::sharedInstance().getCurrentUser()->parentalyUnlocked());

  // The error goes by itself; then the user tries again.
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }));
  screen->parentalPinTextField()->setText(std::string());
  typePin("4321");
  // Read before the tap, so the difference covers both pauses: 0.5 + 1 = 1.5 s. The bound of 1.499
  // leaves a millisecond for rounding.
  const double tapped = now();
  tapUnlock();
  ASSERT_TRUE(waitFor([this] { return !recorder_->calls.empty(); })) << explain("the delegate was never told");
  EXPECT_EQ(checks(), 2u);
  EXPECT_EQ(recorder_->calls.front().what, "unlock");
  // 0.5 s before the check and 1 s after it; the delegate hears before the screen closes.
  EXPECT_GE(recorder_->calls.front().at - tapped, 1.499);
  EXPECT_FALSE(recorder_->calls.front().closedBefore);
  // No wait stands before this check, so the closing has to follow the callback directly; the size
  // is asserted because front() on an empty list is undefined.
  ASSERT_EQ(container_->dismissed.size(), 1u);
  EXPECT_EQ(container_->dismissed.front(), screen);
  EXPECT_TRUE(KLUserManager::sharedInstance().getCurrentUser()->parentalyUnlocked());
}

// Only the middleware's refusal blames the PIN: a check that got no verdict
// says why in the user's words, unlocks nothing and keeps the PIN typed.
TEST_F(ParentalControlScreen, APinTheMiddlewareCouldNotCheckIsNotCalledWrong) {
  signIn();
  auto screen = showUnlock();
  // The configured value, used in the case that is not about time, so that only the "stalled" case
  // is cut short.
  const auto timeout = static_cast<int>(KLConfigurationManager::sharedInstance().REQUEST_TIMEOUT());
  struct Case {
    const char* name;
    sim::Fault fault;
    int timeout;
    std::string text;
  };
  // The stalled answer would come after 60 s, but the request may take only 1 s, so the time-out's
  // text is expected; status 500 gives the general error.
  const Case cases[] = {
      {"server error", sim::Fault::withStatus(500).everyTime(), timeout,
       KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt)},
      {"stalled", sim::Fault::delayed(std::chrono::seconds(60)).everyTime(), 1,
       platform::net::urlErrorDescription(platform::net::kURLErrorTimedOut)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These faults repeat every time, so the one of the case before has to go first.
    sim_.clearFaults();
    sim_.addFault("GET", "VALIDATE_ACCESS_URL", c.fault);
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.REQUEST_TIMEOUT", c.timeout}}, true);
    // The failed check leaves the PIN in the field; without this the second case would hold
    // "43214321".
    screen->parentalPinTextField()->setText(std::string());
    typePin("4321");
    tapUnlock();
    ASSERT_TRUE(waitFor([&] { return overlayStatus() == c.text; })) << explain("no error: " + overlayStatus());
    keepPicture(std::string("parental-pin-not-checked-") + c.name);
    EXPECT_EQ(screen->parentalPinTextField()->text(), "4321");
    EXPECT_FALSE(KLUserManager::sharedInstance().getCurrentUser()->parentalyUnlocked());
    EXPECT_TRUE(container_->dismissed.empty());
    // The next case waits for an overlay text, so the present one must be gone before it starts.
    ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }));
  }
  // The configuration is a shared instance, so the one-second limit would otherwise stay set after
  // the loop.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.REQUEST_TIMEOUT", 120}}, true);
}

TEST_F(ParentalControlScreen, AnEmptyPinSendsNothing) {
  signIn();
  platform::testing::LogCapture log;
  showUnlock();
  tapUnlock();
  // Longer than the 0.5 s pause before a check, so a request would have been sent by now if there
  // were one.
  advance(1);
  EXPECT_EQ(overlayStatus(), "Please enter the PIN.");
  EXPECT_TRUE(log.contains("Missing parental pin!"));
  EXPECT_EQ(checks(), 0u);
}

// The order is the reverse of unlocking: here the screen closes first and the delegate hears
// afterwards. Nothing may close by 0.25 s, and the callback comes no sooner than 0.299 s after the
// tap.
TEST_F(ParentalControlScreen, CancelClosesAfterAPauseAndThenTellsTheDelegate) {
  signIn();
  auto screen = showUnlock();
  const double tapped = now();
  ASSERT_TRUE(driver().tap(driver().findByLabel("Cancel"))) << explain("no Cancel");
  advance(0.25);
  EXPECT_TRUE(container_->dismissed.empty());
  ASSERT_TRUE(waitFor([this] { return !recorder_->calls.empty(); }));
  EXPECT_EQ(recorder_->calls.front().what, "cancel");
  EXPECT_TRUE(recorder_->calls.front().closedBefore);
  EXPECT_GE(recorder_->calls.front().at - tapped, 0.299);
  EXPECT_EQ(checks(), 0u);
}

TEST_F(ParentalControlScreen, ADelegateThatAnswersNothingStillSeesTheScreenClose) {
  signIn();
  auto screen = showUnlock();
  recorder_->answers = false;
  typePin("4321");
  tapUnlock();
  ASSERT_TRUE(waitFor([this] { return !container_->dismissed.empty(); })) << explain("never closed");
  EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(ParentalControlScreen, EditingLiftsTheContentAndEndingPutsItBack) {
  signIn();
  auto screen = showUnlock();
  const double loaded = screen->containerViewDefaultTopConstraintValue();
  // The keyboard opened on appearing.
  EXPECT_EQ(screen->containerView()->frame().origin.y, 70);
  // Ending the editing takes the keyboard away; position and constraint are both compared, so that
  // the one is not put back without the other.
  screen->view()->endEditing(true);
  EXPECT_EQ(screen->containerView()->frame().origin.y, loaded);
  EXPECT_EQ(screen->containerViewTopConstraint()->constant(), loaded);
}

// Typed on a computer's keyboard (a desktop window) there is no on-screen
// keyboard to leave room for: Return ends the editing and the dialog stays.
TEST_F(ParentalControlScreen, WithoutAnOnScreenKeyboardTheContentStaysWhereItIs) {
  signIn();
  // A setting for the whole process: it must be off before the screen appears and takes the focus,
  // and is turned on again at the end for the tests that follow.
  ui::Keyboard::setOnScreenKeyboardAvailable(false);
  auto screen = showUnlock();
  const double loaded = screen->containerViewDefaultTopConstraintValue();
  EXPECT_EQ(screen->containerView()->frame().origin.y, loaded);
  typePin("4321");
  ASSERT_TRUE(screen->view()->window()->pressReturnKey());
  EXPECT_FALSE(screen->parentalPinTextField()->isEditing());
  EXPECT_EQ(screen->containerView()->frame().origin.y, loaded);
  EXPECT_EQ(checks(), 0u) << "Return only ends the editing; Unlock checks the PIN";
  ui::Keyboard::setOnScreenKeyboardAvailable(true);
}

TEST_F(ParentalControlScreen, TheBaseScreensRouteOpensItThroughTheContainer) {
  // Registered before the route is used, so that it can make the unlock screen.
  registerSettingsScreens();
  auto container = std::make_shared<shelltest::ContainerDouble>();
  auto asking = show(std::make_shared<shelltest::RoutedScreenDouble>(std::nullopt));
  asking->setDelegate(container);
  auto recorder = std::make_shared<ParentalRecorder>();
  asking->showParentalControlViewControllerWithParentalDelegate(recorder);
  auto unlock = container->lastPresented<KLParentalControlViewController>();
  ASSERT_TRUE(unlock) << "the route made no unlock screen";
  EXPECT_EQ(unlock->parentalDelegate(), recorder);
}

}  // namespace
}  // namespace lumidor::testing
