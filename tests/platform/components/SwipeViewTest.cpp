// The paging swipe view: loading and reuse of item views, scrolling by
// items on the clock, selection by tap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/components/SwipeView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace platform::components {
namespace {

using ui::Point;
using ui::Rect;
using ui::View;
using ui::ViewPtr;

// An item view that handles its touches itself, as a widget item does.
class TouchyItem : public View {
 public:
  using View::View;
  // Counts the touches that ended on this item, to prove that they arrived here.
  int ended = 0;
  // Left empty so that the item keeps the touch and the swipe view does not take it as a tap.
  void touchesBegan(const ui::Touches&, const ui::Event*) override {}
  void touchesEnded(const ui::Touches&, const ui::Event*) override { ++ended; }
};

// Plays both data source and delegate. The fields before the counters set what it answers, and the
// rest records what the swipe view asked for and reported. Tests change the answers and then
// reload.
struct Rows : SwipeViewDataSource, SwipeViewDelegate {
  long count = 10;
  // Left empty, it makes the swipe view take the size from an item view instead.
  std::optional<ui::Size> size = ui::Size{100, 80};
  bool touchyItems = false;
  bool answerNothing = false;
  int made = 0;
  int reused = 0;
  std::vector<std::string> calls;
  std::vector<long> selected;

  long numberOfItemsInSwipeView(SwipeView&) override { return count; }
  // Makes a view only when none is offered for reuse, and counts both cases. The tag is set again
  // each time, because a reused view still carries the index it had before.
  ViewPtr viewForItemAtIndex(SwipeView&, long index, ViewPtr reusing) override {
    if (answerNothing) return nullptr;
    if (reusing) {
      ++reused;
    } else {
      ++made;
      reusing = touchyItems ? std::make_shared<TouchyItem>(Rect(0, 0, 100, 80))
                            : std::make_shared<View>(Rect(0, 0, 100, 80));
    }
    reusing->setTag(index);
    return reusing;
  }
  std::optional<ui::Size> swipeViewItemSize(SwipeView&) override { return size; }
  void swipeViewDidScroll(SwipeView&) override { calls.push_back("scroll"); }
  void swipeViewCurrentItemIndexDidChange(SwipeView& s) override {
    calls.push_back("index " + std::to_string(s.currentItemIndex()));
  }
  void swipeViewDidEndScrollingAnimation(SwipeView&) override { calls.push_back("end animation"); }
  void didSelectItemAtIndex(SwipeView&, long index) override { selected.push_back(index); }
};

// Places a 300 wide swipe view at 10, 100 in a window and drives it by a manual clock. Tests pick
// their settings first and then call attach.
class SwipeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::setCurrent(clock_);
    window_ = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
    swipe_ = std::make_shared<SwipeView>(Rect(10, 100, 300, 80));
    window_->addSubview(swipe_);
    rows_ = std::make_shared<Rows>();
  }
  void TearDown() override {
    base::Clock::setCurrent(nullptr);
    dispatch::drainMain();
  }
  // Separate from the setup so that a test can change item size, alignment or paging before the
  // first load. The delegate is in place before the reload, so anything the load reported would be
  // recorded.
  void attach() {
    swipe_->setDataSource(rows_);
    swipe_->setDelegate(rows_);
    swipe_->reloadData();
  }
  // The tags are the item indexes set by the data source, so this lists which items are loaded, in
  // the order the swipe view gives them.
  std::vector<long> visibleTags() const {
    std::vector<long> tags;
    for (const auto& v : swipe_->visibleItemViews()) tags.push_back(v->tag());
    return tags;
  }
  // A finger down and up at a point of the window.
  void tap(Point point) {
    double now = clock_->now().timeIntervalSince1970();
    auto touch = std::make_shared<ui::Touch>(window_, point, now);
    window_->sendEvent(ui::Event(ui::Event::Type::touches, now, {touch}));
    // The same touch object is updated and sent again, so that the window sees one finger going
    // down and up and not two touches.
    touch->update(ui::TouchPhase::ended, point, now + 0.05);
    window_->sendEvent(ui::Event(ui::Event::Type::touches, now + 0.05, {touch}));
    dispatch::drainMain();
  }
  void step(double seconds) {
    clock_->advance(seconds);
    dispatch::drainMain();
  }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  ui::WindowPtr window_;
  SwipeViewPtr swipe_;
  std::shared_ptr<Rows> rows_;
};

