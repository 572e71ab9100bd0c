/*
 * Turns one page of channel entries into the columns of a collection view and answers that view's
 * questions about them. setData rebuilds the sections, items, big cells and scroll target
 * together, then reloads. The reload makes the layout ask heightForCellAtIndexPath and the view
 * ask for counts and cells, and these all read the members setData has just filled. Rows in
 * contentItems_, bigCells_ and scrollTarget_ must therefore count the same way, with the fillers
 * at the top of a column included. Taps and drags leave as events rather than direct calls.
 */
#include "livetv/KLVerticalEpgProgramsCollectionViewController.h"

#include <algorithm>

#include "channeldata/KLEpgManager.h"
#include "core/KLEventManager.h"
#include "livetv/KLVerticalEpgGeometry.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewCell.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewSectionFooter.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"
#include "platform/ui/IndexPath.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Date;
using Layout = KLVerticalEpgProgramsCollectionViewLayout;

KLVerticalEpgProgramsCollectionViewController::KLVerticalEpgProgramsCollectionViewController(
    std::shared_ptr<KLVerticalEpgProgramsCollectionViewLayout> layout)
    : CollectionViewController(std::move(layout)) {}

KLVerticalEpgProgramsCollectionViewController::~KLVerticalEpgProgramsCollectionViewController() {
  // The listener was registered under this same pointer in viewDidLoad, so it must go before the
  // address can belong to another object.
  KLEventManager::removeListener(this);
}

void KLVerticalEpgProgramsCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto collectionView = this->collectionView();
  collectionView->setBackgroundColor(ui::Color::clearColor());
  collectionView->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  collectionView->setAccessibilityIdentifier("content vertical collection view");
  // The identifier must be the one cellForItemAtIndexPath dequeues with, and the registration has
  // to come before the first reload.
  collectionView->registerClassForCellWithReuseIdentifier<KLVerticalEpgProgramsCollectionViewCell>(Layout::kCellIdentifier);
  collectionView->registerClassForSupplementaryViewOfKind(
      [] { return std::make_shared<KLVerticalEpgProgramsCollectionViewSectionFooter>(); },
      ui::CollectionElementKindSectionFooter, Layout::kFooterIdentifier);
  // Reminder marks follow the server; the event may come from any thread.
  std::weak_ptr<KLVerticalEpgProgramsCollectionViewController> weak =
      std::static_pointer_cast<KLVerticalEpgProgramsCollectionViewController>(shared_from_this());
  // Only a weak pointer is captured, so neither the listener nor a block waiting on the main queue
  // keeps the controller alive. A block that runs after the controller is gone finds nothing to
  // lock and does nothing. The reload runs setProgram again on the programmes already held; it
  // does not rebuild the columns.
  KLEventManager::listenForEvent(KLEventResourceChangedReminders, this, [weak](const auto&) {
    platform::dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->collectionView()->reloadData();
    });
  });
}

// Replaces the whole page: decides on the footer, finds each channel's on-air row, has the rows
// aligned, stores the padded columns, and only then reloads and scrolls. Column i is entries[i]
// throughout.
void KLVerticalEpgProgramsCollectionViewController::setData(const std::vector<KLEpgChannelEntry>& entries,
                                                           const Any& selectedChannelId, Date forDate) {
  bigCells_.clear();
  currentDate_ = forDate;
  shouldShowFooterView_ = true;
  const auto calendar = platform::foundation::Calendar::current();
  const auto days = KLEpgManager::getAvailableEPGDays();
  // The footer goes away only when forDate is the last available day. With seven days, a match at
  // i = 6 hides it and a match at i = 5 keeps it; a date not in the list keeps it too.
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (calendar.isDate(days[i], forDate)) {
      if (i + 1 == days.size()) shouldShowFooterView_ = false;
      break;
    }
  }
  contentSections_.clear();
  contentItems_.clear();
  std::vector<KLVerticalEpgGeometry::Column> columns;
  std::optional<long> selectedColumn;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& list = entries[i].programList;
    KLVerticalEpgGeometry::Column column{static_cast<long>(list.size()), std::nullopt};
    // The first current programme gives the column its on-air row, counted here without fillers. A
    // column with none keeps nullopt. The selected channel is recognised by that programme's
    // channel id, so it counts as selected only if it has something on air.
    for (std::size_t r = 0; r < list.size(); ++r) {
      if (list[r]->isCurrent()) {
        column.onAir = static_cast<long>(r);
        if (!selectedChannelId.isNull() && list[r]->channelId() == selectedChannelId) selectedColumn = static_cast<long>(i);
        break;
      }
    }
    columns.push_back(column);
  }
  const bool tablet = Pavkit::isPad();
  // The extra rows a big cell takes beyond an ordinary one: 210 / 70 - 1 = 2 on a tablet and 150 /
  // 50 - 1 = 2 on a phone. The integer division relies on the big height being a whole multiple of
  // the row height.
  const long R = Layout::bigCellHeight(tablet) / Layout::rowHeight(tablet) - 1;
  const auto alignment = KLVerticalEpgGeometry::align(columns, R, selectedColumn);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    contentSections_.push_back(entries[i].channel);
    // The vector starts as that many null pointers, which are the fillers. With 2 fillers and 3
    // programmes the column has 5 items, and the first programme is at row 2.
    std::vector<std::shared_ptr<KLProgram>> items(static_cast<std::size_t>(alignment.columns[i].fillers));
    items.insert(items.end(), entries[i].programList.begin(), entries[i].programList.end());
    contentItems_.push_back(std::move(items));
    if (!alignment.columns[i].bigRows.empty()) bigCells_[static_cast<long>(i)] = alignment.columns[i].bigRows;
  }
  // A page without channels is one empty column.
  if (entries.empty()) {
    // This also keeps contentItems_[0] valid for the scroll test below.
    contentSections_.push_back(nullptr);
    contentItems_.emplace_back();
  }
  scrollTarget_ = alignment.target;
  auto collectionView = this->collectionView();
  // The layout has to be brought up to date with the new items before scrolling, since the
  // target's position depends on the new cell heights.
  collectionView->reloadData();
  collectionView->layoutIfNeeded();
  // The target is a (row, column) pair, the order indexPathForItem takes its item and section in.
  // Without a target the view returns to the top, so the previous page's scroll position is not
  // kept.
  if (!contentItems_[0].empty() && scrollTarget_) {
    collectionView->scrollToItemAtIndexPath(ui::IndexPath::indexPathForItem(scrollTarget_->first, scrollTarget_->second),
                                            ui::CollectionViewScrollPositionCenteredVertically, false);
  } else {
    collectionView->scrollRectToVisible({0, 0, 1, 1}, false);
  }
}

