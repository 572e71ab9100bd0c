// The app's loading indicator: states, self-dismissal on the clock, masks.
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Window.h"

namespace platform::components {
namespace {

using Overlay = ProgressOverlay;

// The overlay is one shared object behind static functions, so its settings outlive a test. The
// fixture gives each test a new key window and a manual clock, and puts the two dismissal limits
// back afterwards.
class ProgressOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::setCurrent(clock_);
    window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    // The overlay attaches itself to the key window when no container is set, so this has to come
    // before any show.
    window_->makeKeyAndVisible();
    button_ = std::make_shared<ui::View>(ui::Rect(10, 10, 100, 40));
    window_->addSubview(button_);
  }
  void TearDown() override {
    base::Clock::setCurrent(nullptr);
    dispatch::drainMain();
    // The shared overlay's own limits, as the next test's fresh process would have them.
    Overlay::setMinimumDismissTimeInterval(kDefaultMinimumDismiss);
    Overlay::setMaximumDismissTimeInterval(kNoMaximumDismiss);
  }
  // These must equal the limits the overlay starts with, since one test expects to read 5.0 before
  // setting anything. A negative maximum means no upper limit.
  static constexpr double kDefaultMinimumDismiss = 5.0;
  static constexpr double kNoMaximumDismiss = -1;
  // Advancing the clock makes delayed work due, and the drain then runs it.
  void step(double seconds) {
    clock_->advance(seconds);
    dispatch::drainMain();
  }
  // Tells whether the overlay is attached to this window. This can still be true just after a
  // dismissal, when the overlay already counts as not visible.
  bool onScreen() const { return Overlay::sharedView()->superviewPointer() == window_.get(); }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  ui::WindowPtr window_;
  ui::ViewPtr button_;
};

TEST_F(ProgressOverlayTest, SpinnerShowsAtOnceOverTheKeyWindowUntilDismissed) {
  Overlay::showWithStatus("Loading");
  auto overlay = Overlay::sharedView();
  EXPECT_TRUE(Overlay::isVisible());
  EXPECT_TRUE(onScreen());
  EXPECT_EQ(overlay->frame(), window_->bounds());
  EXPECT_EQ(overlay->state(), ProgressOverlayState::spinner);
  EXPECT_EQ(overlay->status(), "Loading");
  EXPECT_NE(window_->outline().find("spinner \"Loading\""), std::string::npos) << window_->outline();
  step(60);  // a spinner stays
  EXPECT_TRUE(Overlay::isVisible());

  bool done = false;
  Overlay::dismissWithCompletion([&] { done = true; });
  EXPECT_FALSE(Overlay::isVisible());
  // The state changes at once, while leaving the window and clearing the status wait for the end
  // of the fade-out.
  EXPECT_EQ(overlay->state(), ProgressOverlayState::hidden);
  EXPECT_FALSE(done);  // the fade-out ends on a later turn
  dispatch::drainMain();
  EXPECT_TRUE(done);
  EXPECT_FALSE(onScreen());
  EXPECT_FALSE(overlay->status().has_value());
}

