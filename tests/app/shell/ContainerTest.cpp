// The root container's stack: requests carried out one at a time with
// their fades, pops of screens that are not on top, and sign-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/View.h"
#include "shell/KLContainerViewController.h"
#include "shell/KLContentViewController.h"
#include "shell/KLSegueIdentifiers.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;

// A screen that writes when it joins or leaves a parent.
class Recorder : public KLBaseViewController {
 public:
  Recorder(std::string name, std::shared_ptr<std::vector<std::string>> log) : name_(std::move(name)), log_(std::move(log)) {}
  // A null parent is how a screen learns that it is leaving, so one hook writes both entries, such
  // as "first joins" and "first leaves".
  void willMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) override {
    log_->push_back(name_ + (parent ? " joins" : " leaves"));
  }
  void didMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) override {
    // The base handles the move first; the entry is written only after that.
    KLBaseViewController::didMoveToParentViewController(parent);
    log_->push_back(name_ + (parent ? " shown" : " gone"));
  }

 private:
  std::string name_;
  // Recorders made by one test share this list, so the entries of two screens stand in the order
  // the moves happened.
  std::shared_ptr<std::vector<std::string>> log_;
};

// A screen that notes its view's size when it lays out for a new window size.
class SizedRecorder : public KLBaseViewController {
 public:
  std::vector<ui::Size> seen;
  void viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) override {
    // The block reads the view's own bounds when the coordinator runs it, not the size passed in.
    // A view that had not been resized by then would therefore record its old size.
    coordinator.animateAlongsideTransition([this] { seen.push_back(view()->bounds().size); });
    KLBaseViewController::viewWillTransitionToSize(size, coordinator);
  }
};

class ContainerTest : public ShellScreenTest {
 protected:
  void SetUp() override {
    ShellScreenTest::SetUp();
    // Registered under the real class name before a container is opened, so that the content
    // controller gets this double as its menu.
    ui::ClassRegistry::registerClass<doubles::KLMainMenuViewController>("KLMainMenuViewController");
  }

  // As the sign-in screens reach it: through the storyboard's segue.
  std::shared_ptr<KLContainerViewController> showContainer() {
    auto segue = storyboard_->segueWithIdentifier(kShowContainerViewSegue, nullptr);
    auto container = std::dynamic_pointer_cast<KLContainerViewController>(segue->destinationViewController());
    // An EXPECT, since the fatal ASSERT macros of GoogleTest cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(container);
    show(container);
    // Finishes the animations of opening, so that a test starts with no request pending. The queue
    // sizes expected below count on this.
    ui::flushAnimations();
    driver().settle();
    return container;
  }
  std::shared_ptr<Recorder> screen(const std::string& name) { return std::make_shared<Recorder>(name, log_); }
  // True only when the screen's view sits directly in the container's view. It asks for views
  // already loaded, so that the question itself does not load one.
  bool onScreen(const std::shared_ptr<ui::ViewController>& screen, const KLContainerViewController& container) {
    auto view = screen->viewIfLoaded();
    return view && view->superview() == container.viewIfLoaded();
  }
  // Lists the durations in the order the animations were asked for, finished or not. The log is
  // shared, so a test that wants only its own fades clears it first.
  std::vector<double> fades() const {
    std::vector<double> durations;
    for (const auto& request : ui::AnimationLog::shared().requests()) durations.push_back(request.duration);
    return durations;
  }

