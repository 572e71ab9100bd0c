#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ListTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TableViewHeaderFooterView.h"

namespace {

using namespace listtest;
using Calls = std::vector<std::string>;
using ui::IndexPath;

struct CountingCell : ui::TableViewCell {
  static inline int made = 0;
  static inline int prepared = 0;
  CountingCell() { ++made; }
  void prepareForReuse() override { ++prepared; }
};

// Rows named "s.r"; sections of the given sizes; every call written down.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
  std::vector<long> sizes{1000};
  std::vector<std::string> calls;
  std::map<long, std::string> headerTitles;
  std::optional<IndexPath> redirect;
  bool refuse = false;
  int cellsAsked = 0;
  int endedDisplaying = 0;

  long numberOfSectionsInTableView(ui::TableView&) override { return long(sizes.size()); }
  long numberOfRowsInSection(ui::TableView&, long s) override { return sizes.at(std::size_t(s)); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const IndexPath& p) override {
    ++cellsAsked;
    auto cell = t.dequeueReusableCellWithIdentifier("row", p);
    cell->textLabel()->setText(name(p));
    return cell;
  }
  std::optional<std::string> titleForHeaderInSection(ui::TableView&, long s) override {
    auto it = headerTitles.find(s);
    return it == headerTitles.end() ? std::nullopt : std::optional(it->second);
  }
  static std::string name(const IndexPath& p) { return std::to_string(p.section) + "." + std::to_string(p.row()); }

  std::optional<IndexPath> willSelectRowAtIndexPath(ui::TableView&, const IndexPath& p) override {
    calls.push_back("willSelect " + name(p));
    if (refuse) return std::nullopt;
    return redirect ? redirect : std::optional(p);
  }
  void didSelectRowAtIndexPath(ui::TableView&, const IndexPath& p) override { calls.push_back("didSelect " + name(p)); }
  std::optional<IndexPath> willDeselectRowAtIndexPath(ui::TableView&, const IndexPath& p) override {
    calls.push_back("willDeselect " + name(p));
    return p;
  }
  void didDeselectRowAtIndexPath(ui::TableView&, const IndexPath& p) override {
    calls.push_back("didDeselect " + name(p));
  }
  void accessoryButtonTappedForRowWithIndexPath(ui::TableView&, const IndexPath& p) override {
    calls.push_back("accessory " + name(p));
  }
  void didEndDisplayingCell(ui::TableView&, const std::shared_ptr<ui::TableViewCell>&, const IndexPath& p) override {
    ++endedDisplaying;
  }
};

class TableViewTest : public ClockFixture {
 protected:
  void SetUp() override {
    ClockFixture::SetUp();
    CountingCell::made = CountingCell::prepared = 0;
    table->registerClassForCellReuseIdentifier<CountingCell>("row");
    table->setDataSource(rows);
    table->setDelegate(rows);
  }
  std::string text(const std::shared_ptr<ui::TableViewCell>& cell) { return cell->textLabel()->text().value_or(""); }
  std::vector<std::string> visibleTexts() {
    std::vector<std::string> texts;
    for (auto& cell : table->visibleCells()) texts.push_back(text(cell));
    return texts;
  }
  // Cells in the view tree: only the visible ones may be there.
  long cellsInTree() {
    return std::count_if(table->subviews().begin(), table->subviews().end(),
                         [](auto& v) { return dynamic_cast<ui::TableViewCell*>(v.get()) != nullptr; });
  }
  std::shared_ptr<ui::TableView> table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 440));
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, OnlyTheVisibleRowsHaveCellsAndScrollingReusesThem) {
  EXPECT_EQ(table->visibleCells().size(), 10u);  // 440 / 44
  EXPECT_EQ(table->contentSize(), (ui::Size{320, 44000}));
  for (double y = 0; y <= 44000 - 440; y += 37) table->setContentOffset({0, y});
  table->setContentOffset({0, 44000 - 440});
  EXPECT_LE(CountingCell::made, 12);  // about a screenful, however far it scrolls
  EXPECT_GT(CountingCell::prepared, 900);
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 990}));
  EXPECT_EQ(visibleTexts().back(), "0.999");
  EXPECT_EQ(cellsInTree(), 10);
  for (auto& path : table->indexPathsForVisibleRows()) {
    EXPECT_EQ(table->cellForRowAtIndexPath(path)->frame(), table->rectForRowAtIndexPath(path));
  }
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);  // off screen
}

