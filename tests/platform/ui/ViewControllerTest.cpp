/*
 * Checks a view controller's life: loading its view, appearing and disappearing with its window,
 * layout calls, titles, memory warnings, default preferences and the printed outline. Most tests
 * let recording controllers write their callbacks into a shared journal and compare the entries
 * with the exact order expected. Taking the entries also empties the journal, so each comparison
 * covers only what happened since the one before. A take whose result is ignored clears away the
 * entries of the setup.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// A root view that lays out (so the controller's layout calls show around it).
class LayingView : public ui::View {
 public:
  // Shares the journal with the controller that makes the view, so the view's entry falls in order
  // between the controller's own.
  LayingView(std::shared_ptr<ControllerJournal> journal) : View(ui::Rect(0, 0, 10, 10)), journal_(journal) {}
  void layoutSubviews() override { journal_->add("view.layoutSubviews"); }

 private:
  std::shared_ptr<ControllerJournal> journal_;
};

class LayoutController : public RecordingController {
 public:
  using RecordingController::RecordingController;
  // Separate from the journal handed to the constructor, so what the base class records, such as
  // the loading of the view, doesn't mix with the layout entries.
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  // Supplies the root view itself, in place of the plain view a controller gets by default.
  void loadView() override { setView(std::make_shared<LayingView>(journal)); }
  void viewWillLayoutSubviews() override { journal->add("willLayout"); }
  void viewDidLayoutSubviews() override { journal->add("didLayout"); }
};

TEST(ViewControllerTest, ViewLoadsOnceOnFirstUseAsAPlainViewTheSizeOfTheScreen) {
  auto journal = std::make_shared<ControllerJournal>();
  auto controller = std::make_shared<RecordingController>(journal, "A");
  EXPECT_FALSE(controller->isViewLoaded());
  // Asking this way must not load the view, which the empty journal confirms.
  EXPECT_EQ(controller->viewIfLoaded(), nullptr);
  EXPECT_TRUE(journal->entries.empty());

  // The first call loads the view. The second one below returns the same object, and the single
  // viewDidLoad in the journal shows that it wasn't loaded again.
  auto view = controller->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame(), ui::Screen::mainScreen().bounds());
  EXPECT_EQ(view->className(), "View");
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(journal->take(), (Entries{"A.viewDidLoad"}));

  // The responder chain runs view → controller → the view's superview.
  EXPECT_EQ(view->nextResponder(), controller.get());
  auto holder = std::make_shared<ui::View>();
  holder->addSubview(view);
  // Once the view has a superview, the controller passes events on to that superview, so the
  // controller sits in the chain between the two.
  EXPECT_EQ(controller->nextResponder(), holder.get());
}

TEST(ViewControllerTest, TitleGoesToTheNavigationItemAndAnUntitledTabBarItem) {
  auto controller = std::make_shared<ui::ViewController>();
  // Fetched before there is a title, so the test also shows that a later title reaches an item
  // that already exists.
  auto tab = controller->tabBarItem();
  controller->setTitle("Guide");
  EXPECT_EQ(controller->title(), "Guide");
  EXPECT_EQ(controller->navigationItem()->title(), "Guide");
  EXPECT_EQ(tab->title(), "Guide");
  // From here on the item has a title of its own, which a new title of the controller must not
  // overwrite.
  tab->setTitle("Own");
  controller->setTitle("Other");
  EXPECT_EQ(tab->title(), "Own");
}

TEST(ViewControllerTest, RootControllerAppearsWhenTheWindowIsShownAndDisappearsWhenHidden) {
  auto journal = std::make_shared<ControllerJournal>();
  auto controller = std::make_shared<RecordingController>(journal, "A");
  auto window = std::make_shared<ui::Window>();
  // Loads the root's view and puts it in the window at once, although the window isn't shown yet.
  // No appearance call may come before it is.
  window->setRootViewController(controller);
  EXPECT_EQ(journal->take(), (Entries{"A.viewDidLoad"}));
  EXPECT_EQ(controller->view()->superview(), window);
  EXPECT_EQ(controller->view()->frame(), window->bounds());

  window->makeKeyAndVisible();
  EXPECT_EQ(journal->take(), (Entries{"A.willAppear", "A.didAppear"}));
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(ui::Application::sharedApplication().keyWindow(), window);

  window->makeKeyAndVisible();  // already shown: nothing again
  EXPECT_TRUE(journal->take().empty());

  window->setHidden(true);
  EXPECT_EQ(journal->take(), (Entries{"A.willDisappear", "A.didDisappear"}));
}

TEST(ViewControllerTest, ReplacingTheRootOfAVisibleWindowSwapsAppearance) {
  auto journal = std::make_shared<ControllerJournal>();
  auto a = std::make_shared<RecordingController>(journal, "A");
  auto b = std::make_shared<RecordingController>(journal, "B");
  auto window = showInWindow(a);
  // Drops the entries from loading and showing A, so that the next comparison holds only the swap.
  journal->take();
  window->setRootViewController(b);
  // The two changes interleave: A is told that it will go before B loads its view, and the did
  // calls come only after both will calls.
  EXPECT_EQ(journal->take(), (Entries{"A.willDisappear", "B.viewDidLoad", "B.willAppear", "A.didDisappear",
                                      "B.didAppear"}));
  // The old root's view must have left the window, or both screens would remain in it.
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_EQ(b->view()->window(), window);
}

TEST(ViewControllerTest, LayoutCallsSurroundTheRootViewsLayout) {
  auto controller = std::make_shared<LayoutController>(std::make_shared<ControllerJournal>(), "A");
  auto view = controller->view();
  // Marks the view first, so that the pass below has work to do even if nothing else has asked for
  // layout.
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(controller->journal->take(), (Entries{"willLayout", "view.layoutSubviews", "didLayout"}));
  view->layoutIfNeeded();  // nothing marked: no calls
  EXPECT_TRUE(controller->journal->take().empty());
}

TEST(ViewControllerTest, MemoryWarningReachesEveryControllerOfTheWindowIncludingChildrenAndPresented) {
  auto journal = std::make_shared<ControllerJournal>();
  auto root = std::make_shared<RecordingController>(journal, "root");
  auto child = std::make_shared<RecordingController>(journal, "child");
  auto modal = std::make_shared<RecordingController>(journal, "modal");
  // Belongs to no window, so its absence from the entries below shows that the warning goes
  // through the window's controllers and not to every controller that exists.
  auto outside = std::make_shared<RecordingController>(journal, "outside");
  root->addChildViewController(child);
  // The local keeps the window alive until the warning has been sent.
  auto window = showInWindow(root);
  root->presentViewController(modal, false);
  journal->take();

  ui::Application::sharedApplication().receiveMemoryWarning();
  auto entries = journal->take();
  // The order counts too: the root first, then its child, then what it presents.
  EXPECT_EQ(entries, (Entries{"root.memoryWarning", "child.memoryWarning", "modal.memoryWarning"}));
}

TEST(ViewControllerTest, PreferencesHavePlatformDefaultsAndStatusBarUpdatesAreRecorded) {
  auto controller = std::make_shared<ui::ViewController>();
  EXPECT_EQ(controller->preferredStatusBarStyle(), ui::StatusBarStyle::defaultStyle);
  EXPECT_FALSE(controller->prefersStatusBarHidden());
  EXPECT_FALSE(controller->prefersHomeIndicatorAutoHidden());
  EXPECT_TRUE(controller->shouldAutorotate());
  // Both portrait and landscape are supported until a subclass says otherwise.
  EXPECT_EQ(controller->supportedInterfaceOrientations(),
            ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscape);
  controller->setNeedsStatusBarAppearanceUpdate();
  controller->setNeedsStatusBarAppearanceUpdate();
  // Two requests in a row count as two and are not merged into one.
  EXPECT_EQ(controller->statusBarAppearanceUpdateCount(), 2);
}

TEST(ViewControllerTest, OutlinePrintsClassTitleViewAndWhatItPresents) {
  auto root = std::make_shared<ui::ViewController>();
  root->setTitle("Home");
  auto modal = std::make_shared<ui::ViewController>();
  auto window = showInWindow(root);
  root->presentViewController(modal, false);
  std::string outline = root->outline();
  // Searching backwards from 0 matches only at the start, so the outline has to open with these
  // lines. The view's size is left out, since it depends on the screen.
  EXPECT_EQ(outline.rfind("ViewController \"Home\"\n  View (0,0,", 0), 0u) << outline;
  // The presented controller has no title, so only its class is printed, with its view indented
  // one step further.
  EXPECT_NE(outline.find("presents:\n  ViewController\n    View"), std::string::npos) << outline;
}

}  // namespace
