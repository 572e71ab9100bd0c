/*
 * Drives a collection view through a hand-written strip layout, an object that is both data source
 * and delegate, and cells that count how often they are made and reused. The fixture joins them in
 * a 320×240 view over two sections of 50 items. A test then scrolls, taps, selects or edits, and
 * compares offsets, visible index paths and the recorded delegate calls. The expected numbers
 * follow from the strip's 100-point columns and 120-point rows, so a change to the layout or to
 * the default section sizes shifts them. The paging test swaps in a flow layout instead.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ListTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/ui/CollectionReusableView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace {

using namespace listtest;
using Calls = std::vector<std::string>;
using ui::IndexPath;
using ui::Rect;

// The collection view makes these cells itself from the registered class, so a test has no
// instance to ask beforehand. That is why the counters are static, and why set-up has to zero
// them.
struct CountingCell : ui::CollectionViewCell {
  static inline int made = 0;
  static inline int prepared = 0;
  CountingCell() { ++made; }
  void prepareForReuse() override { ++prepared; }
};

// A strip: every section's items 100×100 side by side in one row, the
// sections one under the other (120 apart), a "badge" supplementary view
// over each section's first item.
struct StripLayout : ui::CollectionViewLayout {
  // Tells a scroll, which must leave the count alone, from an invalidation, which raises it by one
  // at the next layout pass.
  int prepared = 0;
  // Filled by prepareLayout and read by the two attribute queries, which find nothing until it has
  // run. They hand out copies, so a caller that changes one leaves the prepared set as it was.
  std::vector<AttributesPtr> all;
  void prepareLayout() override {
    ++prepared;
    // Preparing can happen again after an invalidation; without this every element would then be
    // listed twice.
    all.clear();
    auto* view = collectionView();
    for (long s = 0; s < view->numberOfSections(); ++s) {
      for (long i = 0; i < view->numberOfItemsInSection(s); ++i) {
        auto a = ui::CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(itemAt(i, s));
        a->setFrame(Rect(double(i) * 100, double(s) * 120, 100, 100));
        all.push_back(a);
      }
      // Stands outside the item loop, so a section without items gets a badge too. The badge
      // covers the top left corner of item 0, and the z-index puts it in front of that cell, whose
      // own index is left at its default.
      auto badge = ui::CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind("badge", itemAt(0, s));
      badge->setFrame(Rect(0, double(s) * 120, 20, 20));
      badge->setZIndex(1);
      all.push_back(badge);
    }
  }
  // Width comes from the longest section, and height counts 120 for each section, including the
  // 20-point gap under the last: two sections of 50 give 5000×240.
  ui::Size collectionViewContentSize() override {
    long widest = 0;
    for (long s = 0; s < collectionView()->numberOfSections(); ++s)
      widest = std::max(widest, collectionView()->numberOfItemsInSection(s));
    return {double(widest) * 100, double(collectionView()->numberOfSections()) * 120};
  }
  std::vector<AttributesPtr> layoutAttributesForElementsInRect(Rect rect) override {
    std::vector<AttributesPtr> found;
    for (auto& a : all)
      if (a->frame().intersects(rect)) found.push_back(a->copy());
    return found;
  }
  AttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& p) override {
    // A badge carries the index path of item 0 in its section. Without the category check, an
    // empty section would answer a request for its item 0 with the badge instead of null.
    for (auto& a : all)
      if (a->representedElementCategory() == ui::CollectionElementCategory::cell && a->indexPath() == p)
        return a->copy();
    return nullptr;
  }
};

struct Items : ui::CollectionViewDataSource, ui::CollectionViewDelegate {
  // One entry per section, holding its item count. A test that inserts items or reloads must
  // change this itself, since the view only reads it.
  std::vector<long> sizes{50, 50};
  std::vector<std::string> calls;
  // Makes the delegate turn selections down; the question is still logged, so a test can see that
  // it was asked.
  bool refuse = false;
  int cellsAsked = 0;
  long numberOfSectionsInCollectionView(ui::CollectionView&) override { return long(sizes.size()); }
  // The bounds-checked at() turns a request for a section that does not exist into an exception
  // rather than a stray read.
  long numberOfItemsInSection(ui::CollectionView&, long s) override { return sizes.at(std::size_t(s)); }
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& v, const IndexPath& p) override {
    ++cellsAsked;
    auto cell = v.dequeueReusableCellWithReuseIdentifier("item", p);
    // Encodes the index path in the cell, so section 1, item 3 gives 1003. The reuse test compares
    // this with the path the view reports, which catches a recycled cell still set up for its
    // former item. The code is unique while sections stay below 1000 items.
    cell->setTag(p.section() * 1000 + p.item());
    return cell;
  }
  std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& v,
                                                                                const std::string& kind,
                                                                                const IndexPath& p) override {
    return v.dequeueReusableSupplementaryViewOfKind(kind, "badge", p);
  }
  // Writes the section first, the reverse of itemAt's arguments: itemAt(0, 1) reads "1.0" in the
  // call list.
  static std::string name(const IndexPath& p) { return std::to_string(p.section()) + "." + std::to_string(p.item()); }
  bool shouldSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& p) override {
    calls.push_back("shouldSelect " + name(p));
    return !refuse;
  }
  void didSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& p) override {
    calls.push_back("didSelect " + name(p));
  }
  void didDeselectItemAtIndexPath(ui::CollectionView&, const IndexPath& p) override {
    calls.push_back("didDeselect " + name(p));
  }
};

class CollectionViewTest : public ClockFixture {
 protected:
  void SetUp() override {
    ClockFixture::SetUp();
    // Static counts outlive a test, so cells made by an earlier test in the same process would
    // otherwise break the limits in ScrollingReusesCells.
    CountingCell::made = CountingCell::prepared = 0;
    // Dequeuing an identifier nobody registered throws, so both registrations come before the data
    // source that dequeues them.
    view->registerClassForCellWithReuseIdentifier<CountingCell>("item");
    view->registerClassForSupplementaryViewOfKind([] { return std::make_shared<ui::CollectionReusableView>(); },
                                                  "badge", "badge");
    view->setDataSource(items);
    view->setDelegate(items);
  }
  // Must stay above the view: members are initialised in declaration order, and the view's
  // initialiser takes this pointer.
  std::shared_ptr<StripLayout> layout = std::make_shared<StripLayout>();
  std::shared_ptr<ui::CollectionView> view = std::make_shared<ui::CollectionView>(Rect(0, 0, 320, 240), layout);
  std::shared_ptr<Items> items = std::make_shared<Items>();
};

TEST_F(CollectionViewTest, ACustomLayoutPlacesCellsAndSupplementaryViews) {
  auto visible = view->indexPathsForVisibleItems();
  // The 320-point width reaches 20 points into item 3, which spans 300 to 400, so four columns
  // show. Both rows fit in the height of 240. The list runs by section, then by item.
  EXPECT_EQ(visible, (std::vector<IndexPath>{itemAt(0), itemAt(1), itemAt(2), itemAt(3), itemAt(0, 1), itemAt(1, 1), itemAt(2, 1), itemAt(3, 1)}));
  EXPECT_EQ(view->contentSize(), (ui::Size{5000, 240}));
  EXPECT_EQ(view->cellForItemAtIndexPath(itemAt(2, 1))->frame(), Rect(200, 120, 100, 100));
  auto badge = view->supplementaryViewForElementKind("badge", itemAt(0, 1));
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->frame(), Rect(0, 120, 20, 20));
  EXPECT_EQ(badge->reuseIdentifier(), "badge");
  EXPECT_EQ(layout->prepared, 1);
  view->setContentOffset({1000, 0});  // scrolling does not prepare again
  EXPECT_EQ(layout->prepared, 1);
  EXPECT_EQ(view->supplementaryViewForElementKind("badge", itemAt(0, 1)), nullptr);  // scrolled away
  // Item 9 ends at exactly 1000 and item 10 begins there; touching the edge does not make an item
  // visible.
  EXPECT_EQ(view->indexPathsForVisibleItems().front(), (itemAt(10)));
  layout->invalidateLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(layout->prepared, 2);
}

TEST_F(CollectionViewTest, ScrollingReusesCells) {
  view->visibleCells();
  // The last offset, 4680, is 5000 − 320, the far end of the content, so every item passes through
  // view. The step of 45 is shorter than an item, so none is jumped over.
  for (double x = 0; x <= 4680; x += 45) view->setContentOffset({x, 0});
  // At offset 90 the view spans 90 to 410 and meets five columns, which over two rows makes ten
  // cells on screen at once. With 100 items shown by at most ten cells, about 90 showings must be
  // reuses; the bound of 80 leaves some slack.
  EXPECT_LE(CountingCell::made, 10);
  EXPECT_GT(CountingCell::prepared, 80);
  auto cells = view->visibleCells();
  for (auto& cell : cells) {
    auto path = view->indexPathForCell(cell);
    ASSERT_TRUE(path);
    EXPECT_EQ(cell->tag(), path->section() * 1000 + path->item());
  }
}

TEST_F(CollectionViewTest, IndexPathForItemAtPoint) {
  // Points are in content coordinates, so item 49 is found at x 4950 although it lies far outside
  // the 320-point view and has no cell on screen.
  struct Case {
    ui::Point point;
    std::optional<IndexPath> expected;
  } cases[] = {
      {{50, 50}, itemAt(0)},
      {{150, 150}, itemAt(1, 1)},
      {{150, 110}, std::nullopt},  // the gap between the sections
      {{4950, 10}, itemAt(49)},
      {{5050, 10}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(view->indexPathForItemAtPoint(c.point), c.expected) << c.point.x;
}

TEST_F(CollectionViewTest, DequeueWithoutRegistrationRaises) {
  EXPECT_THROW(view->dequeueReusableCellWithReuseIdentifier("nothing", itemAt(0)), base::Exception);
  // The kind is registered here but the identifier is not: both have to match.
  EXPECT_THROW(view->dequeueReusableSupplementaryViewOfKind("badge", "nothing", itemAt(0)), base::Exception);
}

TEST_F(CollectionViewTest, TapsSelectThroughTheDelegate) {
  // Touches arrive through the window, so the view has to be inside it, and the layout pass puts
  // the cells in place before the first tap.
  window->addSubview(view);
  window->layoutIfNeeded();
  Finger finger{window};
  finger.tap({150, 50});
  finger.tap({50, 150});
  // With single selection the new item is approved first, then the old one is reported as
  // deselected, and last the new one as selected.
  EXPECT_EQ(items->calls, (Calls{"shouldSelect 0.1", "didSelect 0.1", "shouldSelect 1.0", "didDeselect 0.1",
                                 "didSelect 1.0"}));
  EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{itemAt(0, 1)}));
  EXPECT_TRUE(view->cellForItemAtIndexPath(itemAt(0, 1))->isSelected());
  EXPECT_FALSE(view->cellForItemAtIndexPath(itemAt(1))->isSelected());

  items->refuse = true;
  items->calls.clear();
  // The driver answers true even though the delegate refuses, so its result does not tell whether
  // the selection changed. The earlier selection stays, with no deselect call.
  EXPECT_TRUE(driver.selectItem(view, itemAt(3)));
  EXPECT_EQ(items->calls, Calls{"shouldSelect 0.3"});
  EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{itemAt(0, 1)}));

  items->refuse = false;
  // Switching modes keeps the current selection, section 1's item 0. Item 3 then joins it, and
  // picking the first one again removes it, which leaves item 3 alone.
  view->setAllowsMultipleSelection(true);
  EXPECT_TRUE(driver.selectItem(view, itemAt(3)));
  EXPECT_TRUE(driver.selectItem(view, itemAt(0, 1)));  // deselects in multiple selection
  EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{itemAt(3)}));
}

TEST_F(CollectionViewTest, SelectionSurvivesAScrollAndCodeSelectsSilently) {
  view->selectItemAtIndexPath(itemAt(20), false, ui::CollectionViewScrollPositionLeft);
  EXPECT_EQ(view->contentOffset().x, 2000);
  EXPECT_TRUE(view->cellForItemAtIndexPath(itemAt(20))->isSelected());
  view->setContentOffset({0, 0});
  EXPECT_FALSE(view->cellForItemAtIndexPath(itemAt(0))->isSelected());  // a reused cell is not left selected
  // Item 20 is off screen by now, so deselecting has to work from the index path rather than from
  // a visible cell.
  view->deselectItemAtIndexPath(itemAt(20), false);
  EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
  // Selection and deselection made from code are not reported to the delegate, unlike those made
  // by taps.
  EXPECT_TRUE(items->calls.empty());
}

TEST_F(CollectionViewTest, ScrollToItemPositions) {
  using P = ui::CollectionViewScrollPosition;
  // Item 10 spans 1000 to 1100, so left gives 1000, centred 1050 − 160 = 890, and right 1100 − 320
  // = 780. Item 49 at the left would need 4900 but stops at 4680; item 0 centred would need −110
  // but stops at 0.
  struct Case {
    std::uint32_t position;
    IndexPath item;
    ui::Point expected;
  } cases[] = {
      {P::CollectionViewScrollPositionLeft, itemAt(10), {1000, 0}},
      {P::CollectionViewScrollPositionCenteredHorizontally, itemAt(10), {1050 - 160, 0}},
      {P::CollectionViewScrollPositionRight, itemAt(10), {1100 - 320, 0}},
      {P::CollectionViewScrollPositionNone, itemAt(10), {1100 - 320, 0}},  // the least move from 0
      {P::CollectionViewScrollPositionLeft, itemAt(49), {5000 - 320, 0}},  // clamped at the end
      {P::CollectionViewScrollPositionCenteredHorizontally, itemAt(0), {0, 0}},
      {P::CollectionViewScrollPositionNone, itemAt(1, 1), {0, 0}},            // already visible
  };
  for (const auto& c : cases) {
    // Each case starts from 0, because the "none" position moves by the least amount and so
    // depends on where the view stood before.
    view->setContentOffset({0, 0});
    view->scrollToItemAtIndexPath(c.item, c.position, false);
    EXPECT_EQ(view->contentOffset(), c.expected) << c.position << " " << c.item.description();
  }
  view->scrollToItemAtIndexPath(itemAt(7, 7), P::CollectionViewScrollPositionLeft, false);  // no such item: no move
  EXPECT_EQ(view->contentOffset(), (ui::Point{0, 0}));
}

TEST_F(CollectionViewTest, AnimatedScrollToItemEndsTheScrollingAnimation) {
  auto journal = std::make_shared<ScrollJournal>();
  // Only the delegate is replaced; the items still come from the fixture's data source.
  view->setDelegate(journal);
  view->scrollToItemAtIndexPath(itemAt(5), ui::CollectionViewScrollPositionLeft, true);
  settle(1);
  EXPECT_EQ(view->contentOffset(), (ui::Point{500, 0}));
  // The animated move reports one scroll and its end, and no dragging calls, since no finger took
  // part.
  EXPECT_EQ(journal->calls, (Calls{"didScroll", "didEndScrollingAnimation"}));
}

TEST_F(CollectionViewTest, BatchUpdatesKeepSurvivingCellsAndCompleteLater) {
  // Kept to compare object identity: after one insertion at the front, the same cell must be found
  // under item 2, not a new one with equal content.
  auto before = view->cellForItemAtIndexPath(itemAt(1));
  items->cellsAsked = 0;
  bool completed = false;
  view->performBatchUpdates(
      [&] {
        // The data source has to grow together with the insertion, so that the new count, 51,
        // equals the old 50 plus the one inserted.
        items->sizes[0] += 1;
        view->insertItemsAtIndexPaths({itemAt(0)});
      },
      [&](bool finished) { completed = finished; });
  EXPECT_EQ(view->cellForItemAtIndexPath(itemAt(2)), before);
  EXPECT_EQ(view->numberOfItemsInSection(0), 51);
  // Of the four items now showing in section 0, three were on screen before and keep their cells,
  // so the data source is asked for the inserted one alone.
  EXPECT_EQ(items->cellsAsked, 1);
  // The completion waits on the main queue and runs only when that is drained, not before
  // performBatchUpdates returns.
  EXPECT_FALSE(completed);
  platform::dispatch::drainMain();
  EXPECT_TRUE(completed);

  items->sizes = {2};
  view->reloadData();
  EXPECT_EQ(view->visibleCells().size(), 2u);
  // Counts the view's real subviews, since a cell left behind by the reload would not show in
  // visibleCells. The cast leaves out the badge and other subviews that are not cells.
  long cellsInTree = std::count_if(view->subviews().begin(), view->subviews().end(),
                                   [](auto& v) { return dynamic_cast<ui::CollectionViewCell*>(v.get()) != nullptr; });
  EXPECT_EQ(cellsInTree, 2);
}

TEST_F(CollectionViewTest, PagingComesFromTheScrollView) {
  auto flow = std::make_shared<ui::CollectionViewFlowLayout>();
  flow->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  // Items as large as the view make one item per column, and with no line spacing column n begins
  // at 320 × n, exactly on a page boundary.
  flow->setItemSize({320, 240});
  flow->setMinimumLineSpacing(0);
  view->setCollectionViewLayout(flow);
  view->setPagingEnabled(true);
  view->layoutIfNeeded();  // the content size follows the new layout on the layout pass
  EXPECT_EQ(view->contentSize(), (ui::Size{320 * 100, 240}));  // both sections, one page per item
  window->addSubview(view);
  driver.dragScrollView(view, {200, 0});
  settle();
  // A drag of 200 points ends between two pages, and paging carries it on to the boundary at 320.
  // There items 0 and 2 merely touch the edges, so item 1 is visible alone.
  EXPECT_EQ(view->contentOffset(), (ui::Point{320, 0}));
  EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath>{itemAt(1)}));
}

}  // namespace
