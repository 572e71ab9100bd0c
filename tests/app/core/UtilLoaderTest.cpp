// Util's loading indicator: the delayed start, the states and the timer.
#include <gtest/gtest.h>

#include <memory>

#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ScreenTest.h"

namespace {

using lumidor::Util;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayMaskType;
using platform::components::ProgressOverlayState;
using platform::components::ProgressOverlayStyle;
namespace ui = platform::ui;

// A key window for the overlay and a manual clock for the delay.
class UtilLoader : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    show<ui::ViewController>();
  }
  // The indicator and Util's timer are reached through shared objects, so a loader left visible or
  // pending would carry into the next test. It is hidden here while the base fixture still stands,
  // and hiding clears the timer too.
  void TearDown() override {
    Util::hideLoader();
    ScreenTest::TearDown();
  }
  static ProgressOverlayState state() { return ProgressOverlay::sharedView()->state(); }
  static std::optional<std::string> status() { return ProgressOverlay::sharedView()->status(); }

};

// The values are read after a first showLoader(), since that call is what applies them. Both the
// class-wide default style and the shared view's own style are checked, so a default that fails to
// reach the existing view shows up.
TEST_F(UtilLoader, TheFirstUseSetsTheDarkStyleAndTheShortestDisplayTime) {
  Util::showLoader();
  EXPECT_EQ(ProgressOverlay::defaultStyle(), ProgressOverlayStyle::dark);
  // The comparison is exact: a value that had passed through a float, 0.4f, would differ from the
  // double 0.4 and fail.
  EXPECT_EQ(ProgressOverlay::minimumDismissTimeInterval(), 0.4);
  EXPECT_EQ(ProgressOverlay::sharedView()->style(), ProgressOverlayStyle::dark);
}

TEST_F(UtilLoader, ImmediateLoadersSetTheMask) {
  Util::showLoader();
  EXPECT_TRUE(ProgressOverlay::isVisible());
  EXPECT_EQ(state(), ProgressOverlayState::spinner);
  EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), ProgressOverlayMaskType::black);
  // The indicator has to be hidden before the second start. A visible one ignores further starts,
  // and the mask would then stay black from the first loader.
  Util::hideLoader();
  EXPECT_FALSE(ProgressOverlay::isVisible());

  Util::showLoaderNonBlocking();
  EXPECT_TRUE(ProgressOverlay::isVisible());
  EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), ProgressOverlayMaskType::none);
}

// The first loader has no mask and the second asks for a black one, so a mask that is still none
// proves the second start was dropped.
TEST_F(UtilLoader, AVisibleIndicatorIgnoresAnotherStart) {
  Util::showLoaderNonBlocking();
  Util::showLoaderBlocking(true, false);
  EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), ProgressOverlayMaskType::none);
  // The second argument asks for the delay. With the indicator already on screen the call returns
  // without setting up a timer, as the null hudTimer shows.
  Util::showLoaderBlocking(true, true);
  EXPECT_EQ(Util::sharedUtil().hudTimer(), nullptr);  // no timer either
}

// With the first argument true the late loader gets the black mask, and the second argument
// postpones it. The clock is moved by hand to 0.29 and then 0.31 seconds, one step on either side
// of the 0.3 second limit.
TEST_F(UtilLoader, DelayedLoaderShowsAfterThreeTenthsOfASecond) {
  Util::showLoaderBlocking(true, true);
  auto timer = Util::sharedUtil().hudTimer();
  ASSERT_TRUE(timer);
  // The interval starts life as a float, and 0.3f widened to double is about 0.3000000119.
  // Comparing it with the plain double 0.3 would fail.
  EXPECT_EQ(timer->timeInterval(), static_cast<double>(0.3f));
  EXPECT_FALSE(timer->repeats());
  advance(0.29);
  EXPECT_FALSE(ProgressOverlay::isVisible());
  advance(0.02);
  EXPECT_TRUE(ProgressOverlay::isVisible());
  EXPECT_EQ(state(), ProgressOverlayState::spinner);
  EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), ProgressOverlayMaskType::black);
  EXPECT_EQ(Util::sharedUtil().hudTimer(), nullptr);  // showing at once cleared it
}

// Three ways of finishing the work 0.2 seconds into the delay each have to cancel the pending
// start. Another 0.2 seconds brings the clock to 0.4, past the 0.3 at which the spinner would have
// come, and the state must still be the one that the ending left.
TEST_F(UtilLoader, WorkEndingWithinTheDelayShowsNothing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*end)();
    ProgressOverlayState after;
  };
  const Case cases[] = {
      {"hide", [] { Util::hideLoader(); }, ProgressOverlayState::hidden},
      {"completed", [] { Util::showLoaderCompleted("Done"); }, ProgressOverlayState::success},
      {"error", [] { Util::showLoaderWithError("Failed"); }, ProgressOverlayState::error},
  };
  for (const Case& c : cases) {
    Util::showLoaderBlocking(false, true);
    advance(0.2);
    c.end();
    EXPECT_EQ(Util::sharedUtil().hudTimer(), nullptr) << c.name;
    EXPECT_EQ(state(), c.after) << c.name;
    advance(0.2);  // past the delayed start's time: no spinner comes
    EXPECT_EQ(state(), c.after) << c.name;
    // The success and error states are still on screen here. Hiding them and letting a second pass
    // gives the next case a hidden indicator, without which its delayed start would be ignored.
    Util::hideLoader();
    advance(1);
  }
}

