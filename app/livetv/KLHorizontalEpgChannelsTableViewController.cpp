/*
 * Feeds the channel column from a list that setChannelsList replaces as a whole, and turns taps
 * and scrolling into messages for others. A tap goes out as an event through KLEventManager, while
 * a vertical scroll goes straight to the delegate, which decides whether the grid should follow.
 * The table reads the stored list each time it asks for rows, so the list and the table are always
 * changed together.
 */
#include "livetv/KLHorizontalEpgChannelsTableViewController.h"

#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLHorizontalEpgChannelsTableViewCell.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

KLHorizontalEpgChannelsTableViewController::KLHorizontalEpgChannelsTableViewController()
    : TableViewController(ui::TableViewStyle::plain) {}

void KLHorizontalEpgChannelsTableViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  auto table = tableView();
  table->setShowsVerticalScrollIndicator(false);
  table->setShowsHorizontalScrollIndicator(false);
  table->setBounces(true);
  table->setAlwaysBounceVertical(true);
  table->setAlwaysBounceHorizontal(false);
  table->setBackgroundColor(ui::Color::clearColor());
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::singleLine);
  table->setSeparatorColor(KLThemeManager::sharedInstance().colorSeparator());
  table->setSeparatorInset({0, 5, 0, 5});
  // Zero-sized header and footer add no height, so the first channel starts at content y 0 and the
  // container can copy vertical offsets between grid and column unchanged.
  table->setTableHeaderView(std::make_shared<ui::View>(ui::Rect()));
  table->setTableFooterView(std::make_shared<ui::View>(ui::Rect()));
  // Only the grid moves the column.
  table->setScrollEnabled(false);
  table->setAccessibilityIdentifier("guide channel column");
  table->registerClassForCellReuseIdentifier<KLHorizontalEpgChannelsTableViewCell>(
      KLHorizontalEpgChannelsTableViewCell::kReuseIdentifier);
}

// The list is stored before the reload because the table's row count and cells are read from it.
// The container calls this from didLoadProgramsData, so the column changes once the programmes
// have arrived.
void KLHorizontalEpgChannelsTableViewController::setChannelsList(const Channels& channels) {
  channelsList_ = channels;
  tableView()->reloadData();
}

void KLHorizontalEpgChannelsTableViewController::reloadData() { tableView()->reloadData(); }

long KLHorizontalEpgChannelsTableViewController::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(channelsList_.size());
}

std::optional<double> KLHorizontalEpgChannelsTableViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                         const ui::IndexPath&) {
  // The height comes from the shared grid geometry, not from the cell. Rows of another height
  // would drift from their programmes, a little more with each row down.
  return static_cast<double>(KLEpgGridGeometry::rowHeight(Pavkit::isPad()));
}

std::shared_ptr<ui::TableViewCell> KLHorizontalEpgChannelsTableViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLHorizontalEpgChannelsTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(KLHorizontalEpgChannelsTableViewCell::kReuseIdentifier, indexPath));
  const long row = indexPath.row();
  // A row outside the list gets its cell back unfilled instead of reading past the end of the
  // vector.
  if (cell && row >= 0 && row < static_cast<long>(channelsList_.size())) {
    const auto& channel = channelsList_[static_cast<std::size_t>(row)];
    auto model = ChannelViewModel::initWithChannel(channel);
    cell->setChannelNumber(model->channelNumber(), channel->iconUrl());
    cell->setIsAccessibilityElement(true);
    cell->setAccessibilityLabel("guide channel " + channel->id().stringValue());
  }
  return cell;
}

void KLHorizontalEpgChannelsTableViewController::willDisplayCell(ui::TableView& tableView,
                                                                 const std::shared_ptr<ui::TableViewCell>& cell,
                                                                 const ui::IndexPath&) {
  cell->setBackgroundColor(ui::Color::clearColor());
  // Margins are cleared on the table and on the cell, leaving the separator inset set in
  // viewDidLoad to decide where the lines begin and end.
  tableView.setLayoutMargins({});
  cell->setLayoutMargins({});
}

void KLHorizontalEpgChannelsTableViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
  // Deselecting comes before the range check, so the highlight goes even when the row no longer
  // has a channel and no event is posted.
  tableView.deselectRowAtIndexPath(indexPath, true);
  const long row = indexPath.row();
  if (row < 0 || row >= static_cast<long>(channelsList_.size())) return;
  KLEventManager::postEvent(KLEventEpgHeaderViewChannelSelected,
                            platform::base::Dictionary{{"channelId", channelsList_[static_cast<std::size_t>(row)]->id()}});
}

void KLHorizontalEpgChannelsTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Offsets set by the container can arrive here as well as a user's scrolling. The container
  // passes them to the grid only if the column was the last part dragged, which keeps the two from
  // driving each other.
  if (auto delegate = this->delegate()) delegate->channelsTableViewDidScrollVerticallyWithOffset(scrollView.contentOffset().y);
}

}  // namespace lumidor