TEST_F(SwipeViewTest, CentredPagingShowsTheItemsInSightAroundAPageWideScrollView) {
  attach();
  EXPECT_EQ(swipe_->subviews().front(), swipe_->scrollView());
  EXPECT_EQ(swipe_->scrollView()->className(), "ScrollView");
  // One page is one item wide, centred in the view: (300 - 100) / 2 = 100.
  EXPECT_EQ(swipe_->scrollView()->frame(), Rect(100, 0, 100, 80));
  // 10 items of 100.
  EXPECT_EQ(swipe_->scrollView()->contentSize(), (ui::Size{1000, 80}));
  // Item 0 in the middle slot, item 1 to its right; nothing left of item 0.
  EXPECT_EQ(visibleTags(), (std::vector<long>{0, 1}));
  EXPECT_EQ(swipe_->currentItemIndex(), 0);
  EXPECT_EQ(swipe_->numberOfPages(), 10);
  // Measured in the swipe view, item 1 fills the right-hand slot, from 200 to 300.
  EXPECT_EQ(swipe_->itemViewAtIndex(1)->convertRectToView(swipe_->itemViewAtIndex(1)->bounds(), swipe_.get()),
            Rect(200, 0, 100, 80));
}

TEST_F(SwipeViewTest, ScrollingReusesTheViewsThatLeftSight) {
  attach();
  int madeAtFirst = rows_->made;
  // A duration of 0 moves at once, so the results can be checked without advancing the clock.
  swipe_->scrollToItemAtIndex(5, 0);
  EXPECT_EQ(swipe_->currentItemIndex(), 5);
  EXPECT_EQ(visibleTags(), (std::vector<long>{4, 5, 6}));
  EXPECT_EQ(swipe_->indexesForVisibleItems(), (std::vector<long>{4, 5, 6}));
  swipe_->scrollToItemAtIndex(9, 0);
  swipe_->scrollToItemAtIndex(0, 0);
  // Never more views than are in sight at once.
  EXPECT_LE(rows_->made, 3);
  EXPECT_GE(rows_->made, madeAtFirst);
  // The jumps to 5, 9 and 0 each need other items, and these are served by the views already made.
  EXPECT_GT(rows_->reused, 0);
  // Each jump reports one scroll and then the new index. There is no entry for the first load and
  // no end of animation for a jump without duration.
  EXPECT_EQ(rows_->calls, (std::vector<std::string>{"scroll", "index 5", "scroll", "index 9", "scroll", "index 0"}));
}

TEST_F(SwipeViewTest, ScrollingWithADurationEndsOnTheClock) {
  attach();
  swipe_->scrollToItemAtIndex(3, 0.3);
  EXPECT_TRUE(swipe_->isScrolling());
  // Nothing has moved yet; the position changes as the clock advances.
  EXPECT_EQ(swipe_->currentItemIndex(), 0);
  step(0.1);
  EXPECT_GT(swipe_->scrollOffset(), 0);
  EXPECT_LT(swipe_->scrollOffset(), 3);
  // This brings the total to 0.35 seconds, past the 0.3 asked for, and the offset must then be
  // exactly 3.
  step(0.25);
  EXPECT_FALSE(swipe_->isScrolling());
  EXPECT_DOUBLE_EQ(swipe_->scrollOffset(), 3);
  EXPECT_EQ(rows_->calls.back(), "end animation");
  // The end is reported once, not again on further turns.
  EXPECT_EQ(std::count(rows_->calls.begin(), rows_->calls.end(), "end animation"), 1);
}

