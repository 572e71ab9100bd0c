/*
 * Holds the horizontal guide together: an hour timeline on top, the programme grid below it, the
 * channel column beside the grid, and a time bubble and two vertical lines placed over the
 * timeline's positions. A channel list or date goes to the grid first; when the grid reports its
 * programmes loaded, the timeline and column are filled and the guide scrolls to a time. After
 * that the timeline's horizontal offset is the reference for the grid, bubble and lines, while
 * vertical offsets pass between grid and column. The part last dragged is remembered so that a
 * scroll made by code is not sent back as if the user had made it.
 */
#include "livetv/KLHorizontalEpgContainerViewController.h"

#include <algorithm>
#include <cmath>

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLTimeBubble.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/TableView.h"

namespace lumidor {

namespace ui = platform::ui;
using G = KLEpgGridGeometry;
using pavkit::Pavkit;
using platform::base::Date;
using platform::foundation::Calendar;

KLHorizontalEpgContainerViewController::KLHorizontalEpgContainerViewController(ui::Rect frame) : View(frame) {}

std::shared_ptr<KLHorizontalEpgContainerViewController> KLHorizontalEpgContainerViewController::initWithFrame(
    ui::Rect frame) {
  auto container = std::make_shared<KLHorizontalEpgContainerViewController>(frame);
  // Setup cannot run in the constructor: it hands out self() as delegate, and shared_from_this
  // works only once a shared_ptr owns the object.
  container->setup();
  return container;
}

KLHorizontalEpgContainerViewController::~KLHorizontalEpgContainerViewController() {
  if (timeBubbleTimer_) timeBubbleTimer_->invalidate();
}

std::shared_ptr<KLHorizontalEpgContainerViewController> KLHorizontalEpgContainerViewController::self() {
  return std::static_pointer_cast<KLHorizontalEpgContainerViewController>(shared_from_this());
}

// Makes each part only if it is missing, in an order that matters: the grid and column take their
// top from the timeline's frame, and the bubble and lines are inserted below views that must
// already be there.
void KLHorizontalEpgContainerViewController::setup() {
  const bool tablet = Pavkit::isPad(), rtl = Pavkit::isRTL();
  const double W = bounds().size.width, H = bounds().size.height;
  const double cw = static_cast<double>(G::channelColumnWidth(tablet));
  const double timelineHeight = static_cast<double>(G::timelineHeight(tablet));
  setClipsToBounds(true);
  auto me = self();
  if (!timelineCollectionViewController_) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    timelineCollectionViewController_ = std::make_shared<KLHorizontalEpgTimelineCollectionViewController>(layout);
    timelineCollectionViewController_->setDelegate(me);
    timelineCollectionViewController_->view()->setFrame({0, 0, W, timelineHeight});
    timelineCollectionViewController_->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    addSubview(timelineCollectionViewController_->view());
  }
  const double timelineViewHeight = timelineCollectionViewController_->view()->frame().size.height;
  if (!programsCollectionViewController_) {
    programsCollectionViewController_ = std::make_shared<KLHorizontalEpgProgramsCollectionViewController>(
        std::make_shared<KLHorizontalEpgProgramsCollectionViewLayout>());
    programsCollectionViewController_->setDelegate(me);
    // The grid and column swap sides right to left. With W 1000 and cw 100, the grid covers x 100
    // to 1000 and the column 0 to 100; right to left, the grid covers 0 to 900 and the column
    // starts at 900.
    programsCollectionViewController_->view()->setFrame(
        {rtl ? 0 : cw, timelineViewHeight, W - cw, H - timelineViewHeight});
    programsCollectionViewController_->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                                                   ui::AutoresizingFlexibleHeight);
    addSubview(programsCollectionViewController_->view());
  }
  if (!channelsTableViewController_) {
    channelsTableViewController_ = std::make_shared<KLHorizontalEpgChannelsTableViewController>();
    channelsTableViewController_->setDelegate(me);
    channelsTableViewController_->view()->setFrame({rtl ? W - cw : 0, timelineViewHeight, cw, H - timelineViewHeight});
    channelsTableViewController_->view()->setAutoresizingMask(
        ui::AutoresizingFlexibleHeight | (rtl ? ui::AutoresizingFlexibleLeftMargin : ui::AutoresizingFlexibleRightMargin));
    addSubview(channelsTableViewController_->view());
  }
  const double gridHeight = programsCollectionViewController_->view()->frame().size.height;
  if (!timeBubble_) {
    // The x of 300 is only a starting place: the bubble stays hidden until refreshTimeBubble shows
    // it and moves it to the current time.
    timeBubble_ = std::make_shared<KLTimeBubble>(
        ui::Rect{300, static_cast<double>(G::timeBubbleTop(tablet)), 35, gridHeight + 25});
    timeBubble_->setHidden(true);
    // The channel column covers the bubble where they meet.
    insertSubviewBelowSubview(timeBubble_, channelsTableViewController_->view());
  }
  // Room for "Now" past the day's last minute: at 23:59 it stands whole
  // with the grid scrolled to its end (right to left, to its start).
  const double room = std::ceil(timeBubble_->frame().size.width / 2);
  // A bubble 35 wide needs ceil(17.5) = 18 points. Timeline and grid get the same inset, so an
  // offset one can reach can be reached by the other.
  const ui::EdgeInsets endRoom = rtl ? ui::EdgeInsets{0, room, 0, 0} : ui::EdgeInsets{0, 0, 0, room};
  timelineCollectionViewController_->collectionView()->setContentInset(endRoom);
  programsCollectionViewController_->collectionView()->setContentInset(endRoom);
  const auto& theme = KLThemeManager::sharedInstance();
  // The loop goes over the addresses of the two members, so the views it makes are stored in the
  // container and not in copies.
  for (auto* guide : {&leftTimeGuideView_, &rightTimeGuideView_}) {
    if (*guide) continue;
    *guide = std::make_shared<ui::View>(ui::Rect{0, timelineHeight, 1, gridHeight});
    (*guide)->setBackgroundColor(theme.colorEpgTimeframeBorderLight());
    (*guide)->setHidden(true);
    (*guide)->setUserInteractionEnabled(false);
    // Behind the grid: over it they ran through the programmes' titles.
    insertSubviewBelowSubview(*guide, programsCollectionViewController_->view());
  }
}

