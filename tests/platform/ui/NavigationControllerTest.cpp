/*
 * Drives a navigation controller through pushes, pops, stack replacement, bar hiding and Escape,
 * and compares the order of the resulting calls. The pages and the navigation delegate write into
 * one shared journal, so their entries interleave as they happened. Reading the journal with
 * take() also empties it, so each check sees just what came after the previous one. Unanimated
 * changes are checked straight after the call, while animated ones need settle() before their
 * closing entries are there.
 */
#include <gtest/gtest.h>

#include "../../support/LogCapture.h"
#include "ControllerJournal.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::settle;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;
using Pages = std::vector<std::shared_ptr<ui::ViewController>>;

// Writes the navigation controller's announcements between the pages' own entries. The result of
// the cast is used directly, so the pages shown while this delegate is set must be
// RecordingController objects.
struct Delegate : ui::NavigationControllerDelegate {
  std::shared_ptr<ControllerJournal> journal;
  void willShowViewController(ui::NavigationController&, const std::shared_ptr<ui::ViewController>& c,
                              bool) override {
    journal->add("willShow " + std::dynamic_pointer_cast<RecordingController>(c)->name());
  }
  void didShowViewController(ui::NavigationController&, const std::shared_ptr<ui::ViewController>& c,
                             bool) override {
    journal->add("didShow " + std::dynamic_pointer_cast<RecordingController>(c)->name());
  }
};

// A visible navigation controller with root page A.
struct NavigationControllerTest : ::testing::Test {
  // The order of these members matters: page("A") runs while the fixture is being built and reads
  // journal, and nav is built from a. Moving journal below them would hand the pages an empty
  // pointer.
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<RecordingController> a = page("A");
  std::shared_ptr<ui::NavigationController> nav = ui::NavigationController::initWithRootViewController(a);
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  std::shared_ptr<ui::Window> window;

  // Title and journal name are the same, so a letter found in the bar's outline and a letter in an
  // entry mean the same page. The view is not loaded here, so viewDidLoad shows up in the journal
  // when something first needs the view.
  std::shared_ptr<RecordingController> page(const std::string& name) {
    auto p = std::make_shared<RecordingController>(journal, name);
    p->setTitle(name);
    return p;
  }
  void SetUp() override {
    delegate->journal = journal;
    window = showInWindow(nav);
    // Drops the entries of A's first appearance. The delegate is set afterwards, so tests start
    // with an empty journal and with A already on screen.
    journal->take();
    nav->setDelegate(delegate);
  }
};

TEST_F(NavigationControllerTest, RootPageAppearsWithTheNavigationControllerUnderItsBar) {
  // A journal of its own keeps this root's entries apart from those of the fixture's page A, which
  // is already showing.
  auto journal2 = std::make_shared<ControllerJournal>();
  auto root = std::make_shared<RecordingController>(journal2, "R");
  auto nav2 = ui::NavigationController::initWithRootViewController(root);
  EXPECT_FALSE(root->isViewLoaded());  // not before the navigation controller's view
  auto w = showInWindow(nav2);
  EXPECT_EQ(journal2->take(), (Entries{"R.willMoveTo", "R.didMoveTo", "R.viewDidLoad", "R.willAppear",
                                       "R.didAppear"}));
  EXPECT_EQ(root->navigationController(), nav2);
  // The page fills the whole window and reaches under the bar. The bar's 44 points are added to
  // the top safe area inset instead of being taken off the frame.
  EXPECT_EQ(root->view()->frame(), w->bounds());
  EXPECT_EQ(nav2->navigationBar()->frame().size.height, 44);
  EXPECT_EQ(root->view()->safeAreaInsets().top, w->safeAreaInsets().top + 44);
}