TEST_F(UtilLoader, ShowStatusDuringTheDelayLeavesTheTimerWhoseLateActionChangesNothing) {
  Util::showLoaderBlocking(true, true);
  auto timer = Util::sharedUtil().hudTimer();
  // Unlike hiding, completing or failing, showing a status puts the spinner up at once and leaves
  // the timer pending.
  Util::showStatus("Loading channels");
  EXPECT_EQ(state(), ProgressOverlayState::spinner);
  EXPECT_EQ(status(), "Loading channels");
  EXPECT_EQ(Util::sharedUtil().hudTimer(), timer);  // still pending

  // The mask is remembered instead of being compared with a fixed kind. The timer was set for a
  // blocking loader, so an action that did take effect could show itself by changing the mask.
  const auto maskBefore = ProgressOverlay::sharedView()->maskType();
  advance(0.5);  // the timer fires and finds the indicator visible
  EXPECT_EQ(state(), ProgressOverlayState::spinner);
  EXPECT_EQ(status(), "Loading channels");
  EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), maskBefore);
  // The spent timer stays until the next clearing.
  EXPECT_EQ(Util::sharedUtil().hudTimer(), timer);
  Util::hideLoader();
  EXPECT_EQ(Util::sharedUtil().hudTimer(), nullptr);
}

// The first start is due at 0.3 seconds; the second, made at 0.2, is due at 0.5. The checks fall
// at 0.4, when just the first would have fired, and at 0.6, when the second has. The two starts
// ask for different masks, so the final mask tells which one ran.
TEST_F(UtilLoader, ASecondDelayedStartReplacesThePendingOne) {
  Util::showLoaderBlocking(true, true);
  auto first = Util::sharedUtil().hudTimer();
  advance(0.2);
  Util::showLoaderBlocking(false, true);
  auto second = Util::sharedUtil().hudTimer();
  ASSERT_NE(first, second);
  EXPECT_FALSE(first->isValid());
  advance(0.2);  // the first one's time has come: nothing
  EXPECT_FALSE(ProgressOverlay::isVisible());
  advance(0.2);
  EXPECT_TRUE(ProgressOverlay::isVisible());
  EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), ProgressOverlayMaskType::none);  // the second's kind
}

// An information notice during the delay is shown at once but does not cancel the start, in
// contrast to the completed and error states. The timer still pending at the end is cleared by the
// hideLoader() in TearDown.
TEST_F(UtilLoader, InfoStatusKeepsAPendingStart) {
  Util::showLoaderBlocking(true, true);
  Util::showInfoStatus("No log files found.");
  EXPECT_EQ(state(), ProgressOverlayState::info);
  EXPECT_EQ(status(), "No log files found.");
  EXPECT_TRUE(Util::sharedUtil().hudTimer());
}

// A notice never holds the screen: after a blocking loader has come and
// gone, a notice shown over the screen lets a tap through to what is under it.
TEST_F(UtilLoader, ANoticeAfterABlockingLoaderLetsTapsThrough) {
  auto screen = show<ui::ViewController>();
  auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect(20, 20, 200, 60));
  button->setTitle(std::string("Record"), ui::ControlStateNormal);
  int taps = 0;
  // The count shows that the button's action ran, which is a stronger check than the result of
  // tap() alone. The handler holds a reference to the local counter, so it must not run after this
  // test has returned.
  button->addTarget(this, [&taps](ui::Control&, const ui::Event*) { ++taps; }, ui::ControlEventTouchUpInside);
  screen->view()->addSubview(button);
  driver().settle();

  Util::showLoader();  // blocking: its black mask takes every touch
  driver().settle();
  // The same button at the same place is tapped again under the notice, so this refused tap shows
  // that the mask makes the difference and not the button's position.
  EXPECT_FALSE(driver().tap(button)) << "the blocking loader lets a tap through";
  EXPECT_EQ(taps, 0);
  Util::hideLoader();
  advance(1.0);
  driver().settle();

  Util::showInfoStatus("Operator news");
  driver().settle();
  // Without this check the tap below would also succeed if no notice had appeared, and the test
  // would prove nothing.
  ASSERT_TRUE(ProgressOverlay::isVisible());
  EXPECT_EQ(status(), "Operator news");
  EXPECT_TRUE(driver().tap(button)) << explain("the notice swallowed the tap");
  EXPECT_EQ(taps, 1);
}

// The text is optional: called without one, the completed state falls back to a default caption.
TEST_F(UtilLoader, CompletedWithoutTextSaysSaved) {
  Util::showLoaderCompleted();
  EXPECT_EQ(state(), ProgressOverlayState::success);
  EXPECT_EQ(status(), "Saved");
}

TEST_F(UtilLoader, StatesDismissThemselves) {
  Util::showLoaderWithError("Failed");
  EXPECT_TRUE(ProgressOverlay::isVisible());
  // The waiting time is asked of the overlay for the same text, so the test follows its rule for
  // display times. The extra 0.01 seconds steps past the exact moment of dismissal.
  advance(ProgressOverlay::displayDurationForString(std::string("Failed")) + 0.01);
  EXPECT_FALSE(ProgressOverlay::isVisible());
}

}  // namespace