bool KLHorizontalEpgContainerViewController::timerRunning() const {
  return timeBubbleTimer_ && timeBubbleTimer_->isValid();
}

// Starts a load in the grid only; the column and timeline keep their contents until
// didLoadProgramsData. The date must not be null, because it is dereferenced here.
void KLHorizontalEpgContainerViewController::setChannelsList(const Channels& channels, const Any& selectedChannelId,
                                                             const std::shared_ptr<const Date>& date) {
  channelId_ = selectedChannelId;
  channelList_ = channels;
  currentDate_ = date;
  programsCollectionViewController_->setChannelsList(channelList_, channelId_, *currentDate_);
}

void KLHorizontalEpgContainerViewController::setCategoryId(const Any& categoryId) {
  // Another category opens at its first channel, wherever the last one was
  // scrolled to; the same one, reloaded, stays where it is.
  if (!categoryId_.isNull() && !(categoryId == categoryId_)) {
    auto grid = programsCollectionViewController_->collectionView();
    grid->setContentOffset({grid->contentOffset().x, 0});
    // The column is moved here directly because the grid's scroll callback moves it only when the
    // grid was the last part dragged.
    channelsTableViewController_->tableView()->setContentOffset({0, 0});
  }
  categoryId_ = categoryId;
}

// Keeps the channels and the selected channel and loads them for another day. The timeline is
// reset at once and gets its date back in didLoadProgramsData. The date must not be null.
void KLHorizontalEpgContainerViewController::setDate(const std::shared_ptr<const Date>& date) {
  currentDate_ = date;
  timelineCollectionViewController_->resetTimeline();
  programsCollectionViewController_->setChannelsList(channelList_, channelId_, *currentDate_);
}

void KLHorizontalEpgContainerViewController::reloadData() { programsCollectionViewController_->reloadData(); }

void KLHorizontalEpgContainerViewController::initRefreshTimeBubbleTimer() {
  // Each load of today's guide comes through here, so the old timer is stopped first; otherwise
  // every reload would add one more repeating timer.
  if (timeBubbleTimer_) timeBubbleTimer_->invalidate();
  timeBubbleTimer_ = platform::components::WeakTargetTimer::scheduledTimerWithTimeInterval<
      KLHorizontalEpgContainerViewController>(
      5.0, self(), [](KLHorizontalEpgContainerViewController& container, auto&) { container.refreshTimeBubble(); },
      platform::base::Any(), true);
}

