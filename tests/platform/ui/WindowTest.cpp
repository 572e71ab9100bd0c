/*
 * Checks how windows, controllers and the shared application respond to the device, to a new
 * screen size and to URLs. Screen, device and application are single objects for the whole
 * process, so the tests set them before showing a window and put them back afterwards. A resize
 * starts at the screen, tells each controller the new size and then runs the blocks they
 * registered, once the views have changed. Presentations and URL answers are delivered through the
 * main loop, which the tests drain or run before checking.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/base/Any.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;

struct WindowTest : ::testing::Test {
  // Runs after a failed test too, so a changed screen, idiom or hidden status bar does not reach
  // the next one.
  void TearDown() override {
    ui::Screen::mainScreen().reset();
    ui::Device::currentDevice().reset();
    ui::Application::sharedApplication().setStatusBarHidden(false);
  }
};

TEST_F(WindowTest, SafeAreaFollowsTheDeviceAndOrientation) {
  struct Case {
    std::string name;
    ui::UserInterfaceIdiom idiom;
    ui::Size bounds;
    bool statusBarHidden;
    ui::EdgeInsets insets;
  };
  // The insets are top, left, bottom, right. The idiom is phone for both kinds of phone, so the
  // screen size alone decides on the notch. Turned to landscape, its 44 moves from the top to both
  // sides. Hiding the status bar takes the plain phone's 20 away.
  const std::vector<Case> cases = {
      {"notch portrait", ui::UserInterfaceIdiom::phone, {375, 812}, false, {44, 0, 34, 0}},
      {"notch landscape", ui::UserInterfaceIdiom::phone, {812, 375}, false, {0, 44, 21, 44}},
      {"phone portrait", ui::UserInterfaceIdiom::phone, {375, 667}, false, {20, 0, 0, 0}},
      {"phone portrait, no status bar", ui::UserInterfaceIdiom::phone, {375, 667}, true, {0, 0, 0, 0}},
      {"phone landscape", ui::UserInterfaceIdiom::phone, {667, 375}, false, {0, 0, 0, 0}},
      {"tablet landscape", ui::UserInterfaceIdiom::pad, {1024, 768}, false, {20, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Idiom, size and status bar are all in place before the window is shown, because the insets
    // depend on all three.
    ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    ui::Screen::mainScreen().setBoundsSize(c.bounds);
    ui::Application::sharedApplication().setStatusBarHidden(c.statusBarHidden);
    auto root = std::make_shared<ui::ViewController>();
    auto window = showInWindow(root);
    EXPECT_EQ(window->frame(), ui::Rect(0, 0, c.bounds.width, c.bounds.height));
    EXPECT_EQ(window->safeAreaInsets(), c.insets);
    // The root view fills the window, so it has the same insets.
    EXPECT_EQ(root->view()->safeAreaInsets(), c.insets);
  }
}

// A controller that notes the sizes it is told about, and the size of its
// view when the block it gave the coordinator runs (in a shared journal).
class SizeController : public ui::ViewController {
 public:
  SizeController(std::string name, std::vector<std::string>* journal) : name_(std::move(name)), journal_(journal) {}
  std::vector<ui::Size> sizes;
  void viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) override {
    sizes.push_back(size);
    // The block holds a raw this and runs after this method has returned, so the controller must
    // stay alive until the transition is over.
    coordinator.animateAlongsideTransition([this] {
      const ui::Size now = view()->bounds().size;
      // The casts drop any fraction, which keeps the entries to whole numbers such as "root
      // 800x500".
      journal_->push_back(name_ + " " + std::to_string(int(now.width)) + "x" + std::to_string(int(now.height)));
    });
    ViewController::viewWillTransitionToSize(size, coordinator);
  }

 private:
  std::string name_;
  std::vector<std::string>* journal_;
};

// Every controller hears the new size, the covered one and its child too,
// and lays out once the views have it: the covered root's view, out of the
// window under a full-screen presentation, comes back at the new size.
TEST_F(WindowTest, AResizeReachesEveryControllerAndItsBlocksSeeTheNewSize) {
  std::vector<std::string> journal;
  auto root = std::make_shared<SizeController>("root", &journal);
  auto child = std::make_shared<SizeController>("child", &journal);
  auto presented = std::make_shared<SizeController>("presented", &journal);
  root->addChildViewController(child);
  // The child starts at exactly the root view's bounds. With flexible width and height and no
  // margins to share with, it then takes on every new size in full.
  child->view()->setFrame(root->view()->bounds());
  child->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  root->view()->addSubview(child->view());
  auto window = showInWindow(root);
  const ui::Size first = window->bounds().size;
  root->presentViewController(presented, false);
  // Lets the presentation finish, so that the root's view is out of the window before the resize.
  platform::dispatch::drainMain();
  ASSERT_FALSE(root->view()->superview()) << "the presentation covers the root";

  ui::Window::resizeScreen({800, 500});
  for (auto* c : {root.get(), child.get(), presented.get()}) {
    // A single entry for each controller: the size is announced once, also to those whose views
    // are covered.
    EXPECT_EQ(static_cast<SizeController*>(c)->sizes, (std::vector<ui::Size>{{800, 500}}));
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"root 800x500", "child 800x500", "presented 800x500"}))
      << "the parent first, each at the new size";
  // The screen is wider than high, 800 to 500, which is what turns the orientation to landscape.
  EXPECT_EQ(ui::Screen::mainScreen().statusBarOrientation(), ui::InterfaceOrientationLandscapeRight);

  presented->dismissViewControllerAnimated(false);
  platform::dispatch::drainMain();
  // Dismissing puts the root's view back directly into the window, already at the size it was told
  // about while covered.
  EXPECT_EQ(root->view()->superviewPointer(), static_cast<ui::View*>(window.get()));
  EXPECT_EQ(root->view()->frame(), ui::Rect(0, 0, 800, 500));

  // Portrait: the status bar turns and the window's safe area follows.
  ui::Window::resizeScreen({375, 667});
  EXPECT_EQ(ui::Screen::mainScreen().statusBarOrientation(), ui::InterfaceOrientationPortrait);
  EXPECT_EQ(window->bounds().size, (ui::Size{375, 667}));
  EXPECT_EQ(child->view()->frame().size, (ui::Size{375, 667}));
  EXPECT_EQ(window->safeAreaInsets().top, 20);
  // Makes sure the window did not begin at the final size, which would let the checks above pass
  // without any resize.
  EXPECT_NE(first, window->bounds().size);
}

TEST_F(WindowTest, KeyWindowIsTheLastMadeKey) {
  auto first = showInWindow(std::make_shared<ui::ViewController>());
  auto second = showInWindow(std::make_shared<ui::ViewController>());
  auto& app = ui::Application::sharedApplication();
  // Showing a window makes it key, so the second takes over from the first.
  EXPECT_EQ(app.keyWindow(), second);
  EXPECT_FALSE(first->isKeyWindow());
  EXPECT_TRUE(second->isKeyWindow());
  // Exact, so it also requires that windows shown by earlier tests are no longer listed.
  EXPECT_EQ(app.windows().size(), 2u);
  first->makeKeyWindow();
  EXPECT_TRUE(first->isKeyWindow());
}

TEST(ApplicationOpenURLTest, RecordsEveryURLAndAnswersByTheHandler) {
  auto& app = ui::Application::sharedApplication();
  struct Case {
    std::string url;
    bool opens;
  };
  std::vector<bool> answers;
  const std::vector<Case> cases = {{"https://lumidor.tv/help", true}, {"http://x.example", true},
                                   {"mailto:help@lumidor.tv", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(app.canOpenURL(*platform::net::URL::parse(c.url)), c.opens) << c.url;
    // The callback writes to a local by reference, so the test must not return before all three
    // answers are in.
    app.openURL(*platform::net::URL::parse(c.url), {}, [&](bool ok) { answers.push_back(ok); });
  }
  EXPECT_TRUE(answers.empty());  // on a later turn
  platform::dispatch::runMainUntil([&] { return answers.size() == cases.size(); });
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
  // The refused mailto URL is listed as well, in the order of the calls. The comparison is exact,
  // so nothing else in the process may have opened a URL before.
  EXPECT_EQ(app.openedURLs(),
            (std::vector<std::string>{"https://lumidor.tv/help", "http://x.example", "mailto:help@lumidor.tv"}));

  // A handler replaces the default rule and does not extend it: https, accepted above, is now
  // refused.
  app.setOpenURLHandler([](const platform::net::URL& url) { return url.scheme() == "mailto"; });
  EXPECT_TRUE(app.canOpenURL(*platform::net::URL::parse("mailto:a@b.c")));
  EXPECT_FALSE(app.canOpenURL(*platform::net::URL::parse("https://a.b")));
  app.setOpenURLHandler(nullptr);
}

TEST(ApplicationOpenURLTest, LayoutDirectionIsSettable) {
  auto& app = ui::Application::sharedApplication();
  EXPECT_EQ(app.userInterfaceLayoutDirection(), ui::UserInterfaceLayoutDirection::leftToRight);
  app.setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  // Set on the application and read from the device: both show the same direction.
  EXPECT_EQ(ui::Device::currentDevice().userInterfaceLayoutDirection(), ui::UserInterfaceLayoutDirection::rightToLeft);
  // Puts the direction back, as it would otherwise stay in force for later tests.
  app.setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::leftToRight);
}

}  // namespace
