/*
 * Checks where a flow layout places items, headers and footers, from a table of worked cases up to
 * growing sections and right-to-left order. One helper object supplies the counts as data source
 * and, as delegate, sizes and insets for chosen items and sections; elsewhere the layout's own
 * settings apply. Frames are mostly read through the view, whose first query makes the layout
 * prepare itself. The layout direction belongs to the shared device object, so a test that changes
 * it has to reset it before it ends, or later ones would run mirrored.
 */
#include <gtest/gtest.h>

#include <map>

#include "ListTestSupport.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"
#include "platform/ui/Device.h"

namespace {

namespace ui = platform::ui;
using ui::IndexPath;
using listtest::itemAt;
using ui::Rect;

struct FlowItems : ui::CollectionViewDataSource, ui::CollectionViewDelegateFlowLayout {
  std::vector<long> sizes;
  // Holds the exceptions only: an item without an entry gets nullopt from the delegate method,
  // which leaves the layout's item size in force.
  std::map<IndexPath, ui::Size> itemSizes;
  std::map<long, ui::EdgeInsets> insets;
  // Counts size requests, so that a test can tell an incremental layout from a full one.
  long sizesAsked = 0;
  long numberOfSectionsInCollectionView(ui::CollectionView&) override { return long(sizes.size()); }
  long numberOfItemsInSection(ui::CollectionView&, long s) override { return sizes.at(std::size_t(s)); }
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const IndexPath&) override {
    // Makes a new cell each time without dequeuing, so these tests need no registration; they look
    // at frames, not at reuse.
    return std::make_shared<ui::CollectionViewCell>();
  }
  std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                 const IndexPath& p) override {
    ++sizesAsked;
    auto it = itemSizes.find(p);
    return it == itemSizes.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                       long s) override {
    auto it = insets.find(s);
    // A section without an entry falls back to the layout's own section inset in the same way.
    return it == insets.end() ? std::nullopt : std::optional(it->second);
  }
};

// The table fills this struct by position, so a field added or moved in the middle means changing
// every row.
struct Case {
  const char* name;
  ui::CollectionViewScrollDirection direction;
  ui::Size viewSize;
  ui::Size itemSize;
  double lineSpacing;
  double interitemSpacing;
  // In the order top, left, bottom, right: {10, 20, 15, 20} puts the first item at x 20, y 10 and
  // leaves 15 below the last line.
  ui::EdgeInsets sectionInset;
  ui::Size header;
  ui::Size footer;
  std::vector<long> sections;
  std::map<IndexPath, ui::Size> itemSizes;
  // Lists the telling items rather than every one; the content size covers the rest of the
  // arrangement.
  std::map<IndexPath, Rect> expectedFrames;
  ui::Size expectedContentSize;
};

const ui::CollectionViewScrollDirection vertical = ui::CollectionViewScrollDirection::vertical;
const ui::CollectionViewScrollDirection horizontal = ui::CollectionViewScrollDirection::horizontal;

