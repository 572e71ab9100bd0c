/*
 * Drives an endlessly paging channel guide in which the pages at both ends are copies that share
 * their data with the real pages. setChannelsList builds the page array, places the selected
 * channel's page and ends in setDate, which starts the programme requests. Each answer comes back
 * through receive, which fills the shared page and either reloads the view or refills visible
 * cells. currentPage_ is moved by cell requests, by the scroll methods and by the end of a swipe,
 * so replacing_, pageWidth_ and onFirstReload_ mark the moments when a cell request must not move
 * it.
 */
#include "livetv/KLVerticalEpgChannelsCollectionViewController.h"

#include <algorithm>

#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "livetv/KLVerticalEpgChannelsCollectionViewCell.h"
#include "livetv/KLVerticalEpgGeometry.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Date;

KLVerticalEpgChannelsCollectionViewController::KLVerticalEpgChannelsCollectionViewController(
    std::shared_ptr<ui::CollectionViewLayout> layout)
    : CollectionViewController(std::move(layout)) {}

void KLVerticalEpgChannelsCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto collectionView = this->collectionView();
  collectionView->setBackgroundColor(ui::Color::clearColor());
  // Paging makes a swipe stop on multiples of the view's width, which is what
  // scrollViewDidEndDecelerating divides by to find the page.
  collectionView->setPagingEnabled(true);
  collectionView->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  collectionView->setShowsHorizontalScrollIndicator(false);
  collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::never);
  collectionView->setAccessibilityIdentifier("guide channel pages");
  collectionView->registerClassForCellWithReuseIdentifier<KLVerticalEpgChannelsCollectionViewCell>(
      KLVerticalEpgChannelsCollectionViewCell::kReuseIdentifier);
  // Until setChannelsList has placed its first page, a cell asked for must neither move
  // currentPage_ nor start a load.
  onFirstReload_ = true;
}

void KLVerticalEpgChannelsCollectionViewController::setChannelsList(const Channels& channels, const Any& selectedChannelId,
                                                                    const std::shared_ptr<const Date>& date) {
  // Answers still under way belong to the old list; raising the number makes receive leave their
  // programmes out. setDate raises it once more below.
  ++generation_;
  std::optional<long> selectedPosition;
  // Only a channel of the list is taken: without one the last stays.
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (!selectedChannelId.isNull() && channels[i] && channels[i]->id() == selectedChannelId) {
      selectedPosition = static_cast<long>(i);
      selectedChannelId_ = selectedChannelId;
    }
  }
  // With 7 channels and position 4 selected this gives 5 keys, of which 1 to 3 are real, and
  // current page 2.
  const auto pages = KLVerticalEpgGeometry::pagesForChannelCount(static_cast<long>(channels.size()), selectedPosition);
  // Real pages first; the wrap-around keys share their pages' arrays.
  const std::size_t keys = pages.keys.size();
  channelsData_.assign(keys, nullptr);
  // Two keys mean there is no channel: both get one empty page, so loadProgramsForPage finds a
  // page but sends no request.
  if (keys == 2) {
    channelsData_[0] = channelsData_[1] = std::make_shared<std::vector<KLEpgChannelEntry>>();
  } else {
    for (std::size_t k = 1; k + 1 < keys; ++k) {
      auto page = std::make_shared<std::vector<KLEpgChannelEntry>>();
      for (long position : pages.keys[k]) {
        const auto& channel = channels[static_cast<std::size_t>(position)];
        page->push_back({channel->id(), channel, {}});
      }
      channelsData_[k] = page;
    }
    // Must follow the loop, as it copies pointers to finished pages. With 5 keys, 0 shares page 3
    // and 4 shares page 1; with 3 keys all of them are one and the same page, so filling it once
    // serves every copy.
    channelsData_[0] = channelsData_[keys - 2];
    channelsData_[keys - 1] = channelsData_[1];
  }
  numberOfPages_ = pages.numberOfPages;
  currentPage_ = pages.currentPage;
  currentDate_ = std::make_shared<const Date>(platform::base::Clock::currentDate());
  auto collectionView = this->collectionView();
  // The cells the rebuild lays out where the old list stood are no page
  // change: the page of the selected channel stays current.
  replacing_ = true;
  // Layout is forced while replacing_ is set, so the cells it asks for do not move currentPage_;
  // only then is the offset put on the chosen page.
  collectionView->reloadData();
  collectionView->layoutIfNeeded();
  scrollToPage(currentPage_, false);
  replacing_ = false;
  collectionView->flashScrollIndicators();
  // From here on a cell asked for outside a replacement or resize counts as a page change.
  onFirstReload_ = false;
  setDate(date);
}