void KLHorizontalEpgContainerViewController::invalidateRefreshTimeBubbleTimer() {
  if (timeBubbleTimer_) timeBubbleTimer_->invalidate();
  timeBubbleTimer_.reset();
}

// Runs every 5 seconds while today is shown, and once directly after a load. It decides whether
// the bubble is shown, reloads the grid when the hour changes, and then moves the bubble.
void KLHorizontalEpgContainerViewController::refreshTimeBubble() {
  const Calendar calendar = Calendar::current();
  const Date now = platform::base::Clock::currentDate();
  // Past midnight the day shown is yesterday: the bubble would stand on its
  // timeline at today's time of day. It goes, and the timer with it.
  if (!currentDate_ || !calendar.isDateInToday(*currentDate_)) {
    invalidateRefreshTimeBubbleTimer();
    timeBubble_->setHidden(true);
    timeBubble_->lastRefreshDate = now;
    return;
  }
  timeBubble_->setHidden(false);
  // Compares hours only: a last refresh at 14:59:58 and one now at 15:00:03 give 14 < 15 and a
  // reload. The first refresh has no earlier date and reloads nothing. The step from 23 to 0 needs
  // no case, as the check above has already returned for the day that ended.
  if (timeBubble_->lastRefreshDate &&
      calendar.component(Calendar::Unit::hour, *timeBubble_->lastRefreshDate) < calendar.component(Calendar::Unit::hour, now))
    programsCollectionViewController_->reloadData();
  timeBubble_->lastRefreshDate = now;
  // During a drag the scroll callbacks already move the bubble, and an animation started here
  // would pull against them.
  if (!timelineCollectionViewController_->collectionView()->isDragging() &&
      !programsCollectionViewController_->collectionView()->isDragging())
    refreshTimeBubbleOffsetForced(true);
}

// Forced works the time's position out afresh; otherwise the cached one is used, which is enough
// while scrolling because only the offset changes.
void KLHorizontalEpgContainerViewController::refreshTimeBubbleOffsetForced(bool forced) {
  const double p = timelineCollectionViewController_->getCurrentTimeOffsetPositionCached(!forced);
  // Turns a position in the timeline's content into one in this view: content x 1500 with the
  // timeline scrolled to 1200 stands at 300.
  const double x = p - timelineCollectionViewController_->collectionView()->contentOffset().x;
  const ui::Point center = timeBubble_->center();
  // Small steps of the clock glide, longer ones jump. From 295 to 300 the bubble is animated; from
  // 250 to 300 it is set at once, so it does not sweep across the guide after a change of day or a
  // long scroll.
  if (forced && std::abs(x - center.x) <= 10) {
    auto bubble = timeBubble_;
    ui::View::animateWithDuration(0.3, [bubble, x] { bubble->setCenter({x, bubble->center().y}); });
  } else {
    timeBubble_->setCenter({x, center.y});
  }
}

// Places the two lines at the start and end of the selected time. Forced also shows them and
// renews the cached positions; the unforced calls made while scrolling leave hidden lines hidden.
void KLHorizontalEpgContainerViewController::repositionTimeGuideViewsForced(bool forced) {
  if (forced) {
    leftTimeGuideView_->setHidden(false);
    rightTimeGuideView_->setHidden(false);
  }
  const auto [start, end] = timelineCollectionViewController_->getSelectedTimeOffsetPositionsCached(!forced);
  const double offset = timelineCollectionViewController_->collectionView()->contentOffset().x;
  for (auto [guide, x] : {std::pair{leftTimeGuideView_, start}, std::pair{rightTimeGuideView_, end}}) {
    ui::Rect frame = guide->frame();
    frame.origin.x = static_cast<double>(x) - offset;
    guide->setFrame(frame);
  }
}

void KLHorizontalEpgContainerViewController::didFailToLoadProgramsData(const platform::base::ErrorPtr& error) {
  if (auto delegate = this->delegate()) delegate->didFailToLoadProgramsData(error);
}