TEST_F(SwipeViewTest, ScrollsStayInRangeAndWrapWhenAsked) {
  attach();
  struct Case {
    const char* name;
    bool wrap;
    long start;
    long by;
    long expected;
  };
  // Without wrapping, 8 + 5 = 13 stops at the last index, 9. With wrapping, 13 becomes 3, and 1 -
  // 3 = -2 becomes 8.
  const Case cases[] = {
      {"past the end", false, 8, 5, 9},
      {"before the start", false, 2, -5, 0},
      {"wrapping past the end", true, 8, 5, 3},
      {"wrapping before the start", true, 1, -3, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The swipe view is shared by the cases, so each sets the wrapping and the starting item
    // itself.
    swipe_->setWrapEnabled(c.wrap);
    swipe_->scrollToItemAtIndex(c.start, 0);
    swipe_->scrollByNumberOfItems(c.by, 0);
    EXPECT_EQ(swipe_->currentItemIndex(), c.expected);
  }
}

TEST_F(SwipeViewTest, FindsItemsByViewAndSaysNotFoundSafely) {
  attach();
  auto item = swipe_->itemViewAtIndex(1);
  auto inner = std::make_shared<View>(Rect(0, 0, 10, 10));
  item->addSubview(inner);
  EXPECT_EQ(swipe_->indexOfItemView(item.get()), 1);
  // Only the item view itself matches here; the next call also accepts views inside it.
  EXPECT_EQ(swipe_->indexOfItemView(inner.get()), SwipeView::NotFound);
  EXPECT_EQ(swipe_->indexOfItemViewOrSubview(inner.get()), 1);
  EXPECT_EQ(swipe_->indexOfItemViewOrSubview(window_.get()), SwipeView::NotFound);
  // Item 7 exists but is not loaded, and -1 is out of range. Both give null.
  EXPECT_EQ(swipe_->itemViewAtIndex(7), nullptr);
  EXPECT_EQ(swipe_->itemViewAtIndex(-1), nullptr);
}

TEST_F(SwipeViewTest, ReloadAsksAgainAndKeepsThePositionInRange) {
  attach();
  swipe_->scrollToItemAtIndex(8, 0);
  rows_->count = 4;
  swipe_->reloadData();
  EXPECT_EQ(swipe_->numberOfItems(), 4);
  // Index 8 no longer exists among 4 items, so the position falls back to the last one, 3. Its
  // left neighbour is in sight too, and nothing lies to its right.
  EXPECT_EQ(swipe_->currentItemIndex(), 3);
  EXPECT_EQ(visibleTags(), (std::vector<long>{2, 3}));
  rows_->count = 0;
  swipe_->reloadData();
  EXPECT_TRUE(swipe_->visibleItemViews().empty());
  // With no items the index is 0, although no item 0 exists.
  EXPECT_EQ(swipe_->currentItemIndex(), 0);
}

TEST_F(SwipeViewTest, EdgeAlignedRowWithoutPagingScrollsUntilTheLastItemShows) {
  rows_->size = ui::Size{130, 80};
  // Alignment and paging are set before the first load. Without paging the scroll view covers the
  // whole swipe view.
  swipe_->setAlignment(SwipeViewAlignment::edge);
  swipe_->setPagingEnabled(false);
  attach();
  EXPECT_EQ(swipe_->scrollView()->frame(), swipe_->bounds());
  // 300 / 130 is about 2.3, so the third item is partly in sight.
  EXPECT_EQ(visibleTags(), (std::vector<long>{0, 1, 2}));
  swipe_->scrollByNumberOfItems(100, 0);
  // 10 items of 130 in 300 points: the end shows at 1000.
  EXPECT_DOUBLE_EQ(swipe_->scrollView()->contentOffset().x, 1000);
  // 1000 / 130 is about 7.7, so item 7 is still partly in sight at the left edge.
  EXPECT_EQ(visibleTags(), (std::vector<long>{7, 8, 9}));
}

TEST_F(SwipeViewTest, WithoutAnItemSizeTheFirstViewGivesIt) {
  rows_->size = std::nullopt;
  attach();
  // The size comes from the 100 by 80 views the data source makes.
  EXPECT_EQ(swipe_->itemSize(), (ui::Size{100, 80}));
  EXPECT_EQ(visibleTags(), (std::vector<long>{0, 1}));
}

TEST_F(SwipeViewTest, ADataSourceAnsweringNoViewGetsEmptySlots) {
  rows_->answerNothing = true;
  attach();
  // A null answer still fills its slot, so the count is the same 2 as with real views.
  EXPECT_EQ(swipe_->visibleItemViews().size(), 2u);
}

TEST_F(SwipeViewTest, ATapSelectsTheItemUnlessTheItemHandlesTheTouch) {
  attach();
  // Window point: swipe view at (10, 100); item 1's slot spans 200..300 of it.
  tap({260, 140});
  EXPECT_EQ(rows_->selected, (std::vector<long>{1}));
  tap({160, 140});  // inside the page-wide scroll view: item 0
  EXPECT_EQ(rows_->selected, (std::vector<long>{1, 0}));

  // A second data source keeps its selections apart from those recorded above.
  auto touchy = std::make_shared<Rows>();
  touchy->touchyItems = true;
  // Placed below the first swipe view, which ends at 180, so that the tap can only reach this one.
  auto fresh = std::make_shared<SwipeView>(Rect(10, 300, 300, 80));
  window_->addSubview(fresh);
  fresh->setDataSource(touchy);
  fresh->setDelegate(touchy);
  fresh->reloadData();
  // This is 150 across in the new view, inside the middle slot from 100 to 200, where item 0 lies.
  tap({160, 340});
  EXPECT_TRUE(touchy->selected.empty());
  auto item = std::dynamic_pointer_cast<TouchyItem>(fresh->itemViewAtIndex(0));
  ASSERT_NE(item, nullptr);
  // The touch did reach the item, so the empty selection is not due to a tap that missed.
  EXPECT_EQ(item->ended, 1);
}

}  // namespace
}  // namespace platform::components
