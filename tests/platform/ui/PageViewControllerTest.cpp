/*
 * Turns pages as a swipe would, completed or cancelled, and sets pages in code, checking the calls
 * each way produces. One Book object is both data source and delegate: it supplies the
 * neighbouring pages and writes the delegate's calls into the journal the pages use as well. The
 * compared entries therefore show page and delegate calls in their true order.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;
using Pages = std::vector<std::shared_ptr<ui::ViewController>>;

// Three pages in a row; the delegate's calls go into the journal.
struct Book : ui::PageViewControllerDataSource, ui::PageViewControllerDelegate {
  std::shared_ptr<ControllerJournal> journal;
  Pages pages;
  // Finds the neighbour by index and answers null past either end. With three pages, P0 and -1
  // give index -1, and P2 and +1 give 3, both null; P1 and +1 give 2, which is P2. The index is
  // signed so that -1 can be tested.
  std::shared_ptr<ui::ViewController> step(const std::shared_ptr<ui::ViewController>& page, int by) {
    auto it = std::find(pages.begin(), pages.end(), page);
    // A page that is not in the book has no neighbours.
    if (it == pages.end()) return nullptr;
    long i = long(it - pages.begin()) + by;
    return i < 0 || i >= long(pages.size()) ? nullptr : pages[std::size_t(i)];
  }
  std::shared_ptr<ui::ViewController> viewControllerBeforeViewController(
      ui::PageViewController&, const std::shared_ptr<ui::ViewController>& page) override {
    return step(page, -1);
  }
  std::shared_ptr<ui::ViewController> viewControllerAfterViewController(
      ui::PageViewController&, const std::shared_ptr<ui::ViewController>& page) override {
    return step(page, 1);
  }
  static std::string name(const std::shared_ptr<ui::ViewController>& c) {
    return std::dynamic_pointer_cast<RecordingController>(c)->name();
  }
  void willTransitionToViewControllers(ui::PageViewController&, const Pages& pending) override {
    // Reads the first pending page, so at least one is required; at() throws on an empty list.
    journal->add("willTransition " + name(pending.at(0)));
  }
  void didFinishAnimating(ui::PageViewController&, bool, const Pages& previous, bool completed) override {
    journal->add("didFinish from " + name(previous.at(0)) + (completed ? " completed" : " cancelled"));
  }
};

struct PageViewControllerTest : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<Book> book = std::make_shared<Book>();
  std::shared_ptr<ui::PageViewController> pager =
      std::make_shared<ui::PageViewController>(ui::PageViewControllerTransitionStyle::scroll);
  std::shared_ptr<ui::Window> window;

  void SetUp() override {
    book->journal = journal;
    for (auto name : {"P0", "P1", "P2"}) book->pages.push_back(std::make_shared<RecordingController>(journal, name));
    // Loading all views up front keeps viewDidLoad out of the entries the tests compare.
    for (auto& p : book->pages) p->loadViewIfNeeded();
    pager->setDataSource(book);
    pager->setDelegate(book);
    pager->setViewControllers({book->pages[0]}, ui::PageViewControllerNavigationDirection::forward, false);
    window = showInWindow(pager);
    // Drops the entries of setting and showing P0, so each test starts with P0 on screen and an
    // empty journal.
    journal->take();
  }
};

TEST_F(PageViewControllerTest, SwipeTurnsThePageWithDelegateAndAppearanceCalls) {
  EXPECT_TRUE(pager->turnPage(ui::PageViewControllerNavigationDirection::forward));
  // The incoming page hears of its new parent before the outgoing one hears it is leaving, but at
  // the end the outgoing page is released first. The delegate's calls enclose the whole turn.
  EXPECT_EQ(journal->take(), (Entries{"willTransition P1", "P1.willMoveTo", "P0.willMoveToNil", "P0.willDisappear",
                                      "P1.willAppear+movingTo", "P0.didDisappear", "P1.didAppear+movingTo",
                                      "P0.didMoveToNil", "P1.didMoveTo", "didFinish from P0 completed"}));
  EXPECT_EQ(pager->viewControllers(), (Pages{book->pages[1]}));
  // P0 has been dropped as a child, so just the page on screen is kept.
  EXPECT_EQ(pager->childViewControllers(), (Pages{book->pages[1]}));
  EXPECT_TRUE(pager->turnPage(ui::PageViewControllerNavigationDirection::forward));
  EXPECT_FALSE(pager->turnPage(ui::PageViewControllerNavigationDirection::forward));  // P2 is the last
  EXPECT_EQ(pager->viewControllers(), (Pages{book->pages[2]}));
}

TEST_F(PageViewControllerTest, CancelledSwipeKeepsThePage) {
  // The second argument false cancels the swipe after it has begun, and the call still returns
  // true because there was a page to turn to.
  EXPECT_TRUE(pager->turnPage(ui::PageViewControllerNavigationDirection::forward, false));
  // P1 is added, begins to appear, then is sent away and removed again. P0 gets appearance calls
  // in both directions but no parent calls, since it never stops being a child.
  EXPECT_EQ(journal->take(), (Entries{"willTransition P1", "P1.willMoveTo", "P0.willDisappear",
                                      "P1.willAppear+movingTo", "P1.willDisappear+movingTo", "P0.willAppear",
                                      "P1.didDisappear+movingTo", "P0.didAppear", "P1.willMoveToNil",
                                      "P1.didMoveToNil", "didFinish from P0 cancelled"}));
  EXPECT_EQ(pager->viewControllers(), (Pages{book->pages[0]}));
  EXPECT_FALSE(pager->turnPage(ui::PageViewControllerNavigationDirection::reverse));  // nothing before P0
}

TEST_F(PageViewControllerTest, SettingPagesInCodeSkipsTheDelegate) {
  bool finished = false;
  // Jumps from P0 straight to P2, which the data source would not offer as a neighbour. Without
  // animation the completion has run by the time the call returns.
  pager->setViewControllers({book->pages[2]}, ui::PageViewControllerNavigationDirection::forward, false,
                            [&](bool f) { finished = f; });
  EXPECT_TRUE(finished);
  auto entries = journal->take();
  // Counts entries that begin with "did", which is how the delegate's "didFinish" entry starts.
  // Page entries begin with the page's name, so "P2.didMoveTo" does not count.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](auto& e) { return e.rfind("did", 0) == 0; }), 0);
  EXPECT_EQ(book->pages[2]->view()->superview(), pager->view());
}

}  // namespace
