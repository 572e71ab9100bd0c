// The kit's navigation and tab bar controllers: rotation answers and the
// tab bar's show and hide animations.
#include <gtest/gtest.h>

#include <memory>

#include "pavkit/UINavigationController+Pavkit.h"
#include "pavkit/UITabBarController+Pavkit.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"

namespace {

namespace ui = platform::ui;
using pavkit::tabBarIsInTransition;

// A page with rotation answers of its own.
class FixedPage : public ui::ViewController {
 public:
  // Each argument comes back unchanged from one override, so a test can tell whose answer a
  // container passed on.
  FixedPage(bool rotates, std::uint64_t mask, long preferred) : rotates_(rotates), mask_(mask), preferred_(preferred) {}
  bool shouldAutorotate() const override { return rotates_; }
  std::uint64_t supportedInterfaceOrientations() const override { return mask_; }
  long preferredInterfaceOrientationForPresentation() const override { return preferred_; }

 private:
  bool rotates_;
  std::uint64_t mask_;
  long preferred_;
};

TEST(PavkitNavigationController, TurnsEverywhereWhateverItsPagesSay) {
  // The page refuses to turn and allows portrait only, so a navigation controller that asked its
  // page would fail the checks below.
  auto page = std::make_shared<FixedPage>(false, ui::InterfaceOrientationMaskPortrait, 1);
  auto nav = pavkit::PavkitNavigationController::initWithRootViewController(page);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(nav->shouldAutorotate());
  // 30 is 2 + 4 + 8 + 16, one bit for each of the orientations 1 to 4 tried in the loop.
  EXPECT_EQ(nav->supportedInterfaceOrientations(), 30u);
  EXPECT_EQ(nav->supportedInterfaceOrientations(), static_cast<std::uint64_t>(ui::InterfaceOrientationMaskAll));
  for (long orientation = 1; orientation <= 4; ++orientation) {
    EXPECT_TRUE(nav->shouldAutorotateToInterfaceOrientation(orientation)) << orientation;
  }
  // Asked through the platform's class, as the window asks.
  std::shared_ptr<ui::ViewController> asBase = nav;
  EXPECT_EQ(asBase->supportedInterfaceOrientations(), 30u);
}

TEST(PavkitTabBarController, AnswersAsItsLastPage) {
  auto tabs = std::make_shared<pavkit::PavkitTabBarController>();
  // The two pages differ in all three answers, so each expectation can only be met by the last
  // one.
  auto first = std::make_shared<FixedPage>(true, ui::InterfaceOrientationMaskAll, 3);
  auto last = std::make_shared<FixedPage>(false, ui::InterfaceOrientationMaskLandscapeLeft, 4);
  tabs->setViewControllers({first, last});
  tabs->setSelectedIndex(0);  // the selected page does not matter
  EXPECT_FALSE(tabs->shouldAutorotate());
  EXPECT_EQ(tabs->supportedInterfaceOrientations(), static_cast<std::uint64_t>(ui::InterfaceOrientationMaskLandscapeLeft));
  EXPECT_EQ(tabs->preferredInterfaceOrientationForPresentation(), 4);
}

TEST(PavkitTabBarController, WithoutPagesAnswersAsThePlatform) {
  auto tabs = std::make_shared<pavkit::PavkitTabBarController>();
  // A plain controller, also without pages, is the reference, so the platform's defaults are not
  // written down here as numbers.
  ui::TabBarController plain;
  EXPECT_EQ(tabs->shouldAutorotate(), plain.shouldAutorotate());
  EXPECT_EQ(tabs->supportedInterfaceOrientations(), plain.supportedInterfaceOrientations());
  EXPECT_EQ(tabs->preferredInterfaceOrientationForPresentation(), plain.preferredInterfaceOrientationForPresentation());
}

// A tab bar controller with one page and one extra view beside it.
class PavkitTabBarMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is shared by the whole kit, not kept per controller. Left true by one test, it
    // would make the next test's show or hide do nothing.
    tabBarIsInTransition = false;
    ui::AnimationLog::shared().clear();
    tabs_ = std::make_shared<ui::TabBarController>();
    tabs_->setViewControllers({std::make_shared<ui::ViewController>()});
    root_ = tabs_->view();
    root_->setFrame({0, 0, 320, 480});
    extra_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 100});
    root_->addSubview(extra_);
    bar_ = tabs_->tabBar();
    // The bar sits flush with the bottom of the root view: 431 + 49 = 480.
    bar_->setFrame({0, 431, 320, 49});
  }
  void TearDown() override {
    // Completions still pending run here, on this test's views, and not during the next test.
    ui::flushAnimations();
    tabBarIsInTransition = false;
  }

  std::shared_ptr<ui::TabBarController> tabs_;
  std::shared_ptr<ui::View> root_, extra_;
  std::shared_ptr<ui::TabBar> bar_;
};

