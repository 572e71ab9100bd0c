/*
 * These tests check that a table or collection controller supplies its own list view and wires
 * itself to it. For tables they also check that the selection is cleared when the view appears
 * again, unless that is switched off. Both put the controller in a window, since showing it is
 * what starts the appearance calls.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/ui/CollectionViewController.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::showInWindow;

// Three rows of plain cells.
class RowsController : public ui::TableViewController {
 public:
  using TableViewController::TableViewController;
  // Counts the table's questions, which proves that the data source is really used and not merely
  // set.
  int asked = 0;
  long numberOfRowsInSection(ui::TableView&, long) override {
    ++asked;
    return 3;
  }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath&) override {
    // This form of dequeue returns null for an unregistered identifier, so it depends on the
    // registration made in viewDidLoad.
    return table.dequeueReusableCellWithIdentifier("cell");
  }
  void viewDidLoad() override {
    TableViewController::viewDidLoad();
    tableView()->registerClassForCellReuseIdentifier<ui::TableViewCell>("cell");
  }
};

TEST(TableViewControllerTest, ViewIsATableFedByTheControllerAndSelectionClearsOnAppearance) {
  auto controller = std::make_shared<RowsController>(ui::TableViewStyle::grouped);
  // Asking for the table before any window exists is enough to create it, with the style given to
  // the constructor.
  auto table = controller->tableView();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->style(), ui::TableViewStyle::grouped);
  EXPECT_EQ(table->dataSource(), controller);
  EXPECT_EQ(table->tableDelegate(), controller);

  auto window = showInWindow(controller);
  EXPECT_GT(controller->asked, 0);
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);

  auto row = ui::IndexPath::indexPathForRow(1, 0);
  table->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::none);
  EXPECT_EQ(table->indexPathForSelectedRow(), row);
  // Hiding and showing the window takes the controller through a fresh appearance without
  // rebuilding the table, and that appearance drops the selection.
  window->setHidden(true);
  window->setHidden(false);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

  // The same round trip with clearing off must leave the row selected, which shows that the
  // appearance call, not a reload, cleared it before.
  controller->setClearsSelectionOnViewWillAppear(false);
  table->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::none);
  window->setHidden(true);
  window->setHidden(false);
  EXPECT_EQ(table->indexPathForSelectedRow(), row);
}

// The layout passed to the constructor is kept as the same object, and the controller becomes the
// view's delegate without any set-up by the caller.
TEST(CollectionViewControllerTest, ViewIsACollectionWithTheLayoutAndTheControllerAsItsSource) {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  auto controller = std::make_shared<ui::CollectionViewController>(layout);
  auto view = controller->collectionView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(controller->collectionViewLayout(), layout);
  EXPECT_EQ(view->collectionDelegate(), controller);
  auto window = showInWindow(controller);
  EXPECT_EQ(view->window(), window);
}

}  // namespace