  // GoogleTest builds a new fixture object for each test, so the list starts empty every time.
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(ContainerTest, TheContentControllerIsTheBottomOfTheStack) {
  auto container = showContainer();
  auto content = std::dynamic_pointer_cast<KLContentViewController>(container->currentDetailViewController());
  ASSERT_TRUE(content) << explain("no content controller on top");
  EXPECT_EQ(container->childViewControllers().size(), 1u);
  EXPECT_EQ(content->delegate(), container);
  EXPECT_TRUE(onScreen(content, *container));
  // The frame is measured in the container's coordinates, so equality with its bounds means that
  // the content fills it.
  EXPECT_EQ(content->view()->frame(), container->view()->bounds());
  EXPECT_TRUE(container->prefersHomeIndicatorAutoHidden());
  EXPECT_FALSE(container->withBackgroundImage());
}

TEST_F(ContainerTest, ASecondPushWaitsForTheFirstFadeAndEndsOnTop) {
  auto container = showContainer();
  auto content = container->currentDetailViewController();
  // Drops what opening the container logged, leaving just the fades of the two pushes to be
  // counted.
  ui::AnimationLog::shared().clear();
  auto first = screen("first");
  auto second = screen("second");
  container->presentViewController(first);
  // A request stays in the queue until its fade has ended. With the first still fading and the
  // second waiting, the size is 2, not 1.
  container->presentViewController(second);
  // The first fades in; the second waits in the queue.
  EXPECT_EQ(container->stackQueue()->size(), 2u);
  EXPECT_TRUE(onScreen(first, *container));
  EXPECT_FALSE(second->isViewLoaded() && onScreen(second, *container)) << "the second waits";
  EXPECT_EQ(first->delegate(), container) << "the container is the delegate of what it shows";
  EXPECT_EQ(fades(), std::vector<double>{KLContainerViewController::kPushFadeDuration});

  ui::flushAnimations();
  // There is no "first gone" here: the covered screen is told that it will leave but is never
  // taken from its parent. That is why the child count below is 3: content, first and second.
  EXPECT_EQ(*log_, (std::vector<std::string>{"first joins", "first shown", "first leaves", "second joins",
                                             "second shown"}))
      << "the second joined only once the first had faded in";
  // One fade for each push, in plain numbers, which also ties the push duration constant to 0.3.
  EXPECT_EQ(fades(), (std::vector<double>{0.3, 0.3}));
  EXPECT_EQ(container->currentDetailViewController(), second);
  EXPECT_TRUE(onScreen(second, *container));
  EXPECT_FALSE(onScreen(first, *container)) << "covered screens leave the view tree";
  EXPECT_FALSE(onScreen(content, *container));
  EXPECT_EQ(container->childViewControllers().size(), 3u) << "and stay children";
  EXPECT_TRUE(container->stackQueue()->empty());
}

// A resized window reaches the screens the top one covers: out of the view
// tree, they take the new size before any screen lays itself out again.
TEST_F(ContainerTest, AResizeSizesTheCoveredScreensBeforeTheyLayOut) {
  auto container = showContainer();
  auto content = container->currentDetailViewController();
  auto covered = std::make_shared<SizedRecorder>();
  container->presentViewController(covered);
  container->presentViewController(screen("top"));
  ui::flushAnimations();
  // The case only means something if the screen is out of the view tree, so the test stops here
  // when it is not.
  ASSERT_FALSE(onScreen(covered, *container));
  driver().resizeWindow({800, 500});
  // One resize must give exactly one entry. A second layout pass would add another, and a late
  // resize would record the old size.
  EXPECT_EQ(covered->seen, (std::vector<ui::Size>{{800, 500}})) << "its view had the new size when it laid out";
  // The content controller lies two screens down, so the new size has to reach every covered
  // level, not just the one under the top.
  EXPECT_EQ(content->view()->frame().size, (ui::Size{800, 500}));
}

TEST_F(ContainerTest, APopAskedDuringAPushWaitsThenFadesOutToTheScreenBelow) {
  auto container = showContainer();
  auto content = container->currentDetailViewController();
  auto player = screen("player");
  container->presentViewController(player);
  // The push has already asked for its fade, so clearing here removes that one. The log then stays
  // empty until the pop starts, and afterwards holds the pop's fade alone.
  ui::AnimationLog::shared().clear();
  player->hideOptionsView();  // the screen closes itself through its delegate
  EXPECT_EQ(container->stackQueue()->size(), 2u) << "the pop waits for the push";
  EXPECT_TRUE(fades().empty());
  // One flush carries both steps: it ends the push, which lets the queued pop start, and then runs
  // the pop's fade as well.
  ui::flushAnimations();
  EXPECT_EQ(fades(), std::vector<double>{KLContainerViewController::kPopFadeDuration});
  EXPECT_EQ(container->currentDetailViewController(), content);
  EXPECT_TRUE(onScreen(content, *container));
  EXPECT_FALSE(player->parentViewController());
  // The last entry is the removal from the parent, so nothing moves the player after it has been
  // closed.
  EXPECT_EQ(log_->back(), "player gone");
}

TEST_F(ContainerTest, APopOfAScreenNotOnTopIsDroppedAndTheQueueGoesOn) {
  auto container = showContainer();
  auto below = screen("below");
  auto top = screen("top");
  container->presentViewController(below);
  container->presentViewController(top);
  ui::flushAnimations();
  auto next = screen("next");
  // This request cannot be carried out, yet it must still make way for the one after it. If it
  // stayed at the head of the queue, "next" would never show.
  container->dismissViewController(below);  // not on top
  container->presentViewController(next);
  ui::flushAnimations();
  EXPECT_EQ(container->currentDetailViewController(), next) << explain("the queue stalled");
  EXPECT_TRUE(container->stackQueue()->empty());
  EXPECT_EQ(below->parentViewController(), container) << "a screen below is not closed";
}

TEST_F(ContainerTest, PoppingTheOnlyScreenLeavesNoCurrentScreen) {
  auto container = showContainer();
  // Here the content controller itself is popped, so there is no screen below to fade to. The
  // current screen must become null and the child list empty.
  container->dismissViewController(container->currentDetailViewController());
  ui::flushAnimations();
  EXPECT_FALSE(container->currentDetailViewController());
  EXPECT_TRUE(container->childViewControllers().empty());
}

TEST_F(ContainerTest, SignOutOverAContentOptionsScreenLeavesTheStackAsItIs) {
  auto container = showContainer();
  auto options = std::make_shared<doubles::KLContentOptionsViewController>();
  container->presentViewController(options);
  ui::flushAnimations();
  container->logoutCurrentUser();
  driver().settle();
  // The profile list comes up over the container, while the two children counted below, content
  // and options, stay in place.
  EXPECT_EQ(topName(), "KLLoginViewController") << explain("no profile list");
  EXPECT_EQ(container->currentDetailViewController(), options);
  EXPECT_EQ(container->childViewControllers().size(), 2u);
  // This checks the queue pointer, not its length. A queue that still exists is what sets this
  // case apart from the teardown in the next test, where the pointer is null.
  ASSERT_TRUE(container->stackQueue());
}

TEST_F(ContainerTest, SignOutOverAnotherScreenTearsTheStackDownAndLeavesTheContainerInert) {
  auto container = showContainer();
  auto player = screen("player");
  container->presentViewController(player);
  ui::flushAnimations();
  // With a plain screen on top instead of an options screen, this call closes the top and discards
  // the queue before the PIN screen is reached.
  container->showAuthorizeScreen();
  driver().settle();
  ui::flushAnimations();
  EXPECT_EQ(topName(), "KLAuthenticationViewController") << explain("no PIN authorisation");
  EXPECT_FALSE(container->stackQueue()) << "the queue is gone";
  EXPECT_FALSE(player->parentViewController()) << "the top was closed";
  auto late = screen("late");
  // With the queue gone, a late request must do nothing: it gives the screen no parent, even after
  // a flush.
  container->presentViewController(late);
  ui::flushAnimations();
  EXPECT_FALSE(late->parentViewController()) << "nothing is carried out afterwards";
}

}  // namespace
}  // namespace lumidor::testing