// The second half of every load. The delegate is told even when no date is set; the timeline then
// needs its date before anything can scroll to a time in it.
void KLHorizontalEpgContainerViewController::didLoadProgramsData() {
  if (auto delegate = this->delegate()) delegate->didLoadProgramsData();
  if (!currentDate_) return;
  timelineCollectionViewController_->generateTimelineByAddingDates({*currentDate_});
  channelsTableViewController_->setChannelsList(channelList_);
  const Calendar calendar = Calendar::current();
  if (calendar.isDateInToday(*currentDate_)) {
    // The timer starts before the first refresh, because that refresh stops it again if the day
    // shown is no longer today.
    initRefreshTimeBubbleTimer();
    refreshTimeBubble();
    const Date now = platform::base::Clock::currentDate();
    // Rounds down to the full hour: at 14:37, 14 hours are added to the day's start, so the guide
    // opens at 14:00.
    const Date hour = calendar.dateByAddingHours(calendar.component(Calendar::Unit::hour, now),
                                                 Util::dateWithoutTimeFromDate(now, false));
    timelineCollectionViewDidSelectTime(hour, false);
  } else {
    invalidateRefreshTimeBubbleTimer();
    timeBubble_->setHidden(true);
    leftTimeGuideView_->setHidden(true);
    rightTimeGuideView_->setHidden(true);
    timelineCollectionViewDidSelectTime(*currentDate_, false);
  }
}

// Serves both a time chosen on the timeline and the opening position after a load. With animation
// the grid follows through the timeline's scroll callbacks; without it, the grid's offset is also
// copied a moment later.
void KLHorizontalEpgContainerViewController::timelineCollectionViewDidSelectTime(Date time, bool animated) {
  timelineCollectionViewController_->scrollToDate(time, animated);
  if (!animated) {
    // The block holds the container weakly, so a guide closed within the 0.1 seconds is not kept
    // alive. The offset is read when the block runs, not when it is queued, and the grid's
    // vertical place is kept.
    std::weak_ptr<KLHorizontalEpgContainerViewController> weak = self();
    platform::dispatch::after(0.1, platform::dispatch::main(), [weak] {
      auto me = weak.lock();
      if (!me) return;
      auto grid = me->programsCollectionViewController_->collectionView();
      grid->setContentOffset({me->timelineCollectionViewController_->collectionView()->contentOffset().x,
                              grid->contentOffset().y});
    });
  }
  repositionTimeGuideViewsForced(true);
  programsCollectionViewController_->setSelectedTime(time);
}

// Keeps the same minute in view when the minute width or the grid's width changes, as on rotation.
// The first pass only records the measurements, since there is no earlier layout to convert from,
// and passes with both unchanged stop early.
void KLHorizontalEpgContainerViewController::layoutSubviews() {
  View::layoutSubviews();
  const long m = G::minuteWidth();
  auto grid = programsCollectionViewController_->collectionView();
  auto timeline = timelineCollectionViewController_->collectionView();
  const double gridWidth = grid->bounds().size.width;
  const long oldM = laidOutMinuteWidth_;
  const double oldGridWidth = laidOutGridWidth_;
  laidOutMinuteWidth_ = m;
  laidOutGridWidth_ = gridWidth;
  if (oldM == 0 || (m == oldM && gridWidth == oldGridWidth)) return;
  // The bubble and the lines reach down the grid, whatever its height now.
  const double gridHeight = grid->frame().size.height;
  ui::Rect bubble = timeBubble_->frame();
  // The same 25 points beyond the grid's height as in setup; the two must agree or the bubble
  // changes length after a rotation.
  bubble.size.height = gridHeight + 25;
  timeBubble_->setFrame(bubble);
  for (const auto& guide : {leftTimeGuideView_, rightTimeGuideView_}) {
    ui::Rect frame = guide->frame();
    frame.size.height = gridHeight;
    guide->setFrame(frame);
  }
  if (m != oldM) {
    // Cells, hours and the positions worked out from them are all in
    // points of the old minute width.
    programsCollectionViewController_->remeasure();
    timeline->reloadData();
  }
  (void)timelineCollectionViewController_->getCurrentTimeOffsetPositionCached(false);
  (void)timelineCollectionViewController_->getSelectedTimeOffsetPositionsCached(false);
  // Grid content x is a whole number of minutes times m in both directions:
  // the minute in the middle of the grid is kept in the middle.
  const long days = std::max(1L, timelineCollectionViewController_->days());
  // With offset 1200, old width 600 and a minute going from 4 to 6 points, the middle 1500 (minute
  // 375) becomes 2250. In a new width of 900 the offset is then 2250 - 450 = 1800.
  const double middle = (grid->contentOffset().x + oldGridWidth / 2) * static_cast<double>(m) / static_cast<double>(oldM);
  const auto room = grid->contentInset();
  // The furthest offset, insets included: one day at 6 points a minute is 8640 wide, so with 18 of
  // room and a width of 900 it is 7758. The max keeps the upper bound from falling below the lower
  // one when the content is narrower than the grid, which std::clamp does not allow.
  const double widest = std::max(-room.left, static_cast<double>(1440 * days * m) + room.right - gridWidth);
  const double x = std::clamp(middle - gridWidth / 2, -room.left, widest);
  timeline->setContentOffset({x, timeline->contentOffset().y});
  grid->setContentOffset({x, grid->contentOffset().y});
  // Unforced, because the cached positions were renewed above for the new minute width; only the
  // new offset has to be subtracted.
  refreshTimeBubbleOffsetForced(false);
  repositionTimeGuideViewsForced(false);
}