// Called by the layout for each cell while it prepares. Columns without big rows have no entry in
// bigCells_, so their cells fall through to the ordinary height.
long KLVerticalEpgProgramsCollectionViewController::heightForCellAtIndexPath(const ui::IndexPath& indexPath) {
  const bool tablet = Pavkit::isPad();
  auto column = bigCells_.find(indexPath.section());
  if (column != bigCells_.end() &&
      std::find(column->second.begin(), column->second.end(), indexPath.item()) != column->second.end())
    return Layout::bigCellHeight(tablet);
  return Layout::rowHeight(tablet);
}

long KLVerticalEpgProgramsCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
  return static_cast<long>(contentSections_.size());
}

// contentItems_ and contentSections_ are filled in step, so a section in range for one is in range
// for the other. Any other section counts as empty.
long KLVerticalEpgProgramsCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long section) {
  if (section < 0 || section >= static_cast<long>(contentItems_.size())) return 0;
  return static_cast<long>(contentItems_[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::CollectionViewCell> KLVerticalEpgProgramsCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLVerticalEpgProgramsCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(Layout::kCellIdentifier, indexPath));
  if (!cell) return cell;
  // Stays null for a filler and for a path outside the current columns, so both are shown as an
  // empty cell.
  std::shared_ptr<KLProgram> program;
  const long s = indexPath.section(), r = indexPath.item();
  if (s >= 0 && s < static_cast<long>(contentItems_.size()) && r >= 0 &&
      r < static_cast<long>(contentItems_[static_cast<std::size_t>(s)].size()))
    program = contentItems_[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
  // The frame is applied before the programme so that setProgram already finds the cell at its
  // laid-out size, big or ordinary. A path the layout does not know leaves the frame as it was.
  if (auto attributes = collectionView.collectionViewLayout()->layoutAttributesForItemAtIndexPath(indexPath))
    cell->setFrame(attributes->frame());
  cell->setProgram(program);
  return cell;
}

std::shared_ptr<ui::CollectionReusableView> KLVerticalEpgProgramsCollectionViewController::viewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) {
  auto view = collectionView.dequeueReusableSupplementaryViewOfKind(kind, Layout::kFooterIdentifier, indexPath);
  // An empty date makes the footer hide its button. That happens on the last available day, and
  // also before the first setData, when currentDate_ is still unset.
  if (auto footer = std::dynamic_pointer_cast<KLVerticalEpgProgramsCollectionViewSectionFooter>(view))
    footer->setDate(shouldShowFooterView_ ? currentDate_ : std::nullopt);
  return view;
}

void KLVerticalEpgProgramsCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                             const ui::IndexPath& indexPath) {
  // Deselecting comes before the range checks, so the cell does not stay selected even when the
  // path is out of range and no event is posted.
  collectionView.deselectItemAtIndexPath(indexPath, true);
  const long s = indexPath.section(), r = indexPath.item();
  if (s < 0 || s >= static_cast<long>(contentItems_.size())) return;
  const auto& items = contentItems_[static_cast<std::size_t>(s)];
  if (r < 0 || r >= static_cast<long>(items.size())) return;
  KLEventManager::postEvent(KLEventEpgCellViewProgramSelected,
                            platform::base::Dictionary{{"program", Any::object(items[static_cast<std::size_t>(r)])}});
}

void KLVerticalEpgProgramsCollectionViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  KLEventManager::postEvent(KLEventEpgViewDidBeginScrolling);
}

}  // namespace lumidor