TEST_F(PavkitTabBarMoves, HideMovesTheBarDownAndHidesItWhenTheAnimationEnds) {
  pavkit::hideTabBarAnimated(*tabs_, true);
  EXPECT_TRUE(tabBarIsInTransition);
  // The frames take their final values at once and only the completion waits: the bar moves down
  // by its height, 431 + 49 = 480, and the other view grows by the same, 100 + 49 = 149.
  EXPECT_EQ(bar_->frame().origin.y, 480);
  EXPECT_EQ(extra_->frame().size.height, 149);
  EXPECT_FALSE(bar_->isHidden());  // only when the animation ends
  ASSERT_TRUE(ui::AnimationLog::shared().last());
  EXPECT_EQ(ui::AnimationLog::shared().last()->duration, 0.3);

  ui::flushAnimations();
  EXPECT_FALSE(tabBarIsInTransition);
  EXPECT_TRUE(bar_->isHidden());

  // Hidden already: a second hide changes nothing.
  pavkit::hideTabBarAnimated(*tabs_, true);
  EXPECT_FALSE(tabBarIsInTransition);
  // A second move by 49 would have put the bar at 529.
  EXPECT_EQ(bar_->frame().origin.y, 480);
}

TEST_F(PavkitTabBarMoves, ShowBringsTheBarBackAtOnceWithoutAnimation) {
  pavkit::hideTabBarAnimated(*tabs_, false);
  // Without animation the change still goes through the animation system, with duration 0, so its
  // completion stays pending until the flush; the bar is not hidden before that.
  EXPECT_EQ(ui::AnimationLog::shared().last()->duration, 0);
  ui::flushAnimations();
  ASSERT_TRUE(bar_->isHidden());

  pavkit::showTabBarAnimated(*tabs_, false);
  EXPECT_FALSE(bar_->isHidden());  // visible at once
  EXPECT_TRUE(tabBarIsInTransition);
  // Showing reverses the hide exactly: 480 - 49 = 431 for the bar and 149 - 49 = 100 for the other
  // view.
  EXPECT_EQ(bar_->frame().origin.y, 431);
  EXPECT_EQ(extra_->frame().size.height, 100);
  ui::flushAnimations();
  EXPECT_FALSE(tabBarIsInTransition);
  EXPECT_FALSE(bar_->isHidden());
}

TEST_F(PavkitTabBarMoves, ShowDuringARunningHideDoesNothing) {
  pavkit::hideTabBarAnimated(*tabs_, true);
  // Taken after the first hide, so the comparison catches both a show that moves the bar back up
  // and a second hide that moves it further down.
  const ui::Rect barFrame = bar_->frame();
  // The bar is still visible, but the hide has not ended: nothing happens.
  pavkit::showTabBarAnimated(*tabs_, true);
  pavkit::hideTabBarAnimated(*tabs_, true);
  EXPECT_EQ(bar_->frame(), barFrame);
  EXPECT_EQ(extra_->frame().size.height, 149);
  ui::flushAnimations();
  // The first hide still completes; the ignored calls did not cancel it.
  EXPECT_TRUE(bar_->isHidden());
}

TEST_F(PavkitTabBarMoves, ShowingAVisibleBarDoesNothing) {
  pavkit::showTabBarAnimated(*tabs_, true);
  EXPECT_FALSE(tabBarIsInTransition);
  EXPECT_EQ(bar_->frame().origin.y, 431);
  // Nothing was queued, so the call returned before it started an animation.
  EXPECT_EQ(ui::pendingAnimationCompletions(), 0);
}

}  // namespace