TEST_F(ProgressOverlayTest, StatesDismissThemselvesAfterTheirDisplayTime) {
  // The default minimum of 5 seconds would hide the differences between the short times below.
  Overlay::setMinimumDismissTimeInterval(0.4);
  struct Case {
    const char* name;
    void (*show)(std::optional<std::string>);
    std::optional<std::string> status;
    ProgressOverlayState state;
    double shown;  // 0.06 s a character + 0.5 s, at least 0.4 s
  };
  // "Saved" gives 5 × 0.06 + 0.5 = 0.8, and no text gives just 0.5. "Shranjeno ✓" has 11
  // characters, so 0.66 + 0.5 = 1.16; counting its 13 UTF-8 bytes would give 1.28.
  const Case cases[] = {
      {"success", &Overlay::showSuccessWithStatus, "Saved", ProgressOverlayState::success, 0.8},
      {"error without text", &Overlay::showErrorWithStatus, std::nullopt, ProgressOverlayState::error, 0.5},
      {"info, 20 characters", &Overlay::showInfoWithStatus, "Twenty characters ..", ProgressOverlayState::info, 1.7},
      {"non-ASCII counts characters", &Overlay::showSuccessWithStatus, "Shranjeno ✓", ProgressOverlayState::success,
       1.16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(Overlay::displayDurationForString(c.status), c.shown);
    c.show(c.status);
    EXPECT_EQ(Overlay::sharedView()->state(), c.state);
    EXPECT_TRUE(Overlay::sharedView()->hasPendingDismissal());
    // Stop just short of the due time, then step just past it, so that a dismissal that is early
    // or late by more than 0.01 seconds fails.
    step(c.shown - 0.01);
    EXPECT_TRUE(Overlay::isVisible());
    step(0.02);
    EXPECT_FALSE(Overlay::isVisible());
    // The dismissal has begun, but the overlay leaves the window only when its fade-out has ended,
    // so drain once more.
    dispatch::drainMain();
    EXPECT_FALSE(onScreen());
  }
}

TEST_F(ProgressOverlayTest, DisplayTimeKeepsWithinTheLimits) {
  EXPECT_DOUBLE_EQ(Overlay::minimumDismissTimeInterval(), 5.0);
  EXPECT_DOUBLE_EQ(Overlay::displayDurationForString("Saved"), 5.0);
  // 100 × 0.06 + 0.5 = 6.5 lies above the minimum and is kept, as there is no maximum yet.
  EXPECT_DOUBLE_EQ(Overlay::displayDurationForString(std::string(100, 'x')), 6.5);
  Overlay::setMaximumDismissTimeInterval(2);
  // The maximum of 2 wins even though the minimum is still 5.
  EXPECT_DOUBLE_EQ(Overlay::displayDurationForString(std::string(100, 'x')), 2.0);
}

TEST_F(ProgressOverlayTest, AShowCancelsAPendingDismissal) {
  Overlay::setMinimumDismissTimeInterval(0.4);
  Overlay::showSuccessWithStatus("Saved");
  // 0.5 of the 0.8 seconds have passed, so the dismissal is still pending when the spinner is
  // shown. The 10 seconds after that would have let it fire.
  step(0.5);
  Overlay::show();
  step(10);
  EXPECT_TRUE(Overlay::isVisible());
  EXPECT_EQ(Overlay::sharedView()->state(), ProgressOverlayState::spinner);
  // Showing without a text also clears the earlier "Saved".
  EXPECT_FALSE(Overlay::sharedView()->status().has_value());

  // Shown again on the turn it was dismissed: the fade-out leaves it up.
  Overlay::dismiss();
  Overlay::show();
  dispatch::drainMain();
  EXPECT_TRUE(Overlay::isVisible());
  EXPECT_TRUE(onScreen());

  // A delayed dismissal waits for its time on the clock.
  Overlay::dismissWithDelay(1);
  step(0.9);
  EXPECT_TRUE(Overlay::isVisible());
  step(0.2);
  EXPECT_FALSE(Overlay::isVisible());
}

TEST_F(ProgressOverlayTest, ABlackMaskSwallowsTouchesAndNoMaskLetsThemThrough) {
  auto overlay = Overlay::sharedView();
  Overlay::setDefaultMaskType(ProgressOverlayMaskType::black);
  Overlay::show();
  EXPECT_EQ(overlay->maskType(), ProgressOverlayMaskType::black);
  // This point lies inside the button, which spans 10 to 110 across and 10 to 50 down, so the
  // overlay is taking a touch meant for it.
  EXPECT_EQ(window_->hitTest({20, 20}, nullptr), overlay);
  EXPECT_EQ(window_->hitTest({160, 240}, nullptr), overlay);  // the box in the middle too
  EXPECT_EQ(overlay->backgroundView()->backgroundColor(), ui::Color::colorWithWhite(0, 0.4));

  Overlay::setDefaultMaskType(ProgressOverlayMaskType::none);
  Overlay::show();  // the mask is read at each show
  EXPECT_EQ(window_->hitTest({20, 20}, nullptr), button_);
  // The button does not reach the middle, so the touch falls to the window itself and not to the
  // overlay's box.
  EXPECT_EQ(window_->hitTest({160, 240}, nullptr), window_);

  Overlay::dismiss();
  dispatch::drainMain();
  EXPECT_EQ(window_->hitTest({20, 20}, nullptr), button_);
}

TEST_F(ProgressOverlayTest, StyleSetsTheBoxColours) {
  auto overlay = Overlay::sharedView();
  EXPECT_EQ(Overlay::defaultStyle(), ProgressOverlayStyle::light);
  Overlay::setDefaultStyle(ProgressOverlayStyle::dark);
  Overlay::show();
  EXPECT_EQ(overlay->hudView()->backgroundColor(), ui::Color::blackColor());
  EXPECT_EQ(overlay->hudForegroundColor(), ui::Color::whiteColor());
  // The custom style takes its box colour from the default background colour, so both are set
  // before the next show.
  Overlay::setDefaultStyle(ProgressOverlayStyle::custom);
  Overlay::setDefaultBackgroundColor(ui::Color::colorWithRed(1, 0, 0, 1));
  Overlay::showInfoWithStatus("Note");
  EXPECT_EQ(overlay->hudView()->backgroundColor(), ui::Color::colorWithRed(1, 0, 0, 1));
}

TEST_F(ProgressOverlayTest, AContainerViewHostsItInsteadOfTheKeyWindow) {
  auto container = std::make_shared<ui::View>(ui::Rect(0, 100, 200, 200));
  window_->addSubview(container);
  Overlay::setContainerView(container);
  Overlay::show();
  EXPECT_EQ(Overlay::sharedView()->superview(), container);
  // The frame is in the container's coordinates and therefore starts at 0, 0, although the
  // container itself lies at 0, 100.
  EXPECT_EQ(Overlay::sharedView()->frame(), container->bounds());
  Overlay::setContainerView(nullptr);
  // Showing again moves an overlay that is already up from the container to the key window.
  Overlay::show();
  EXPECT_TRUE(onScreen());
}

}  // namespace
}  // namespace platform::components
