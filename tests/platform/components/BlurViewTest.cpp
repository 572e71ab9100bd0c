// The blur view records snapshots of what lies beneath it.
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/components/BlurView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Window.h"

namespace platform::components {
namespace {

// The tests put a blur view over a view named "below" and read its snapshots as text, searching
// for the identifiers of the views that should or should not be in them. Time comes from a manual
// clock, so a refresh happens only when a test advances that clock and drains the main loop.
class BlurViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::setCurrent(clock_);
    window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    below_ = std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50));
    below_->setAccessibilityIdentifier("below");
    window_->addSubview(below_);
  }
  void TearDown() override {
    base::Clock::setCurrent(nullptr);
    dispatch::drainMain();
  }
  void step(double seconds) {
    clock_->advance(seconds);
    dispatch::drainMain();
  }
  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  ui::WindowPtr window_;
  ui::ViewPtr below_;
};

TEST_F(BlurViewTest, AStaticBlurSnapshotsWhenShownAndWhenAsked) {
  auto blur = std::make_shared<BlurView>(window_->bounds());
  blur->setDynamic(false);
  blur->setBlurRadius(10);
  window_->addSubview(blur);
  EXPECT_EQ(blur->snapshotCount(), 1);
  EXPECT_NE(blur->snapshot().find("below"), std::string::npos) << blur->snapshot();
  // The blur leaves itself out of its own snapshot.
  EXPECT_EQ(blur->snapshot().find("BlurView"), std::string::npos);
  step(5);
  EXPECT_EQ(blur->snapshotCount(), 1);

  // Views added above the blur are not beneath it.
  auto above = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
  above->setAccessibilityIdentifier("above");
  window_->addSubview(above);
  below_->setAccessibilityIdentifier("changed");
  bool done = false;
  // The update runs on a later turn: the count is still 1 until the drain, which also sets the
  // captured flag.
  blur->updateAsynchronously(true, [&] { done = true; });
  EXPECT_EQ(blur->snapshotCount(), 1);
  dispatch::drainMain();
  EXPECT_TRUE(done);
  EXPECT_EQ(blur->snapshotCount(), 2);
  EXPECT_NE(blur->snapshot().find("changed"), std::string::npos);
  EXPECT_EQ(blur->snapshot().find("above"), std::string::npos);
}

TEST_F(BlurViewTest, ADynamicBlurRefreshesAtItsIntervalWhileInAWindow) {
  // Dynamic is the default here, since nothing switches it on.
  auto blur = std::make_shared<BlurView>(window_->bounds());
  blur->setUpdateInterval(0.5);
  window_->addSubview(blur);
  EXPECT_EQ(blur->snapshotCount(), 1);
  // One snapshot on being shown and one for each half second make 3.
  step(0.5);
  step(0.5);
  EXPECT_EQ(blur->snapshotCount(), 3);
  blur->removeFromSuperview();
  // Four intervals pass with the blur out of the window, and none adds a snapshot.
  step(2);
  EXPECT_EQ(blur->snapshotCount(), 3);
}

}  // namespace
}  // namespace platform::components