// Also the last step of setChannelsList. The new generation makes answers for the previous day
// stale, and a null date sends nothing because loadProgramsForPage returns on it.
void KLVerticalEpgChannelsCollectionViewController::setDate(const std::shared_ptr<const Date>& date) {
  ++generation_;
  currentDate_ = date;
  // Fewer than four keys means at most one real page, whose copies share its data, so a single
  // load covers them all.
  if (numberOfPages_ < 4) {
    loadProgramsForPage(1, true);
  } else {
    // Only the page shown reloads the view and reports to the delegate; its neighbours are loaded
    // quietly ahead of a swipe.
    loadProgramsForPage(currentPage_, true);
    loadProgramsForPage(currentPage_ - 1, false);
    loadProgramsForPage(currentPage_ + 1, false);
  }
}

// With reload set, the outcome redraws the collection view and reaches the delegate; without it
// the page is only filled. Indexes outside the array are ignored, so callers may pass currentPage_
// plus or minus one unchecked.
void KLVerticalEpgChannelsCollectionViewController::loadProgramsForPage(long pageIndex, bool reload) {
  if (pageIndex < 0 || pageIndex >= static_cast<long>(channelsData_.size()) || !currentDate_) return;
  // The request holds its own reference to the page, so the answer has a valid target even if
  // setChannelsList has replaced the array meanwhile.
  const Page page = channelsData_[static_cast<std::size_t>(pageIndex)];
  if (!page || page->empty()) {
    // Nothing to ask for; the screen still learns the load is over.
    if (reload) {
      collectionView()->reloadData();
      if (auto delegate = this->delegate()) delegate->didLoadProgramsData();
    }
    return;
  }
  Util::showLoader();
  std::vector<Any> channelIds;
  for (const auto& entry : *page) channelIds.push_back(entry.channelId);
  ++requestsSent_;
  const std::uint64_t generation = generation_;
  // A weak reference lets the controller go away while a request is under way; the callback then
  // does nothing.
  std::weak_ptr<KLVerticalEpgChannelsCollectionViewController> weak =
      std::static_pointer_cast<KLVerticalEpgChannelsCollectionViewController>(shared_from_this());
  // The page's ids go out as a single part, so the part index handed to the callback is ignored.
  KLEpgManager::programsForChannelIdListInParts(
      {channelIds}, *currentDate_,
      [weak, generation, page, reload](std::size_t, KLEpgManager::Programs programs, platform::base::ErrorPtr error) {
        if (auto self = weak.lock()) self->receive(generation, page, reload, programs, error);
      });
}