// Numbers of the first vertical rows. Three items of 100 and two gaps of 10 fill 320 exactly.
// Three of 90 leave 50, shared as two gaps of 25, hence x 0, 115 and 230, while the last line
// keeps 10. With insets, 280 is available: three of 80 leave two gaps of 20, and the height is 10
// + 40 + 5 + 40 + 15 = 110. With header and footer a section takes 40 + 5 + 100 + 5 + 30 = 180, so
// the second item is at 180 + 45 = 225.
std::vector<Case> cases() {
  return {
      {"lines that fill exactly",
       vertical, {320, 480}, {100, 50}, 10, 10, {}, {}, {}, {7}, {},
       {{itemAt(0), {0, 0, 100, 50}}, {itemAt(2), {220, 0, 100, 50}}, {itemAt(3), {0, 60, 100, 50}},
        {itemAt(6), {0, 120, 100, 50}}},
       {320, 170}},
      {"full lines spread the room left; the last line keeps the minimum",
       vertical, {320, 480}, {90, 50}, 10, 10, {}, {}, {}, {5}, {},
       {{itemAt(0), {0, 0, 90, 50}}, {itemAt(1), {115, 0, 90, 50}}, {itemAt(2), {230, 0, 90, 50}},
        {itemAt(3), {0, 60, 90, 50}}, {itemAt(4), {100, 60, 90, 50}}},
       {320, 110}},
      {"section insets narrow the lines",
       vertical, {320, 480}, {80, 40}, 5, 10, {10, 20, 15, 20}, {}, {}, {4}, {},
       {{itemAt(0), {20, 10, 80, 40}}, {itemAt(1), {120, 10, 80, 40}}, {itemAt(2), {220, 10, 80, 40}},
        {itemAt(3), {20, 55, 80, 40}}},
       {320, 110}},
      {"headers and footers span the width around each section",
       vertical, {320, 480}, {100, 100}, 10, 10, {5, 0, 5, 0}, {0, 40}, {0, 30}, {1, 1}, {},
       {{itemAt(0), {0, 45, 100, 100}}, {itemAt(0, 1), {0, 225, 100, 100}}},
       {320, 360}},
      {"items of a line are centred across it",
       vertical, {320, 480}, {100, 50}, 10, 10, {}, {}, {}, {3}, {{itemAt(1), {100, 80}}},
       {{itemAt(0), {0, 15, 100, 50}}, {itemAt(1), {110, 0, 100, 80}}, {itemAt(2), {220, 15, 100, 50}}},
       {320, 80}},
      {"an item too wide takes a line of its own",
       vertical, {320, 480}, {100, 50}, 10, 10, {}, {}, {}, {3}, {{itemAt(1), {400, 50}}},
       {{itemAt(0), {0, 0, 100, 50}}, {itemAt(1), {0, 60, 400, 50}}, {itemAt(2), {0, 120, 100, 50}}},
       {320, 170}},
      {"horizontal: columns fill downwards and go right",
       horizontal, {320, 200}, {50, 90}, 10, 10, {}, {}, {}, {5}, {},
       {{itemAt(0), {0, 0, 50, 90}}, {itemAt(1), {0, 110, 50, 90}}, {itemAt(2), {60, 0, 50, 90}},
        {itemAt(4), {120, 0, 50, 90}}},
       {170, 200}},
      {"horizontal with insets and a header before the section",
       horizontal, {320, 200}, {100, 180}, 10, 10, {10, 5, 10, 5}, {30, 0}, {}, {2}, {},
       {{itemAt(0), {35, 10, 100, 180}}, {itemAt(1), {145, 10, 100, 180}}},
       {250, 200}},
  };
}

TEST(FlowLayoutTest, FramesForATableOfInputs) {
  for (const Case& c : cases()) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(c.direction);
    layout->setItemSize(c.itemSize);
    layout->setMinimumLineSpacing(c.lineSpacing);
    layout->setMinimumInteritemSpacing(c.interitemSpacing);
    layout->setSectionInset(c.sectionInset);
    layout->setHeaderReferenceSize(c.header);
    layout->setFooterReferenceSize(c.footer);
    auto view = std::make_shared<ui::CollectionView>(Rect({0, 0}, c.viewSize), layout);
    auto items = std::make_shared<FlowItems>();
    items->sizes = c.sections;
    items->itemSizes = c.itemSizes;
    view->setDataSource(items);
    view->setDelegate(items);
    for (const auto& [path, frame] : c.expectedFrames) {
      auto attributes = view->layoutAttributesForItemAtIndexPath(path);
      // Stops the whole test on a missing item, since the next line would dereference null; the
      // cases after it are then not run.
      ASSERT_TRUE(attributes) << c.name;
      EXPECT_EQ(attributes->frame(), frame) << c.name << " item " << path.description();
    }
    EXPECT_EQ(view->contentSize(), c.expectedContentSize) << c.name;
  }
}

