/*
 * Turns a growing set of days into the hour items of a one-section collection view. The sorted day
 * list is the source: the hour labels are derived from it, and item positions, widths and times
 * are computed from its length by KLEpgGridGeometry, so days have to be added before scrolling or
 * asking for times is useful. The selected index is shared by scrollToDate, taps and the
 * selected-hour offsets. Scrolling and accepted picks are passed on to a weakly held delegate.
 */
#include "livetv/KLHorizontalEpgTimelineCollectionViewController.h"

#include <algorithm>

#include "core/Util.h"
#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLHorizontalEpgTimelineCollectionViewCell.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"

namespace lumidor {

namespace ui = platform::ui;
using G = KLEpgGridGeometry;
using pavkit::Pavkit;
using platform::base::Date;
using platform::foundation::Calendar;

KLHorizontalEpgTimelineCollectionViewController::KLHorizontalEpgTimelineCollectionViewController(
    std::shared_ptr<ui::CollectionViewLayout> layout)
    : CollectionViewController(std::move(layout)) {}

void KLHorizontalEpgTimelineCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  timelineDates_.clear();
  timelineHours_.clear();
  auto collectionView = this->collectionView();
  collectionView->setShowsHorizontalScrollIndicator(false);
  collectionView->setShowsVerticalScrollIndicator(false);
  collectionView->setBounces(true);
  collectionView->setAlwaysBounceHorizontal(true);
  collectionView->setAlwaysBounceVertical(false);
  collectionView->setBackgroundColor(ui::Color::clearColor());
  collectionView->setAccessibilityLabel("guide timeline");
  // The class has to be registered before cellForItemAtIndexPath dequeues its first cell.
  collectionView->registerClassForCellWithReuseIdentifier<KLHorizontalEpgTimelineCollectionViewCell>(
      KLHorizontalEpgTimelineCollectionViewCell::kReuseIdentifier);
}

// Merges the dates into the list rather than replacing it. With the 3rd at 10:00 already present,
// adding the 3rd at 18:00 and the 4th at 09:00 leaves two entries. An entry keeps the time of day
// it came with, which is why timeForItem cuts it back to midnight.
void KLHorizontalEpgTimelineCollectionViewController::generateTimelineByAddingDates(const std::vector<Date>& dates) {
  const Calendar calendar = Calendar::current();
  // One entry per calendar day (the same day of another month is another day).
  for (const Date date : dates) {
    const bool known = std::any_of(timelineDates_.begin(), timelineDates_.end(),
                                   [&](Date day) { return calendar.isDate(day, date); });
    if (!known) timelineDates_.push_back(date);
  }
  // A day's place in the sorted list is the day number used in all the geometry calls, so the
  // order must be right before the labels are made.
  std::sort(timelineDates_.begin(), timelineDates_.end());
  // The labels are rebuilt from nothing: a day added in front shifts the later ones, and right to
  // left the item order depends on the number of days.
  timelineHours_.clear();
  const bool rtl = Pavkit::isRTL();
  for (long item = 0; item < G::timelineItemCount(days()); ++item)
    timelineHours_.push_back(G::labelForItem(item, days(), rtl));
  collectionView()->reloadData();
}

// Clears the lists without reloading the collection view; the next generateTimelineByAddingDates
// starts from no days and does the reload.
void KLHorizontalEpgTimelineCollectionViewController::resetTimeline() {
  timelineDates_.clear();
  timelineHours_.clear();
}

// A date whose day is not on the timeline gives 0, the same answer as the first day, so the result
// alone does not tell whether the day was found.
long KLHorizontalEpgTimelineCollectionViewController::dayIndexOf(Date date) const {
  const Calendar calendar = Calendar::current();
  for (std::size_t i = 0; i < timelineDates_.size(); ++i)
    if (calendar.isDate(timelineDates_[i], date)) return static_cast<long>(i);
  return 0;
}

std::optional<Date> KLHorizontalEpgTimelineCollectionViewController::timeForItem(long item) const {
  const auto hour = G::hourForItem(item, days(), Pavkit::isRTL());
  // The day check also covers an empty timeline, where even day 0 is out of range and must not
  // index the list.
  if (!hour || hour->day >= days()) return std::nullopt;
  // Hours are counted from the day's midnight: day 1, hour 14 gives 14 hours after the start of
  // the second day listed.
  const Date midnight = Util::dateWithoutTimeFromDate(timelineDates_[static_cast<std::size_t>(hour->day)], false);
  return Calendar::current().dateByAddingHours(hour->hour, midnight);
}