// Stale answers are still counted and still take the loader down, but change no page. An error
// that comes with some programmes is treated as an answer, and so is an empty one with code 20016,
// which leaves the columns empty and reports the load as done.
void KLVerticalEpgChannelsCollectionViewController::receive(std::uint64_t generation, const Page& page, bool reload,
                                                            const std::vector<std::shared_ptr<KLProgram>>& received,
                                                            const platform::base::ErrorPtr& error) {
  ++answersReceived_;
  // A day that could not be had is said, never shown as a day without
  // programmes; the screen offers to ask again (nothing asks by itself).
  if (generation == generation_ && error && received.empty() && error->code() != 20016) {
    Util::hideLoader();
    if (reload)
      if (auto delegate = this->delegate()) delegate->didFailToLoadProgramsData(error);
    return;
  }
  // An answer for an earlier day or channel list must not overwrite the
  // day now shown.
  if (generation == generation_) {
    // The answer mixes the programmes of up to three channels. Sorting a copy once by start gives
    // each channel's list in time order, and the stable sort keeps programmes with equal starts in
    // the order received.
    auto programs = received;
    std::stable_sort(programs.begin(), programs.end(),
                     [](const auto& a, const auto& b) { return a->startDate() < b->startDate(); });
    for (auto& entry : *page) {
      // Clearing first means that loading the same page again replaces its programmes instead of
      // doubling them.
      entry.programList.clear();
      for (const auto& program : programs)
        if (program && program->channelId() == entry.channelId) entry.programList.push_back(program);
    }
    if (reload) {
      collectionView()->reloadData();
      if (auto delegate = this->delegate()) delegate->didLoadProgramsData();
    } else {
      // A neighbour already on screen (the wrap-around copy) shows it too.
      // Its cell is refilled in place: asking the collection view for the
      // cell again would count as a page change and preload once more,
      // for ever when every page is the same one.
      const Date day = currentDate_ ? *currentDate_ : platform::base::Clock::currentDate();
      for (const auto& indexPath : collectionView()->indexPathsForVisibleItems())
        if (channelsData_[static_cast<std::size_t>(indexPath.item())] == page)
          if (auto cell = std::dynamic_pointer_cast<KLVerticalEpgChannelsCollectionViewCell>(
                  collectionView()->cellForItemAtIndexPath(indexPath)))
            cell->setData(*page, selectedChannelId_, day);
    }
  }
  Util::hideLoader();
  // Shown as fetched, but not kept: the person is told (a full disk). Said
  // again by each answer of the day, as each takes the loader down.
  if (generation == generation_ && currentDate_ && KLEpgManager::dayNotStored(*currentDate_))
    Util::showInfoStatus(
        KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_EPG_DAY_NOT_STORED", std::nullopt));
}

// Expects currentPage_ to be the new page already: after moving from 2 to 3, forward loads 4. At
// the ends the index falls outside the array and nothing is sent.
void KLVerticalEpgChannelsCollectionViewController::loadDataForNextPage(bool forward) {
  if (currentPage_ >= 0) loadProgramsForPage(forward ? currentPage_ + 1 : currentPage_ - 1, false);
}

void KLVerticalEpgChannelsCollectionViewController::reloadData() { collectionView()->reloadData(); }

long KLVerticalEpgChannelsCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  return numberOfPages_;
}

std::optional<ui::Size> KLVerticalEpgChannelsCollectionViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                             ui::CollectionViewLayout&,
                                                                                             const ui::IndexPath&) {
  // One item fills the whole view, which keeps the page offsets at plain multiples of its width.
  return collectionView.bounds().size;
}

// Besides filling the cell, this treats the request as a page change and preloads in the direction
// of travel.
std::shared_ptr<ui::CollectionViewCell> KLVerticalEpgChannelsCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLVerticalEpgChannelsCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLVerticalEpgChannelsCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  const long item = indexPath.item();
  const Date day = currentDate_ ? *currentDate_ : platform::base::Clock::currentDate();
  if (cell) {
    cell->setFrame({collectionView.bounds().size.width * static_cast<double>(item), 0, collectionView.bounds().size.width,
                    collectionView.bounds().size.height});
    if (item >= 0 && item < static_cast<long>(channelsData_.size()) && channelsData_[static_cast<std::size_t>(item)])
      cell->setData(*channelsData_[static_cast<std::size_t>(item)], selectedChannelId_, day);
    else
      cell->setData({}, Any(), day);
  }
  // A width other than the one last placed at means a resize is not yet handled; cells asked for
  // then come from a misplaced offset.
  const bool resizing = pageWidth_ > 0 && collectionView.bounds().size.width != pageWidth_;
  if (!onFirstReload_ && !resizing && !replacing_) {
    const long old = currentPage_;
    currentPage_ = item;
    // From page 2, asking for item 3 loads page 4. When a reload asks for the current item again,
    // item > old is false and the page before it is loaded.
    loadDataForNextPage(item > old);
  }
  return cell;
}

