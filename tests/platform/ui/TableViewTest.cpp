/*
 * These tests cover index paths and the table view: cell reuse, geometry, row updates, selection,
 * taps, drags and scrolling. The table in the fixture takes its cells from a data source that
 * counts requests and, as delegate, logs each call it gets on selection. Cells are laid out
 * lazily: after a reload none are in the tree until the visible ones are asked for, which is why
 * some tests call visibleCells() and ignore the result. Rows are 44 points high and the table 440,
 * so many expected numbers are multiples of 44.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <type_traits>
#include <unordered_set>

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

// The table makes the cells itself, so the counts are static. They are shared by the tests and
// must be zeroed in the fixture.
struct CountingCell : ui::TableViewCell {
  static inline int made = 0;
  static inline int prepared = 0;
  CountingCell() { ++made; }
  void prepareForReuse() override { ++prepared; }
};

// Rows named "s.r"; sections of the given sizes; every call written down.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
  // One entry per section. After changing it a test must reload the table or describe the change
  // as row updates, since the table keeps its own layout.
  std::vector<long> sizes{1000};
  std::vector<std::string> calls;
  std::map<long, std::string> headerTitles;
  // When set, this row is selected in place of the one tapped; refuse is looked at first and wins.
  std::optional<IndexPath> redirect;
  bool refuse = false;
  int cellsAsked = 0;
  int endedDisplaying = 0;

  long numberOfSectionsInTableView(ui::TableView&) override { return long(sizes.size()); }
  // at() throws for a section outside the list, so a wrong section number from the table fails
  // loudly here.
  long numberOfRowsInSection(ui::TableView&, long s) override { return sizes.at(std::size_t(s)); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const IndexPath& p) override {
    ++cellsAsked;
    // The form with an index path throws when nothing is registered, so the cell can be used
    // without a null check.
    auto cell = t.dequeueReusableCellWithIdentifier("row", p);
    cell->textLabel()->setText(name(p));
    return cell;
  }
  std::optional<std::string> titleForHeaderInSection(ui::TableView&, long s) override {
    // find() is used because operator[] would insert an empty title, and the section would then
    // seem to have one.
    auto it = headerTitles.find(s);
    return it == headerTitles.end() ? std::nullopt : std::optional(it->second);
  }
  static std::string name(const IndexPath& p) { return std::to_string(p.section()) + "." + std::to_string(p.row()); }

  std::optional<IndexPath> willSelectRowAtIndexPath(ui::TableView&, const IndexPath& p) override {
    // Logged before the refusal, so a refused tap still leaves this entry.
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

// Two numbers alone never make an index path: which is the section would be
// a guess.
static_assert(!std::is_constructible_v<IndexPath, long, long>);
static_assert(!std::is_convertible_v<std::pair<long, long>, IndexPath>);

// The factories take the row first and the section second, while the description prints the
// section first: row 3 of section 1 reads "[1, 3]".
TEST(IndexPathTest, TheRowOrItemComesFirstAndPathsOrderBySection) {
  IndexPath path = IndexPath::indexPathForRow(3, 1);
  EXPECT_EQ(path.section(), 1);
  EXPECT_EQ(path.row(), 3);
  EXPECT_EQ(path, IndexPath::indexPathForItem(3, 1));
  EXPECT_EQ(path.description(), "[1, 3]");
  // The section decides before the row, so row 9 of section 0 comes before row 0 of section 1.
  EXPECT_LT(IndexPath::indexPathForRow(9, 0), IndexPath::indexPathForRow(0, 1));
  EXPECT_LT(IndexPath::indexPathForRow(0, 1), IndexPath::indexPathForRow(1, 1));
  EXPECT_EQ(IndexPath(), IndexPath::indexPathForRow(0, 0));
  // Mirrored numbers must stay two different keys: row 1 of section 2 is not row 2 of section 1.
  std::unordered_set<IndexPath> set{rowAt(1, 2), rowAt(2, 1)};
  EXPECT_EQ(set.size(), 2u);
}

class TableViewTest : public ClockFixture {
 protected:
  void SetUp() override {
    ClockFixture::SetUp();
    // The counters carry over from earlier tests, so each test starts them at zero.
    CountingCell::made = CountingCell::prepared = 0;
    // Registered under "row", the identifier the data source dequeues; without it the first layout
    // would throw.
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
    // Looks at the table's direct subviews only, and tells cells from headers and other views by
    // their type.
    return std::count_if(table->subviews().begin(), table->subviews().end(),
                         [](auto& v) { return dynamic_cast<ui::TableViewCell*>(v.get()) != nullptr; });
  }
  // Ten rows of 44 points fill the 440 exactly, so at offset 0 rows 0 to 9 show and none is cut.
  std::shared_ptr<ui::TableView> table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 440));
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, OnlyTheVisibleRowsHaveCellsAndScrollingReusesThem) {
  EXPECT_EQ(table->visibleCells().size(), 10u);  // 440 / 44
  EXPECT_EQ(table->contentSize(), (ui::Size{320, 44000}));
  // A step of 37 is shorter than a row, so the offset stops at places where rows are cut. At y 37
  // the view reaches to 477 and touches rows 0 to 10, eleven at once.
  for (double y = 0; y <= 44000 - 440; y += 37) table->setContentOffset({0, y});
  table->setContentOffset({0, 44000 - 440});
  EXPECT_LE(CountingCell::made, 12);  // about a screenful, however far it scrolls
  // Nearly all of the 1000 rows pass by with about a dozen cells, so most rows must have been
  // given a reused one.
  EXPECT_GT(CountingCell::prepared, 900);
  // The last offset is 43560, and 43560 / 44 is 990, so rows 990 to 999 show.
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), (rowAt(990)));
  EXPECT_EQ(visibleTexts().back(), "0.999");
  EXPECT_EQ(cellsInTree(), 10);
  for (auto& path : table->indexPathsForVisibleRows()) {
    EXPECT_EQ(table->cellForRowAtIndexPath(path)->frame(), table->rectForRowAtIndexPath(path));
  }
  EXPECT_EQ(table->cellForRowAtIndexPath(rowAt(0)), nullptr);  // off screen
}

TEST_F(TableViewTest, DragsTileAsTheyMove) {
  window->addSubview(table);
  // Called for its effect: it lays out the first screenful before the drag starts.
  table->visibleCells();
  driver.dragScrollView(table, {0, 4400}, {0, 2000});
  settle();
  auto paths = table->indexPathsForVisibleRows();
  ASSERT_FALSE(paths.empty());
  // The table may come to rest inside a row; the cast drops the fraction, so an offset of 4500
  // gives row 102.
  EXPECT_EQ(paths.front().row(), long(table->contentOffset().y / 44));
  EXPECT_LE(CountingCell::made, 12);
}

TEST_F(TableViewTest, GeometryOfSectionsHeadersAndRows) {
  rows->sizes = {2, 3};
  rows->headerTitles = {{1, "Second"}};
  // The table keeps the old section sizes until it is told to ask again.
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(1), 3);
  // A section that does not exist has no rows; the table answers 0 without asking the data source,
  // whose at() would throw.
  EXPECT_EQ(table->numberOfRowsInSection(7), 0);
  EXPECT_EQ(table->rectForHeaderInSection(0), (ui::Rect(0, 0, 320, 0)));  // plain, untitled: none
  // Section 0 has two rows and no header, so it ends at 88. The header takes 28 more, and the rows
  // of section 1 start at 116.
  EXPECT_EQ(table->rectForHeaderInSection(1), (ui::Rect(0, 88, 320, 28)));
  EXPECT_EQ(table->rectForRowAtIndexPath(rowAt(0, 1)), (ui::Rect(0, 116, 320, 44)));
  // The header and three rows together: 28 + 3 * 44 = 160.
  EXPECT_EQ(table->rectForSection(1), (ui::Rect(0, 88, 320, 160)));
  // A row beyond the end gives an empty rectangle and no exception.
  EXPECT_EQ(table->rectForRowAtIndexPath(rowAt(0, 5)), ui::Rect());
  // Section 1's first row runs from 116 to 160, so y 130 falls in it.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 130}), (rowAt(0, 1)));
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 100}), std::nullopt);  // the header
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 300}), std::nullopt);  // below the rows
  auto header = std::dynamic_pointer_cast<ui::TableViewHeaderFooterView>(table->headerViewForSection(1));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->textLabel()->text(), "Second");
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"0.0", "0.1", "1.0", "1.1", "1.2"}));
}

TEST_F(TableViewTest, TableHeaderViewPushesTheRowsDown) {
  table->setTableHeaderView(std::make_shared<ui::View>(ui::Rect(0, 0, 100, 60)));
  // The header view was 100 wide; the table stretches it to its own width and keeps the height of
  // 60.
  EXPECT_EQ(table->tableHeaderView()->frame(), (ui::Rect(0, 0, 320, 60)));
  EXPECT_EQ(table->rectForRowAtIndexPath(rowAt(0)).origin.y, 60);
  // The 60 points of the header view come on top of the 44000 for the rows.
  EXPECT_EQ(table->contentSize().height, 44060);
}

TEST_F(TableViewTest, DequeueWithoutRegistration) {
  // Without an index path an unknown identifier gives null, so a caller may make the cell itself;
  // with one it is an error.
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("nothing"), nullptr);
  EXPECT_THROW(table->dequeueReusableCellWithIdentifier("nothing", rowAt(0)), base::Exception);
  auto cell = table->dequeueReusableCellWithIdentifier("row", rowAt(0));
  EXPECT_EQ(cell->reuseIdentifier(), "row");
  // The cell already has the row's size when it is handed over, before the table places it.
  EXPECT_EQ(cell->frame().size, (ui::Size{320, 44}));
}

TEST_F(TableViewTest, ReloadKeepsNoStaleCell) {
  // Puts the first ten cells in the tree, so that the reload has something to remove.
  table->visibleCells();
  rows->sizes = {3};
  table->reloadData();
  EXPECT_EQ(cellsInTree(), 0);  // the old cells left at once
  EXPECT_EQ(rows->endedDisplaying, 10);
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"0.0", "0.1", "0.2"}));
  EXPECT_EQ(cellsInTree(), 3);
  // The three new rows took cells from the ten set aside, so no new cell was made.
  EXPECT_EQ(CountingCell::made, 10);  // all reused
}

TEST_F(TableViewTest, RowUpdatesKeepSurvivingCellsAndMoveTheSelection) {
  rows->sizes = {5};
  table->reloadData();
  auto cells = table->visibleCells();
  table->selectRowAtIndexPath(rowAt(3), false, ui::TableViewScrollPosition::none);
  // The count stays at 5 because one row goes and one comes; the data source must agree with the
  // updates when they end.
  rows->sizes = {5};  // one deleted (row 1), one inserted (new row 0)
  rows->cellsAsked = 0;
  // Within the batch, deletions use the old numbering and insertions the new. Old rows 0, 2, 3 and
  // 4 become 1, 2, 3 and 4, and new row 0 is the inserted one.
  table->beginUpdates();
  table->deleteRowsAtIndexPaths({rowAt(1)}, ui::TableViewRowAnimation::fade);
  table->insertRowsAtIndexPaths({rowAt(0)}, ui::TableViewRowAnimation::left);
  table->endUpdates();
  EXPECT_EQ(rows->cellsAsked, 1);  // only the new row
  // Two animations were given in the batch; the table reports the later one.
  EXPECT_EQ(table->lastRowAnimation(), ui::TableViewRowAnimation::left);
  // Old row 0 moved down one place and kept its cell object. Old row 2 lost a row above it and
  // gained another, so it stays at 2.
  EXPECT_EQ(table->cellForRowAtIndexPath(rowAt(1)), cells[0]);
  EXPECT_EQ(table->cellForRowAtIndexPath(rowAt(2)), cells[2]);
  // The selection follows the row, not the number; here both are 3, since the deletion and the
  // insertion cancel out above it.
  EXPECT_EQ(table->indexPathForSelectedRow(), (rowAt(3)));
  EXPECT_TRUE(table->cellForRowAtIndexPath(rowAt(3))->isSelected());

  rows->cellsAsked = 0;
  int prepared = CountingCell::prepared;
  table->reloadRowsAtIndexPaths({rowAt(4)}, ui::TableViewRowAnimation::none);
  EXPECT_EQ(rows->cellsAsked, 1);  // asked again, its cell reused
  EXPECT_EQ(CountingCell::prepared, prepared + 1);
}

TEST_F(TableViewTest, TapsSelectWithTheDelegatesCallsInOrder) {
  window->addSubview(table);
  window->layoutIfNeeded();
  Finger finger{window};
  // At 44 points a row, y 50 falls in row 1 and y 140 in row 3.
  finger.tap({100, 50});  // row 1
  finger.tap({100, 140});  // row 3
  // The delegate is asked about the new row before the old one is let go, so a refusal can leave
  // the old selection in place.
  EXPECT_EQ(rows->calls, (Calls{"willSelect 0.1", "didSelect 0.1", "willSelect 0.3", "willDeselect 0.1",
                                "didDeselect 0.1", "didSelect 0.3"}));
  EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{rowAt(3)}));
  EXPECT_TRUE(table->cellForRowAtIndexPath(rowAt(3))->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath(rowAt(1))->isSelected());
}

TEST_F(TableViewTest, WillSelectMayRefuseOrRedirect) {
  window->addSubview(table);
  rows->refuse = true;
  driver.selectRow(table, rowAt(2));
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(rows->calls, Calls{"willSelect 0.2"});

  rows->refuse = false;
  rows->redirect = rowAt(5);
  rows->calls.clear();
  driver.selectRow(table, rowAt(2));
  EXPECT_EQ(table->indexPathForSelectedRow(), (rowAt(5)));
  // The redirected row is selected without being asked about itself, so no "willSelect 0.5"
  // appears.
  EXPECT_EQ(rows->calls, (Calls{"willSelect 0.2", "didSelect 0.5"}));
}

TEST_F(TableViewTest, SelectionSettings) {
  window->addSubview(table);
  table->setAllowsSelection(false);
  driver.selectRow(table, rowAt(2));
  // With selection off the delegate is not even asked.
  EXPECT_TRUE(rows->calls.empty());

  table->setAllowsSelection(true);
  table->setAllowsMultipleSelection(true);
  driver.selectRow(table, rowAt(2));
  driver.selectRow(table, rowAt(4));
  driver.selectRow(table, rowAt(2));  // a second tap deselects in multiple selection
  // Row 2 was selected and then deselected by its second tap; row 4 is untouched because rows are
  // independent in this mode.
  EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{rowAt(4)}));
  EXPECT_EQ(rows->calls.back(), "didDeselect 0.2");
}

TEST_F(TableViewTest, ATapOnTheDetailButtonReportsTheAccessory) {
  window->addSubview(table);
  table->cellForRowAtIndexPath(rowAt(0))->setAccessoryType(ui::TableViewCellAccessoryType::detailButton);
  Finger finger{window};
  // x 310 lies at the right edge of the 320-point cell, on the detail button, so the row itself is
  // not selected. The tap at x 100 below hits the same row away from the button.
  finger.tap({310, 20});
  EXPECT_EQ(rows->calls, Calls{"accessory 0.0"});
  finger.tap({100, 20});
  EXPECT_EQ(rows->calls.back(), "didSelect 0.0");
}

TEST_F(TableViewTest, ADragOverRowsSelectsNothing) {
  window->addSubview(table);
  window->layoutIfNeeded();
  Finger finger{window};
  // y 300 lies in row 6, which runs from 264 to 308.
  finger.down({100, 300});
  EXPECT_FALSE(table->cellForRowAtIndexPath(rowAt(6))->isHighlighted());  // not before the delay
  // The highlight waits a moment so that a scroll does not flash the row; moving the clock on by
  // 0.2 seconds passes that delay.
  advance(0.2);
  EXPECT_TRUE(table->cellForRowAtIndexPath(rowAt(6))->isHighlighted());
  // A move of 50 points turns the touch into a drag, which takes the highlight back and rules out
  // a selection when the finger lifts.
  finger.move({100, 250});
  EXPECT_FALSE(table->cellForRowAtIndexPath(rowAt(6))->isHighlighted());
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
  // Row 100 covers 4400 to 4444. Top puts 4400 at the upper edge, middle puts its centre 4422 at
  // 220 and so gives 4202, and bottom puts 4444 at the lower edge and gives 4004.
  for (const auto& c : cases) {
    // Starting from the top each time keeps one case's scrolling out of the next.
    table->setContentOffset({0, 0});
    table->selectRowAtIndexPath(rowAt(c.row), false, c.position);
    EXPECT_EQ(table->contentOffset().y, c.expectedY) << c.row;
    EXPECT_EQ(table->indexPathForSelectedRow(), (rowAt(c.row)));
  }
  table->setContentOffset({0, 0});
  table->selectRowAtIndexPath(rowAt(500), false, ui::TableViewScrollPosition::none);
  EXPECT_EQ(table->contentOffset().y, 0);  // none: no scrolling
  table->scrollToRowAtIndexPath(rowAt(20), ui::TableViewScrollPosition::none, false);
  // Row 20 ends at 21 * 44 = 924, below the view, so the table scrolls just far enough to show it
  // whole: 924 - 440 = 484.
  EXPECT_EQ(table->contentOffset().y, 21 * 44 - 440);  // the least move
  // No index path means no selection: this clears the selected row, again without telling the
  // delegate.
  table->selectRowAtIndexPath(std::nullopt, false, ui::TableViewScrollPosition::none);
  EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
  EXPECT_TRUE(rows->calls.empty());
}

TEST_F(TableViewTest, EditingReachesTheCells) {
  rows->sizes = {4};
  table->reloadData();
  table->setEditing(true, false);
  // A table of four rows shows them all at once, so the loops below check every row.
  EXPECT_EQ(table->visibleCells().size(), 4u);
  for (auto& cell : table->visibleCells()) EXPECT_TRUE(cell->isEditing());
  table->setEditing(false, false);
  for (auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isEditing());
}

}  // namespace