TEST(FlowLayoutTest, SupplementaryAttributesAndElementsInARect) {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setItemSize({100, 100});
  // The width of 0 is not used in a vertical flow: the header spans the view's 320 points, and
  // only the height of 40 counts.
  layout->setHeaderReferenceSize({0, 40});
  auto view = std::make_shared<ui::CollectionView>(Rect(0, 0, 320, 480), layout);
  auto items = std::make_shared<FlowItems>();
  items->sizes = {6};
  view->setDataSource(items);
  view->layoutAttributesForItemAtIndexPath(itemAt(0));  // prepares
  auto header = layout->layoutAttributesForSupplementaryViewOfKind(ui::CollectionElementKindSectionHeader, itemAt(0));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->frame(), Rect(0, 0, 320, 40));
  EXPECT_EQ(header->representedElementCategory(), ui::CollectionElementCategory::supplementaryView);
  // No footer size was set, so the layout has no footer to describe and answers null.
  EXPECT_EQ(layout->layoutAttributesForSupplementaryViewOfKind(ui::CollectionElementKindSectionFooter, itemAt(0)), nullptr);
  auto inRect = layout->layoutAttributesForElementsInRect(Rect(0, 0, 320, 100));
  ASSERT_EQ(inRect.size(), 4u);  // the header and the first line
  EXPECT_EQ(inRect[0]->representedElementKind(), ui::CollectionElementKindSectionHeader);
  // Six items have indexes 0 to 5, so this is the first one past the end.
  EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath(itemAt(6)), nullptr);
}

TEST(FlowLayoutTest, PerSectionInsetsFromTheDelegateAndANewWidthRelayout) {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setItemSize({100, 50});
  auto view = std::make_shared<ui::CollectionView>(Rect(0, 0, 320, 480), layout);
  auto items = std::make_shared<FlowItems>();
  items->sizes = {1, 1};
  items->insets = {{1, {20, 30, 0, 0}}};
  view->setDataSource(items);
  view->setDelegate(items);
  // Section 0 has no inset and is 50 high; section 1 adds its own 20 on top and 30 on the left,
  // which gives y 70 and x 30.
  EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(itemAt(0, 1))->frame(), Rect(30, 70, 100, 50));
  EXPECT_FALSE(layout->shouldInvalidateLayoutForBoundsChange(Rect(0, 100, 320, 480)));  // scrolling
  // A narrower view changes how many items fit on a line, whereas the moved origin above leaves
  // the lines as they are.
  EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange(Rect(0, 0, 200, 480)));
  view->setFrame(Rect(0, 0, 200, 480));
  EXPECT_EQ(view->contentSize().width, 200);
}