// Page 3 at a width of 320 lands at offset 960. The width is recorded before the offset moves, so
// cells asked for by this scroll are not taken for a resize.
void KLVerticalEpgChannelsCollectionViewController::scrollToPage(long page, bool animated) {
  pageWidth_ = collectionView()->bounds().size.width;
  collectionView()->setContentOffset({pageWidth_ * static_cast<double>(page), 0}, animated);
}

void KLVerticalEpgChannelsCollectionViewController::viewDidLayoutSubviews() {
  CollectionViewController::viewDidLayoutSubviews();
  auto collectionView = this->collectionView();
  const double width = collectionView->bounds().size.width;
  // Nothing to restore before the first placement, without a width, or when the width has not
  // changed.
  if (pageWidth_ <= 0 || width <= 0 || width == pageWidth_) return;
  // The offset kept its points, which at the new width fall between two
  // other pages: the page shown stays the current one.
  replacing_ = true;
  collectionView->layoutIfNeeded();
  scrollToPage(std::clamp(currentPage_, 0L, std::max(0L, numberOfPages_ - 1)), false);
  replacing_ = false;
}

// From page 3 of 5 keys it scrolls to key 4, the copy of page 1, and 0.3 seconds later jumps to
// the real page 1 without animation. Both show the same data, so the jump keeps the content.
void KLVerticalEpgChannelsCollectionViewController::scrollToNextPage() {
  const long next = currentPage_ + 1;
  if (next < 0 || next >= static_cast<long>(channelsData_.size())) return;
  currentPage_ = next;
  scrollToPage(next, true);
  if (next < numberOfPages_ - 1) {
    loadDataForNextPage(true);
    return;
  }
  std::weak_ptr<KLVerticalEpgChannelsCollectionViewController> weak =
      std::static_pointer_cast<KLVerticalEpgChannelsCollectionViewController>(shared_from_this());
  platform::dispatch::after(0.3, platform::dispatch::main(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->currentPage_ = 1;
    self->scrollToPage(1, false);
  });
}

void KLVerticalEpgChannelsCollectionViewController::scrollToPreviousPage() {
  const long previous = currentPage_ - 1;
  if (previous < 0 || previous >= static_cast<long>(channelsData_.size())) return;
  // Read before currentPage_ changes: going from 1 to 0 lands on the copy of the last page, going
  // from 2 to 1 on a real page.
  const bool wraps = currentPage_ < 2;
  currentPage_ = previous;
  scrollToPage(previous, true);
  if (!wraps) {
    loadDataForNextPage(false);
    return;
  }
  std::weak_ptr<KLVerticalEpgChannelsCollectionViewController> weak =
      std::static_pointer_cast<KLVerticalEpgChannelsCollectionViewController>(shared_from_this());
  platform::dispatch::after(0.3, platform::dispatch::main(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    // numberOfPages_ is read when the timer fires; with 5 keys the last real page is 3.
    self->currentPage_ = self->numberOfPages_ - 2;
    self->scrollToPage(self->currentPage_, false);
  });
}

// Corrects currentPage_ once a swipe has settled, since cells asked for on the way may have moved
// it. At width 320 an offset of 1290 rounds to page 4, which with 5 keys wraps to 1.
void KLVerticalEpgChannelsCollectionViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  const double width = collectionView()->frame().size.width;
  if (width <= 0) return;
  // The last key's offset is the same in both directions: the pages are
  // laid left to right either way, so both wrap-around ends are reached.
  const long page = static_cast<long>(std::lround(scrollView.contentOffset().x / width));
  if (const auto target = KLVerticalEpgGeometry::wrapTarget(page, static_cast<long>(channelsData_.size()))) {
    currentPage_ = *target;
    scrollToPage(*target, false);
  } else {
    currentPage_ = page;
  }
}

void KLVerticalEpgChannelsCollectionViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  KLEventManager::postEvent(KLEventEpgViewDidBeginScrolling);
}

}  // namespace lumidor