namespace lumidor::testing {
namespace {

// One layout case: the device to imitate and the menu height expected on it. The name serves as
// the test's suffix and as part of the picture's name.
struct ContainerPicture {
  const char* name;
  ui::Size screen;
  bool pad;
  bool rtl;
  double menuHeight;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then show the case's name instead of raw bytes.
void PrintTo(const ContainerPicture& p, std::ostream* os) { *os << p.name; }

class ContainerPictures : public ContainerTest, public ::testing::WithParamInterface<ContainerPicture> {};

TEST_P(ContainerPictures, TheMenuBarIsAcrossTheTopAndTheMainScreenFillsTheRest) {
  const auto& p = GetParam();
  // Size, idiom and direction are set before the container opens, so that its first layout already
  // uses them.
  ui::Screen::mainScreen().setBoundsSize(p.screen);
  ui::Device::currentDevice().setUserInterfaceIdiom(p.pad ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
  // Only the direction changes. The expected frames are the same as for left to right, since the
  // areas span the full width and mirroring does not move them.
  if (p.rtl) ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  ui::ClassRegistry::registerClass<doubles::KLDashboardViewController>("KLDashboardViewController");
  auto container = showContainer();
  advance(0.001);
  auto content = std::dynamic_pointer_cast<KLContentViewController>(container->currentDetailViewController());
  ASSERT_TRUE(content);
  auto menu = std::dynamic_pointer_cast<doubles::KLMainMenuViewController>(content->mainMenuViewController());
  ASSERT_TRUE(menu);
  menu->choose("KLDashboardViewController");
  driver().settle();
  // For the phone, 667 by 375 with a menu 60 high, the content area must be (0, 60, 667, 315). For
  // the tablet, 1024 by 768 with a menu 90 high, it must be (0, 90, 1024, 678).
  EXPECT_EQ(content->view()->frame(), ui::Rect(0, 0, p.screen.width, p.screen.height));
  EXPECT_EQ(content->mainMenuView()->frame(), ui::Rect(0, 0, p.screen.width, p.menuHeight));
  EXPECT_EQ(menu->view()->frame(), ui::Rect(0, 0, p.screen.width, p.menuHeight));
  EXPECT_EQ(content->contentView()->frame(),
            ui::Rect(0, p.menuHeight, p.screen.width, p.screen.height - p.menuHeight));
  auto dashboard = content->currentContentDetailViewController();
  ASSERT_TRUE(dashboard);
  // Compared with bounds, not with the frame: inside the content area the origin is (0, 0),
  // whatever the menu height.
  EXPECT_EQ(dashboard->view()->frame(), content->contentView()->bounds());
  ASSERT_TRUE(content->backgroundImageView()) << "the theme's background behind the app";
  EXPECT_EQ(content->backgroundImageView()->frame(), content->view()->bounds());
#ifdef LUMIDOR_TESTS_DRAW
  keepPicture("container-" + std::string(p.name));
#endif
}

INSTANTIATE_TEST_SUITE_P(Shell, ContainerPictures,
                         ::testing::Values(ContainerPicture{"phone", {667, 375}, false, false, 60},
                                           ContainerPicture{"phone_rtl", {667, 375}, false, true, 60},
                                           ContainerPicture{"tablet", {1024, 768}, true, false, 90},
                                           ContainerPicture{"tablet_rtl", {1024, 768}, true, true, 90}),
                         [](const ::testing::TestParamInfo<ContainerPicture>& info) {
                           // Test suffixes must be unique and hold only letters, digits and
                           // underscores, so a new case needs a name of that form.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumidor::testing