TEST_F(TableViewTest, ScriptedDragsTileAsTheyMove) {
  table->visibleCells();
  table->simulateDragToOffset({0, 4400}, {0, 2000});
  settle();
  auto paths = table->indexPathsForVisibleRows();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front().row(), long(table->contentOffset().y / 44));
  EXPECT_LE(CountingCell::made, 12);
}

TEST_F(TableViewTest, GeometryOfSectionsHeadersAndRows) {
  rows->sizes = {2, 3};
  rows->headerTitles = {{1, "Second"}};
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(1), 3);
  EXPECT_EQ(table->numberOfRowsInSection(7), 0);
  EXPECT_EQ(table->rectForHeaderInSection(0), (ui::Rect(0, 0, 320, 0)));  // plain, untitled: none
  EXPECT_EQ(table->rectForHeaderInSection(1), (ui::Rect(0, 88, 320, 28)));
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), (ui::Rect(0, 116, 320, 44)));
  EXPECT_EQ(table->rectForSection(1), (ui::Rect(0, 88, 320, 160)));
  EXPECT_EQ(table->rectForRowAtIndexPath({5, 0}), ui::Rect());
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 130}), (IndexPath{1, 0}));
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 100}), std::nullopt);  // the header
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 300}), std::nullopt);  // below the rows
  auto header = std::dynamic_pointer_cast<ui::TableViewHeaderFooterView>(table->headerViewForSection(1));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->textLabel()->text(), "Second");
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"0.0", "0.1", "1.0", "1.1", "1.2"}));
}

TEST_F(TableViewTest, TableHeaderViewPushesTheRowsDown) {
  table->setTableHeaderView(std::make_shared<ui::View>(ui::Rect(0, 0, 100, 60)));
  EXPECT_EQ(table->tableHeaderView()->frame(), (ui::Rect(0, 0, 320, 60)));
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).origin.y, 60);
  EXPECT_EQ(table->contentSize().height, 44060);
}

TEST_F(TableViewTest, DequeueWithoutRegistration) {
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("nothing"), nullptr);
  EXPECT_THROW(table->dequeueReusableCellWithIdentifier("nothing", IndexPath{0, 0}), base::Exception);
  auto cell = table->dequeueReusableCellWithIdentifier("row", IndexPath{0, 0});
  EXPECT_EQ(cell->reuseIdentifier(), "row");
  EXPECT_EQ(cell->frame().size, (ui::Size{320, 44}));
}

TEST_F(TableViewTest, ReloadKeepsNoStaleCell) {
  table->visibleCells();
  rows->sizes = {3};
  table->reloadData();
  EXPECT_EQ(cellsInTree(), 0);  // the old cells left at once
  EXPECT_EQ(rows->endedDisplaying, 10);
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"0.0", "0.1", "0.2"}));
  EXPECT_EQ(cellsInTree(), 3);
  EXPECT_EQ(CountingCell::made, 10);  // all reused
}

TEST_F(TableViewTest, RowUpdatesKeepSurvivingCellsAndMoveTheSelection) {
  rows->sizes = {5};
  table->reloadData();
  auto cells = table->visibleCells();
  table->selectRowAtIndexPath(IndexPath{0, 3}, false, ui::TableViewScrollPosition::none);
  rows->sizes = {5};  // one deleted (row 1), one inserted (new row 0)
  rows->cellsAsked = 0;
  table->beginUpdates();
  table->deleteRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::fade);
  table->insertRowsAtIndexPaths({{0, 0}}, ui::TableViewRowAnimation::left);
  table->endUpdates();
  EXPECT_EQ(rows->cellsAsked, 1);  // only the new row
  EXPECT_EQ(table->lastRowAnimation(), ui::TableViewRowAnimation::left);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), cells[0]);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), cells[2]);
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());

  rows->cellsAsked = 0;
  int prepared = CountingCell::prepared;
  table->reloadRowsAtIndexPaths({{0, 4}}, ui::TableViewRowAnimation::none);
  EXPECT_EQ(rows->cellsAsked, 1);  // asked again, its cell reused
  EXPECT_EQ(CountingCell::prepared, prepared + 1);
}

TEST_F(TableViewTest, TapsSelectWithTheDelegatesCallsInOrder) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  window->addSubview(table);
  window->layoutIfNeeded();
  Finger finger{window};
  finger.tap({100, 50});  // row 1
  finger.tap({100, 140});  // row 3
  EXPECT_EQ(rows->calls, (Calls{"willSelect 0.1", "didSelect 0.1", "willSelect 0.3", "willDeselect 0.1",
                                "didDeselect 0.1", "didSelect 0.3"}));
  EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 3}}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
}

