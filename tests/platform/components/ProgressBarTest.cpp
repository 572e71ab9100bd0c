// The progress bar: limits and the side it fills from.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/components/ProgressBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace platform::components {
namespace {

// A progress value is set on a 200 wide bar, and the filled rectangle is checked both as computed
// and as the frame of the view that draws it. Values outside 0 to 1 are pulled to the nearer end,
// and a value that is not a number counts as 0.
TEST(ProgressBar, FillsFromTheLeadingEdgeWithinZeroToOne) {
  struct Case {
    const char* name;
    double progress;
    std::optional<bool> rtl;
    ui::Rect fill;
  };
  // Half of 200 is 100. Right to left, the fill starts at 200 - 100 = 100, so an empty fill sits
  // at 200.
  const Case cases[] = {
      {"half", 0.5, false, {0, 0, 100, 4}},
      {"half, right to left", 0.5, true, {100, 0, 100, 4}},
      {"above one", 1.7, false, {0, 0, 200, 4}},
      {"below zero", -0.2, true, {200, 0, 0, 4}},
      {"not a number", std::nan(""), false, {0, 0, 0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bar's own offset does not show in the expected rectangles, which are in its coordinates.
    auto bar = std::make_shared<ProgressBar>(ui::Rect(10, 20, 200, 4));
    bar->setRightToLeft(c.rtl);
    bar->setProgress(c.progress, true);
    EXPECT_EQ(bar->progressRect(), c.fill);
    EXPECT_EQ(bar->progressView()->frame(), c.fill);
    EXPECT_GE(bar->progress(), 0);
    EXPECT_LE(bar->progress(), 1);
  }
}

TEST(ProgressBar, FollowsTheApplicationsDirectionUntilTold) {
  auto bar = std::make_shared<ProgressBar>(ui::Rect(0, 0, 100, 2));
  EXPECT_FALSE(bar->isRightToLeft());
  ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  EXPECT_TRUE(bar->isRightToLeft());
  // An explicit direction wins over the application's.
  bar->setRightToLeft(false);
  EXPECT_FALSE(bar->isRightToLeft());
  bar->setProgressTintColor(ui::Color::colorWithRed(1, 0, 0, 1));
  bar->setTrackTintColor(ui::Color::clearColor());
  EXPECT_EQ(bar->progressView()->backgroundColor(), ui::Color::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(bar->trackView()->backgroundColor(), ui::Color::clearColor());
}

}  // namespace
}  // namespace platform::components