TEST_F(NavigationControllerTest, PushAndPopGiveThePagesTheirCallsInThePlatformsOrder) {
  auto b = page("B");
  nav->pushViewController(b, false);
  // B's view was not loaded beforehand, so viewDidLoad falls between A.willDisappear and
  // B.willAppear. The parent calls enclose the rest: willMoveTo comes before any appearance call
  // and didMoveTo after the last one.
  EXPECT_EQ(journal->take(), (Entries{"B.willMoveTo", "willShow B", "A.willDisappear", "B.viewDidLoad",
                                      "B.willAppear+movingTo", "A.didDisappear", "B.didAppear+movingTo",
                                      "B.didMoveTo", "didShow B"}));
  EXPECT_EQ(nav->topViewController(), b);
  EXPECT_EQ(nav->viewControllers(), (Pages{a, b}));
  // A stays in the stack while covered, but its view is taken out of the window.
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_NE(nav->navigationBar()->outline().find("\"B\" back"), std::string::npos);

  EXPECT_EQ(nav->popViewControllerAnimated(false), b);
  EXPECT_EQ(journal->take(), (Entries{"B.willMoveToNil", "willShow A", "B.willDisappear+movingFrom",
                                      "A.willAppear", "B.didDisappear+movingFrom", "A.didAppear", "B.didMoveToNil",
                                      "didShow A"}));
  EXPECT_EQ(b->navigationController(), nullptr);
  // Popping the root answers null and must leave no entries behind, not even a willShow.
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
  EXPECT_TRUE(journal->take().empty());
}

TEST_F(NavigationControllerTest, AnimatedPushUpdatesTheStackAtOnceAndEndsOnTheNextTurn) {
  auto b = page("B");
  // Loading the view ahead and emptying the journal keeps viewDidLoad out of the entries compared
  // below.
  b->loadViewIfNeeded();
  journal->take();
  nav->pushViewController(b, true);
  EXPECT_EQ(nav->topViewController(), b);
  // Before settle() just the opening half has been sent, though the stack already names B as its
  // top. The did calls and didShow follow in the second half.
  EXPECT_EQ(journal->take(), (Entries{"B.willMoveTo", "willShow B", "A.willDisappear", "B.willAppear+movingTo"}));
  settle();
  EXPECT_EQ(journal->take(), (Entries{"A.didDisappear", "B.didAppear+movingTo", "B.didMoveTo", "didShow B"}));
  nav->popViewControllerAnimated(true);
  EXPECT_EQ(nav->topViewController(), a);  // at once, as the platform answers
  settle();
  EXPECT_EQ(journal->take().back(), "didShow A");
}

TEST_F(NavigationControllerTest, PopToRootCallsOnlyTheShownPagesAndAnswersThePopped) {
  auto b = page("B"), c = page("C");
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  journal->take();
  auto popped = nav->popToRootViewControllerAnimated(false);
  // The answer lists the popped pages from the bottom up, without the root that stays.
  EXPECT_EQ(popped, (Pages{b, c}));
  // B lay covered under C, so it gets the parent calls but no appearance calls. C, which was on
  // screen, gets both kinds.
  EXPECT_EQ(journal->take(), (Entries{"B.willMoveToNil", "C.willMoveToNil", "willShow A",
                                      "C.willDisappear+movingFrom", "A.willAppear", "C.didDisappear+movingFrom",
                                      "A.didAppear", "B.didMoveToNil", "C.didMoveToNil", "didShow A"}));
  EXPECT_TRUE(nav->popToViewController(b, false).empty());  // not in the stack
}

TEST_F(NavigationControllerTest, SetViewControllersReplacesTheStackAndShowsTheNewTop) {
  auto b = page("B"), c = page("C");
  // A is not in the new list, so it is removed like a popped page, while B and C are added as if
  // pushed together.
  nav->setViewControllers({b, c}, false);
  EXPECT_EQ(nav->viewControllers(), (Pages{b, c}));
  auto entries = journal->take();
  // The leaving page's parent calls come before those of the new pages, which follow in stack
  // order, both in the opening and in the closing half.
  EXPECT_EQ(entries, (Entries{"A.willMoveToNil", "B.willMoveTo", "C.willMoveTo", "willShow C",
                              "A.willDisappear+movingFrom", "C.viewDidLoad", "C.willAppear+movingTo",
                              "A.didDisappear+movingFrom", "C.didAppear+movingTo", "A.didMoveToNil", "B.didMoveTo",
                              "C.didMoveTo", "didShow C"}))
      << ::testing::PrintToString(entries);
  // B lies under the new top and is never shown, so its view must not be built.
  EXPECT_FALSE(b->isViewLoaded());
}