// The hour aimed at depends on both arguments. Animated, it is the date's own hour; otherwise it
// is the current hour for today and 0 for another day. For tomorrow at 15:30 that means hour 15
// when animated and hour 0 when not.
void KLHorizontalEpgTimelineCollectionViewController::scrollToDate(Date date, bool animated) {
  const Calendar calendar = Calendar::current();
  const bool today = calendar.isDateInToday(date);
  const Date now = platform::base::Clock::currentDate();
  long hour = 0;
  if (animated) {
    hour = calendar.component(Calendar::Unit::hour, date);
  } else if (today) {
    hour = calendar.component(Calendar::Unit::hour, now);
  }
  // The geometry is given at least one day even before any have been added; the check below then
  // returns, as there are no hour items to scroll to.
  const long item = G::itemForHour({dayIndexOf(date), hour}, std::max(1L, days()), Pavkit::isRTL());
  if (item >= static_cast<long>(timelineHours_.size())) return;
  auto collectionView = this->collectionView();
  const auto indexPath = ui::IndexPath::indexPathForItem(item, 0);
  collectionView->scrollToItemAtIndexPath(indexPath, ui::CollectionViewScrollPositionCenteredHorizontally, animated);
  if (today) {
    // Only today's hour becomes the selection; for other days the timeline scrolls and the earlier
    // selection stays. No scroll position is asked for here, because the line above has already
    // centred the item.
    collectionView->selectItemAtIndexPath(indexPath, animated, ui::CollectionViewScrollPositionNone);
    selectedCellIndex_ = item;
  }
}

// Recomputing looks up today in the day list and falls back to day 0 when it is not there. The
// cached form returns the last result, which is 0 until the first recomputation. The position is
// stored as a long, so it is in whole points.
double KLHorizontalEpgTimelineCollectionViewController::getCurrentTimeOffsetPositionCached(bool cached) {
  if (!cached) {
    const Calendar calendar = Calendar::current();
    const Date now = platform::base::Clock::currentDate();
    long day = 0;
    for (std::size_t i = 0; i < timelineDates_.size(); ++i) {
      if (calendar.isDateInToday(timelineDates_[i])) {
        day = static_cast<long>(i);
        break;
      }
    }
    currentTimeOffsetPosition_ = G::timeOffsetPosition(
        day, calendar.component(Calendar::Unit::hour, now), calendar.component(Calendar::Unit::minute, now),
        std::max(1L, days()), G::minuteWidth(), G::channelColumnWidth(Pavkit::isPad()), Pavkit::isRTL());
  }
  return static_cast<double>(currentTimeOffsetPosition_);
}

// A change of the selected index does not clear the stored pair. After a new selection a caller
// has to pass false to get the new hour's range; with true, it is computed only if there is no
// pair yet.
std::pair<long, long> KLHorizontalEpgTimelineCollectionViewController::getSelectedTimeOffsetPositionsCached(bool cached) {
  if (cached && selectedTimeOffsetPositions_) return *selectedTimeOffsetPositions_;
  selectedTimeOffsetPositions_ = G::itemOffsetPositions(selectedCellIndex_, std::max(1L, days()), G::minuteWidth(),
                                                        G::channelColumnWidth(Pavkit::isPad()), Pavkit::isRTL());
  return *selectedTimeOffsetPositions_;
}

long KLHorizontalEpgTimelineCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(timelineHours_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLHorizontalEpgTimelineCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLHorizontalEpgTimelineCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLHorizontalEpgTimelineCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  const long item = indexPath.item();
  if (cell && item >= 0 && item < static_cast<long>(timelineHours_.size()))
    cell->setTime(timelineHours_[static_cast<std::size_t>(item)]);
  return cell;
}

// Widths come from the same minute scale as the offsets above, so an item's edges agree with the
// positions reported for the current time and the selected hour.
std::optional<ui::Size> KLHorizontalEpgTimelineCollectionViewController::sizeForItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& indexPath) {
  const bool tablet = Pavkit::isPad();
  const long width = G::widthForItem(indexPath.item(), std::max(1L, days()), G::minuteWidth(),
                                     G::channelColumnWidth(tablet), Pavkit::isRTL());
  return ui::Size{static_cast<double>(width), static_cast<double>(G::timelineHeight(tablet))};
}

// Handles a tap in two ways. An item the geometry calls unselectable is deselected and the former
// selection restored; another item becomes the selection and its time goes to the delegate.
void KLHorizontalEpgTimelineCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                               const ui::IndexPath& indexPath) {
  const long item = indexPath.item();
  if (!G::itemSelectable(item, std::max(1L, days()), Pavkit::isRTL())) {
    collectionView.deselectItemAtIndexPath(indexPath, false);
    std::weak_ptr<KLHorizontalEpgTimelineCollectionViewController> weak =
        std::static_pointer_cast<KLHorizontalEpgTimelineCollectionViewController>(shared_from_this());
    // The former item is selected again a moment later, outside this callback. The block reads the
    // index when it runs, so a valid pick made within the 0.1 s is the one restored, and the weak
    // pointer lets the controller go in the meantime.
    platform::dispatch::after(0.1, platform::dispatch::main(), [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->collectionView()->selectItemAtIndexPath(ui::IndexPath::indexPathForItem(self->selectedCellIndex_, 0), false,
                                                   ui::CollectionViewScrollPositionNone);
    });
    return;
  }
  // Stored before the delegate is told, so that a delegate asking for the selected offsets from
  // its callback gets the new hour.
  selectedCellIndex_ = item;
  const auto time = timeForItem(item);
  auto delegate = this->delegate();
  if (time && delegate) delegate->timelineCollectionViewDidSelectTime(*time, true);
}

void KLHorizontalEpgTimelineCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (auto delegate = this->delegate()) delegate->timelineCollectionViewDidScrollHorizontallyWithOffset(scrollView.contentOffset().x);
}

}  // namespace lumidor
