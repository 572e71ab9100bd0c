/*
 * These tests cover a tab bar controller with two pages: its layout, switching by code and by tap,
 * and replacing the pages. Pages and delegate write to one journal, so a single list shows where
 * the delegate's calls fall among the appearance calls. The fixture puts the controller in a
 * window and then empties the journal, so a test begins with the first tab showing and nothing
 * logged.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// Both calls dereference the controller's optional title, so a page that may be tapped needs a
// title.
struct Delegate : ui::TabBarControllerDelegate {
  std::shared_ptr<ControllerJournal> journal;
  bool allow = true;
  bool shouldSelectViewController(ui::TabBarController&, const std::shared_ptr<ui::ViewController>& c) override {
    journal->add("shouldSelect " + *c->title());
    return allow;
  }
  void didSelectViewController(ui::TabBarController&, const std::shared_ptr<ui::ViewController>& c) override {
    journal->add("didSelect " + *c->title());
  }
};

struct TabBarControllerTest : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  // These initializers call page(), which hands the journal to each controller, so the journal
  // must stay declared above them.
  std::shared_ptr<RecordingController> a = page("A"), b = page("B");
  std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  std::shared_ptr<ui::Window> window;

  std::shared_ptr<RecordingController> page(const std::string& name) {
    auto p = std::make_shared<RecordingController>(journal, name);
    p->setTitle(name);
    return p;
  }
  void SetUp() override {
    // The delegate needs its journal before the first tap, since both of its methods write to it
    // unconditionally.
    delegate->journal = journal;
    tabs->setViewControllers({a, b});
    tabs->setDelegate(delegate);
    window = showInWindow(tabs);
    journal->take();
  }
};

TEST_F(TabBarControllerTest, FirstTabShowsAboveTheBarAtTheBottom) {
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(tabs->selectedViewController(), a);
  // A page's view waits until its tab is first selected, so B has none yet.
  EXPECT_FALSE(b->isViewLoaded());
  auto bar = tabs->tabBar();
  // The bar takes the bottom 49 points: in a window 480 high it would start at y 431.
  EXPECT_EQ(bar->frame(), ui::Rect(0, window->bounds().height() - 49, window->bounds().width(), 49));
  // The asterisk in the outline marks the selected tab.
  EXPECT_NE(bar->outline().find("*\"A\" \"B\""), std::string::npos) << bar->outline();
  EXPECT_EQ(a->tabBarController(), tabs);
  // The page reports the bar's height as a bottom inset, so its content can keep clear of the bar.
  EXPECT_EQ(a->view()->safeAreaInsets().bottom, 49);
}

TEST_F(TabBarControllerTest, SwitchingInCodeSwapsAppearanceWithoutTheDelegate) {
  tabs->setSelectedIndex(1);
  // Both "will" calls come before both "did" calls, and B loads its view between A.willDisappear
  // and its own willAppear. No delegate entry appears, as the switch came from code.
  EXPECT_EQ(journal->take(), (Entries{"A.willDisappear", "B.viewDidLoad", "B.willAppear", "A.didDisappear",
                                      "B.didAppear"}));
  EXPECT_EQ(tabs->selectedViewController(), b);
  // The page that was left also leaves the window; it is not merely covered.
  EXPECT_EQ(a->view()->window(), nullptr);
  tabs->setSelectedIndex(7);  // out of range: ignored
  tabs->setSelectedIndex(1);  // already selected: nothing
  EXPECT_TRUE(journal->take().empty());
  EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(TabBarControllerTest, TapAsksTheDelegateSwitchesThenTellsIt) {
  EXPECT_TRUE(tabs->tabBar()->tapItemAtIndex(1));
  EXPECT_EQ(journal->take(), (Entries{"shouldSelect B", "A.willDisappear", "B.viewDidLoad", "B.willAppear",
                                      "A.didDisappear", "B.didAppear", "didSelect B"}));
  // After a refusal the question is all that is logged: no appearance calls, no didSelect, and B
  // stays selected.
  delegate->allow = false;
  tabs->tabBar()->tapItemAtIndex(0);
  EXPECT_EQ(journal->take(), (Entries{"shouldSelect A"}));
  EXPECT_EQ(tabs->selectedViewController(), b);
  // There are two items, so a tap at index 5 hits nothing and reports false.
  EXPECT_FALSE(tabs->tabBar()->tapItemAtIndex(5));
}

TEST_F(TabBarControllerTest, TapOnTheSelectedNavigationTabPopsItToTheRoot) {
  auto root = page("R"), deeper = page("D");
  auto nav = ui::NavigationController::initWithRootViewController(root);
  // The delegate reads the title of the tapped tab, here the navigation controller's and not its
  // root page's.
  nav->setTitle("N");
  tabs->setViewControllers({nav, b});
  nav->pushViewController(deeper, false);
  journal->take();
  // Index 0 is already selected, so the tap switches no page; it pops the stack from D back to R.
  tabs->tabBar()->tapItemAtIndex(0);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(TabBarControllerTest, ReplacingThePagesKeepsTheIndexWhenItFits) {
  tabs->setSelectedIndex(1);
  auto c = page("C");
  journal->take();
  tabs->setViewControllers({c});
  // Index 1 no longer fits a list of one page, so the selection falls back to 0.
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(tabs->selectedViewController(), c);
  auto entries = journal->take();
  // The "willMove" calls open the change and the "didMove" calls close it, with the appearance
  // swap in between. A was not showing, so it gets no disappearance calls; C is marked "+movingTo"
  // because it joins the parent in the same change.
  EXPECT_EQ(entries, (Entries{"A.willMoveToNil", "B.willMoveToNil", "C.willMoveTo", "B.willDisappear",
                              "C.viewDidLoad", "C.willAppear+movingTo", "B.didDisappear", "C.didAppear+movingTo",
                              "A.didMoveToNil", "B.didMoveToNil", "C.didMoveTo"}))
      << ::testing::PrintToString(entries);
  tabs->setViewControllers({});
  // With no pages there is no valid index, so the controller answers NotFound rather than 0.
  EXPECT_EQ(tabs->selectedIndex(), ui::TabBarController::NotFound);
}

}  // namespace