TEST_F(NavigationControllerTest, PushingAControllerTwiceIsRefused) {
  // The capture has to exist before the push, since the refusal is seen through the logged message
  // and the unchanged stack.
  platform::testing::LogCapture log;
  nav->pushViewController(a, false);
  EXPECT_TRUE(log.contains("Pushing the same view controller instance more than once is not supported"));
  EXPECT_EQ(nav->viewControllers(), (Pages{a}));
}

TEST_F(NavigationControllerTest, HiddenBarGivesThePageTheWholeSafeArea) {
  double top = window->safeAreaInsets().top;
  nav->setNavigationBarHidden(true, false);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  EXPECT_EQ(a->view()->safeAreaInsets().top, top);
  // The bar returns with the animated flag set, yet the inset is expected to be back at top + 44
  // at once, without settle().
  nav->setNavigationBarHidden(false, true);
  EXPECT_EQ(a->view()->safeAreaInsets().top, top + 44);
}

TEST_F(NavigationControllerTest, VisibleControllerIsWhatItPresentsElseTheTop) {
  EXPECT_EQ(nav->visibleViewController(), a);
  auto modal = page("M");
  a->presentViewController(modal, false);
  EXPECT_EQ(nav->visibleViewController(), modal);
  // A page asked for the presentation, but the presenter on record is the navigation controller
  // that contains it.
  EXPECT_EQ(modal->presentingViewController(), nav);
}

// A screen that goes back on Escape when told to, and says it was asked.
struct EscapingPage : RecordingController {
  using RecordingController::RecordingController;
  // What the page returns when asked. With false the question goes on to its parent; with true the
  // asking ends there.
  bool answers = false;
  bool accessibilityPerformEscape() override {
    log("escape");
    return answers;
  }
};

// Escape goes back one screen: the navigation pops, the screen in front and
// then its parents are asked, and nothing under a presented screen is
// reached (the screens it covers are not gone back to).
TEST_F(NavigationControllerTest, EscapePopsAndAsksTheScreenInFrontThenItsParents) {
  nav->pushViewController(page("B"), false);
  settle();
  // The key reports true because there was a page to pop. settle() lets the pop finish before the
  // stack is compared and B's successor is pushed.
  EXPECT_TRUE(window->pressEscapeKey());
  settle();
  EXPECT_EQ(nav->viewControllers(), (Pages{a}));
  EXPECT_FALSE(window->pressEscapeKey());  // the root stays
  EXPECT_EQ(nav->viewControllers(), (Pages{a}));
  nav->pushViewController(page("B"), false);
  settle();

  // A presented screen holding two children, the hidden one added last.
  auto modal = std::make_shared<EscapingPage>(journal, "M");
  auto shown = std::make_shared<EscapingPage>(journal, "C");
  auto hidden = std::make_shared<EscapingPage>(journal, "H");
  // H is added last, so picking the newest child would choose it. Hiding its view below is what
  // makes C the front screen.
  for (auto& child : {shown, hidden}) {
    modal->addChildViewController(child);
    modal->view()->addSubview(child->view());
    child->didMoveToParentViewController(modal);
  }
  hidden->view()->setHidden(true);
  nav->presentViewController(modal, false);
  settle();
  EXPECT_EQ(window->frontScreen(), shown);
  // Drops the entries of the push, the child setup and the presentation, so that just the escape
  // entries remain to compare.
  journal->take();
  EXPECT_FALSE(window->pressEscapeKey());
  EXPECT_EQ(journal->take(), (Entries{"C.escape", "M.escape"}));
  // Both screens declined, and still B was not popped from the stack beneath them.
  EXPECT_EQ(nav->viewControllers().size(), 2u);  // under the modal: not popped
  modal->answers = true;
  EXPECT_TRUE(window->pressEscapeKey());
  // C is asked first again and still declines, so the true answer comes from M.
  EXPECT_EQ(journal->take(), (Entries{"C.escape", "M.escape"}));
}

}  // namespace
