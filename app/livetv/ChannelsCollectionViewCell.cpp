/*
 * Hosts one full-size table inside a collection cell and connects it to whoever supplies its rows.
 * The constructor builds the table once; configure runs at each reuse, sets the data source and
 * delegates, and tags the table with the category index. A long press travels from the recogniser
 * to didLongPressCell, which finds the row under the finger and hands its entry, with the tag, to
 * the action delegate. That delegate is held weakly, so presses are dropped once it is gone.
 */
#include "livetv/ChannelsCollectionViewCell.h"

#include "livetv/ChannelProgramsTableViewCell.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace lumidor {

namespace ui = platform::ui;

ChannelsCollectionViewCell::ChannelsCollectionViewCell() {
  // The page's layout (its storyboard's role): one table over the whole page.
  ownedTable_ = std::make_shared<ui::TableView>(contentView()->bounds());
  ownedTable_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  ownedTable_->setBackgroundColor(ui::Color::clearColor());
  ownedTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::singleLine);
  ownedTable_->setSeparatorColor(ui::Color::colorWithWhite(1, 0.15));
  ownedTable_->setRowHeight(ChannelProgramsTableViewCell::kRowHeight);
  ownedTable_->setEstimatedRowHeight(80);
  ownedTable_->setAccessibilityIdentifier("channels page table");
  ownedTable_->registerClassForCellReuseIdentifier<ChannelProgramsTableViewCell>(
      ChannelProgramsTableViewCell::kReuseIdentifier);
  contentView()->addSubview(ownedTable_);
  tableView_ = ownedTable_;
  setAccessibilityLabel("channels page");
}

void ChannelsCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  if (auto table = tableView()) table->setFrame(contentView()->bounds());
}

void ChannelsCollectionViewCell::configure(const std::shared_ptr<ui::TableViewDataSource>& dataSource,
                                           const std::shared_ptr<ui::TableViewDelegate>& delegate,
                                           const std::shared_ptr<ChannelsCollectionViewCellActions>& actions,
                                           long categoryIndex) {
  auto table = tableView();
  if (!table) return;
  table->setDataSource(dataSource);
  // The table receives a weak pointer, so this call does not keep the delegate alive.
  table->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(std::static_pointer_cast<ui::ScrollViewDelegate>(delegate)));
  actionDelegate_ = actions;
  // One recogniser per page, however often the page is reused (each one
  // would report the same press).
  if (!longPress_) {
    // The page owns the recogniser, so a strong capture in its handler would form a cycle and
    // neither would be freed. It is made here because shared_from_this does not work in the
    // constructor.
    std::weak_ptr<ChannelsCollectionViewCell> weak =
        std::static_pointer_cast<ChannelsCollectionViewCell>(shared_from_this());
    auto recognizer = std::make_shared<ui::LongPressGestureRecognizer>(this, [weak](ui::GestureRecognizer& recognizer) {
      if (auto self = weak.lock()) self->didLongPressCell(recognizer);
    });
    table->addGestureRecognizer(recognizer);
    longPress_ = recognizer;
  }
  // The tag tells the data source which category's rows to give, so the caller must reload the
  // table after this call.
  table->setTag(categoryIndex);
}

void ChannelsCollectionViewCell::didLongPressCell(ui::GestureRecognizer& recognizer) {
  // A long press also reports later states, such as its end; acting on the first alone gives one
  // report per press.
  if (recognizer.state() != ui::GestureRecognizerState::began) return;
  auto table = tableView();
  if (!table) return;
  auto indexPath = table->indexPathForRowAtPoint(recognizer.locationInView(table));
  if (!indexPath) return;
  auto cell = std::dynamic_pointer_cast<ChannelProgramsTableViewCell>(table->cellForRowAtIndexPath(*indexPath));
  // A row that was never filled has no channel and is not reported.
  if (!cell || !cell->channelsData().channel) return;
  if (auto actions = actionDelegate()) actions->pageDidLongPress(cell->channelsData(), table->tag());
}

void ChannelsCollectionViewCell::refreshVisibleProgress() {
  auto table = tableView();
  if (!table) return;
  for (const auto& indexPath : table->indexPathsForVisibleRows()) {
    // Only the bars move here; the rows are not reloaded.
    auto cell = std::dynamic_pointer_cast<ChannelProgramsTableViewCell>(table->cellForRowAtIndexPath(indexPath));
    if (cell) cell->refreshProgress(true);
  }
}

}  // namespace lumidor