TEST_F(TableViewTest, WillSelectMayRefuseOrRedirect) {
  rows->refuse = true;
  table->simulateTapOnRow({0, 2});
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(rows->calls, Calls{"willSelect 0.2"});

  rows->refuse = false;
  rows->redirect = IndexPath{0, 5};
  rows->calls.clear();
  table->simulateTapOnRow({0, 2});
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
  EXPECT_EQ(rows->calls, (Calls{"willSelect 0.2", "didSelect 0.5"}));
}

TEST_F(TableViewTest, SelectionSettings) {
  table->setAllowsSelection(false);
  table->simulateTapOnRow({0, 2});
  EXPECT_TRUE(rows->calls.empty());

  table->setAllowsSelection(true);
  table->setAllowsMultipleSelection(true);
  table->simulateTapOnRow({0, 2});
  table->simulateTapOnRow({0, 4});
  table->simulateTapOnRow({0, 2});  // a second tap deselects in multiple selection
  EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 4}}));
  EXPECT_EQ(rows->calls.back(), "didDeselect 0.2");
}

TEST_F(TableViewTest, ATapOnTheDetailButtonReportsTheAccessory) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  window->addSubview(table);
  table->cellForRowAtIndexPath({0, 0})->setAccessoryType(ui::TableViewCellAccessoryType::detailButton);
  Finger finger{window};
  finger.tap({310, 20});
  EXPECT_EQ(rows->calls, Calls{"accessory 0.0"});
  finger.tap({100, 20});
  EXPECT_EQ(rows->calls.back(), "didSelect 0.0");
}

TEST_F(TableViewTest, ADragOverRowsSelectsNothing) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  window->addSubview(table);
  window->layoutIfNeeded();
  Finger finger{window};
  finger.down({100, 300});
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 6})->isHighlighted());
  finger.move({100, 250});
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 6})->isHighlighted());
  finger.move({100, 200});
  finger.up();
  EXPECT_TRUE(rows->calls.empty());
  EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(TableViewTest, SelectingByCodeCallsNoDelegateAndScrollsAsAsked) {
  struct Case {
    ui::TableViewScrollPosition position;
    long row;
    double expectedY;
  } cases[] = {
      {ui::TableViewScrollPosition::top, 100, 4400},
      {ui::TableViewScrollPosition::middle, 100, 4400 + 22 - 220},
      {ui::TableViewScrollPosition::bottom, 100, 4444 - 440},
      {ui::TableViewScrollPosition::top, 999, 44000 - 440},  // clamped at the end
      {ui::TableViewScrollPosition::middle, 0, 0},            // clamped at the top
  };
  for (const auto& c : cases) {
    table->setContentOffset({0, 0});
    table->selectRowAtIndexPath(IndexPath{0, c.row}, false, c.position);
    EXPECT_EQ(table->contentOffset().y, c.expectedY) << c.row;
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, c.row}));
  }
  table->setContentOffset({0, 0});
  table->selectRowAtIndexPath(IndexPath{0, 500}, false, ui::TableViewScrollPosition::none);
  EXPECT_EQ(table->contentOffset().y, 0);  // none: no scrolling
  table->scrollToRowAtIndexPath({0, 20}, ui::TableViewScrollPosition::none, false);
  EXPECT_EQ(table->contentOffset().y, 21 * 44 - 440);  // the least move
  table->selectRowAtIndexPath(std::nullopt, false, ui::TableViewScrollPosition::none);
  EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
  EXPECT_TRUE(rows->calls.empty());
}

TEST_F(TableViewTest, EditingReachesTheCellsAndCommitsGoToTheDataSource) {
  struct Editable : Rows {
    std::vector<IndexPath> deleted;
    void commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle style, const IndexPath& p) override {
      if (style != ui::TableViewCellEditingStyle::remove) return;
      deleted.push_back(p);
      sizes[0] -= 1;
      t.deleteRowsAtIndexPaths({p}, ui::TableViewRowAnimation::fade);
    }
  };
  auto editable = std::make_shared<Editable>();
  editable->sizes = {4};
  table->setDataSource(editable);
  table->setDelegate(editable);
  table->setEditing(true, false);
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isEditing());
  table->simulateCommitEditingStyle({0, 1});
  EXPECT_EQ(editable->deleted, (std::vector<IndexPath>{IndexPath{0, 1}}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table->visibleCells().size(), 3u);
}

}  // namespace