// Pages added at the end of a section (a grid paging in) are placed alone:
// the delegate is asked only for the new items and those of the line they
// join, and every element ends where a full layout of the same data puts it.
TEST(FlowLayoutTest, ItemsAddedAtTheEndLandWhereAFullLayoutPutsThem) {
  struct AppendCase {
    const char* name;
    ui::CollectionViewScrollDirection direction;
    ui::Size item;
    ui::Size footer;
    std::vector<long> sections;
    long section;  // the one that grows
    bool rightToLeft;
  };
  const AppendCase cases[] = {
      {"a grid whose last line fills and spreads", vertical, {90, 50}, {}, {5}, 0, false},
      {"an empty section gets its first items", vertical, {90, 50}, {0, 20}, {0}, 0, false},
      {"an earlier section grows: later ones and footers move", vertical, {100, 40}, {0, 20}, {4, 3}, 0, false},
      {"columns of a horizontal flow", horizontal, {50, 90}, {30, 0}, {3, 2}, 0, false},
      {"right to left", vertical, {90, 50}, {}, {4}, 0, true},
  };
  // Not a multiple of the three items that fit on a line in the first case. Its section holds 5,
  // 12 and 19 items before the three additions, so they begin at the third, first and second place
  // of a line.
  constexpr long page = 7;
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rightToLeft) {
      ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
    }
    auto items = std::make_shared<FlowItems>();
    items->sizes = c.sections;
    // Builds a layout from scratch out of whatever the shared items hold at that moment. The first
    // call gives the view that grows; later calls give the reference it is compared with.
    auto make = [&] {
      auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
      layout->setScrollDirection(c.direction);
      layout->setItemSize(c.item);
      layout->setFooterReferenceSize(c.footer);
      layout->setSectionInset({5, 5, 5, 5});
      auto view = std::make_shared<ui::CollectionView>(Rect(0, 0, 320, 200), layout);
      view->setDataSource(items);
      view->setDelegate(items);
      // Without a finished layout at this point, the insertion below would have nothing to extend.
      view->layoutAttributesForItemAtIndexPath(itemAt(0));  // prepares
      return view;
    };
    auto view = make();
    for (int p = 0; p < 3; ++p) {
      // Read before the count grows: it is the index of the first new item, and old + 1 is the
      // second, made half as tall again.
      const long old = items->sizes[std::size_t(c.section)];
      // A taller item among the new ones: its line is centred on it.
      items->itemSizes[itemAt(old + 1, c.section)] = {c.item.width, c.item.height * 1.5};
      std::vector<IndexPath> added;
      for (long i = old; i < old + page; ++i) added.push_back(itemAt(i, c.section));
      // The data source grows before the insertion is announced, so the view finds the seven extra
      // items it is told about.
      items->sizes[std::size_t(c.section)] += page;
      // Cleared right before the insertion and checked right after it, because building the
      // reference layout asks for sizes through the same counter.
      items->sizesAsked = 0;
      view->insertItemsAtIndexPaths(added);
      EXPECT_LE(items->sizesAsked, page + 3) << "page " << p;  // the new items and at most a line before them

      auto full = make();
      EXPECT_EQ(view->contentSize(), full->contentSize()) << "page " << p;
      // Goes over every section, not just the one that grew, since those after it have to move
      // along.
      for (long s = 0; s < long(items->sizes.size()); ++s) {
        for (long i = 0; i < items->sizes[std::size_t(s)]; ++i) {
          EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(itemAt(i, s))->frame(),
                    full->layoutAttributesForItemAtIndexPath(itemAt(i, s))->frame())
              << "page " << p << " item " << itemAt(i, s).description();
        }
      }
      // What a visible rectangle finds, anywhere along the content.
      auto seen = [](ui::CollectionView& v, Rect r) {
        // Pairs each element's index path with its frame in the order the layout returns them, so
        // a difference in order fails the comparison too.
        std::vector<std::pair<IndexPath, Rect>> found;
        for (const auto& a : v.collectionViewLayout()->layoutAttributesForElementsInRect(r)) {
          found.push_back({a->indexPath(), a->frame()});
        }
        return found;
      };
      const bool across = c.direction == vertical;
      const double length = across ? full->contentSize().height : full->contentSize().width;
      // Windows of 60 points taken every 23 overlap one another. They start before the content and
      // run past its end, so the lookup is tried at both edges as well as between lines.
      for (double at = -20; at < length + 20; at += 23) {
        const Rect r = across ? Rect(0, at, 320, 60) : Rect(at, 0, 60, 200);
        EXPECT_EQ(seen(*view, r), seen(*full, r)) << "page " << p << " at " << at;
      }
    }
    // Ends the right-to-left setting of the case, so that the next case or test starts from the
    // default direction.
    ui::Device::currentDevice().reset();
  }
}

}  // namespace

TEST(FlowLayoutTest, RightToLeftAVerticalFlowRunsFromTheRightEdge) {
  ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setItemSize({100, 50});
  // With both spacings at zero, three items of 100 fit the 300-point width exactly; any gap would
  // push the third onto the next line.
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  auto view = std::make_shared<ui::CollectionView>(Rect(0, 0, 300, 400), layout);
  auto items = std::make_shared<FlowItems>();
  items->sizes = {4};
  view->setDataSource(items);
  // The first item sits against the right edge at 200, the next two follow at 100 and 0, and the
  // fourth wraps to the right end of the second line, at y 50.
  const Rect expected[] = {{200, 0, 100, 50}, {100, 0, 100, 50}, {0, 0, 100, 50}, {200, 50, 100, 50}};
  for (long i = 0; i < 4; ++i) EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(itemAt(i))->frame(), expected[i]) << i;
  // A horizontal flow keeps its order: its pages are mirrored by those that want it.
  layout->setScrollDirection(horizontal);
  // The same layout object answers with the new direction straight away, without an explicit
  // invalidation in the test. Item 0 is back at the left although the device still reads right to
  // left.
  EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(itemAt(0))->frame(), Rect(0, 0, 100, 50));
  ui::Device::currentDevice().reset();
}