// With nothing under the finger the last value stays, so the momentum after a drag still counts as
// that part's scrolling. If more than one reports dragging, the later check wins.
void KLHorizontalEpgContainerViewController::detectScrollingContentType() {
  if (timelineCollectionViewController_->collectionView()->isDragging()) currentScrollingContentType_ = kTimeline;
  if (programsCollectionViewController_->collectionView()->isDragging()) currentScrollingContentType_ = kPrograms;
  if (channelsTableViewController_->tableView()->isDragging()) currentScrollingContentType_ = kChannels;
}

// Unlike the other scroll callbacks, this one does not ask who was dragged: scrolling the timeline
// from code must carry the grid, bubble and lines along too.
void KLHorizontalEpgContainerViewController::timelineCollectionViewDidScrollHorizontallyWithOffset(double offset) {
  detectScrollingContentType();
  auto grid = programsCollectionViewController_->collectionView();
  grid->setContentOffset({offset, grid->contentOffset().y});
  refreshTimeBubbleOffsetForced(false);
  repositionTimeGuideViewsForced(false);
}

void KLHorizontalEpgContainerViewController::channelsTableViewDidScrollVerticallyWithOffset(double offset) {
  detectScrollingContentType();
  if (currentScrollingContentType_ != kChannels) return;
  auto grid = programsCollectionViewController_->collectionView();
  grid->setContentOffset({grid->contentOffset().x, offset});
}

// Only the user's own scrolling of the grid moves the column; offsets the grid was given by code
// stop at the check.
void KLHorizontalEpgContainerViewController::programsCollectionViewDidScrollVerticallyWithOffset(double offset) {
  detectScrollingContentType();
  if (currentScrollingContentType_ != kPrograms) return;
  channelsTableViewController_->tableView()->setContentOffset({0, offset});
  const double y = programsCollectionViewController_->collectionView()->contentOffset().y;
  // Pulled down past its top, the grid takes the timeline, bubble and lines with it. At y -30, d
  // is 30 and each moves 30 points below its resting place; at y 0 they are back. This is done
  // left to right only.
  if (y <= 0 && !Pavkit::isRTL()) {
    const bool tablet = Pavkit::isPad();
    const double d = std::abs(y);
    auto timeline = timelineCollectionViewController_->view();
    ui::Rect frame = timeline->frame();
    frame.origin.y = d;
    timeline->setFrame(frame);
    ui::Rect bubble = timeBubble_->frame();
    bubble.origin.y = d + static_cast<double>(G::timeBubbleTop(tablet));
    timeBubble_->setFrame(bubble);
    for (const auto& guide : {leftTimeGuideView_, rightTimeGuideView_}) {
      ui::Rect g = guide->frame();
      g.origin.y = d + static_cast<double>(G::timelineHeight(tablet));
      guide->setFrame(g);
    }
  }
}

void KLHorizontalEpgContainerViewController::programsCollectionViewDidScrollHorizontallyWithOffset(double offset) {
  detectScrollingContentType();
  if (currentScrollingContentType_ != kPrograms) return;
  // The bubble and lines are not touched here: moving the timeline brings its own scroll callback,
  // which places them.
  timelineCollectionViewController_->collectionView()->setContentOffset({offset, 0});
  const double x = programsCollectionViewController_->collectionView()->contentOffset().x;
  // The sideways counterpart of the vertical pull: at x -20 the channel column moves to 20 and
  // stays against the grid's first minute, and at 0 it is back at the edge.
  if (x <= 0 && !Pavkit::isRTL()) {
    auto column = channelsTableViewController_->view();
    ui::Rect frame = column->frame();
    frame.origin.x = std::abs(x);
    column->setFrame(frame);
  }
}

}  // namespace lumidor
