/*
 * Keeps the programmes of each channel day by day, joins the days into one list per row, and
 * measures that list into cell widths and origins which the layout reads back. A load runs from
 * loadRows to receivePrograms for the first part and to placeDay for both parts; placeDay stores,
 * merges, measures and only then reloads, because the reload reads the lists and the measurements.
 * loadGeneration_ ties each answer to the load that asked for it. currentDate_ and the days loaded
 * so far together fix the range that cells are measured against. The scroll callbacks hold a drag
 * to one axis and pass the offsets on to the delegate.
 */
#include "livetv/KLHorizontalEpgProgramsCollectionViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Clock.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewCell.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Screen.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Date;
using platform::base::ErrorPtr;

namespace {

std::string keyOf(const Any& id) { return id.stringValue(); }

// Stable, so programmes with the same start keep the order in which they were received.
void sortByStart(std::vector<std::shared_ptr<KLProgram>>& programs) {
  std::stable_sort(programs.begin(), programs.end(),
                   [](const auto& a, const auto& b) { return a->startDate() < b->startDate(); });
}

}  // namespace

KLHorizontalEpgProgramsCollectionViewController::KLHorizontalEpgProgramsCollectionViewController(
    std::shared_ptr<KLHorizontalEpgProgramsCollectionViewLayout> layout)
    : CollectionViewController(std::move(layout)) {}

// Takes back the registration that viewDidLoad made with this object as its owner.
KLHorizontalEpgProgramsCollectionViewController::~KLHorizontalEpgProgramsCollectionViewController() {
  KLEventManager::removeListener(this);
}

void KLHorizontalEpgProgramsCollectionViewController::viewDidLoad() {
  CollectionViewController::viewDidLoad();
  auto collectionView = this->collectionView();
  collectionView->setShowsHorizontalScrollIndicator(false);
  collectionView->setShowsVerticalScrollIndicator(true);
  collectionView->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  collectionView->setBounces(true);
  collectionView->setAlwaysBounceVertical(true);
  collectionView->setBackgroundColor(ui::Color::clearColor());
  collectionView->setDirectionalLockEnabled(true);
  collectionView->setDelaysContentTouches(false);
  collectionView->setAccessibilityIdentifier("content horizontal collection view");
  collectionView->registerClassForCellWithReuseIdentifier<KLHorizontalEpgProgramsCollectionViewCell>(
      KLHorizontalEpgProgramsCollectionViewCell::kReuseIdentifier);
  // Reminder marks follow the server. The event may come from any thread;
  // the grid redraws on the main queue.
  std::weak_ptr<KLHorizontalEpgProgramsCollectionViewController> weak =
      std::static_pointer_cast<KLHorizontalEpgProgramsCollectionViewController>(shared_from_this());
  // The handler and the queued block hold only a weak reference, so the registration does not keep
  // the controller alive, and a block that runs after it is gone does nothing. shared_from_this
  // needs the controller to be owned by a shared_ptr before its view loads.
  KLEventManager::listenForEvent(KLEventResourceChangedReminders, this, [weak](const auto&) {
    dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->reloadData();
    });
  });
}

void KLHorizontalEpgProgramsCollectionViewController::setChannelsList(const Channels& channels, const Any&,
                                                                      Date forDate) {
  currentDate_ = forDate;
  std::vector<KLEpgChannelEntry> rows;
  rows.reserve(channels.size());
  for (const auto& channel : channels) {
    // Null channels are left out, so a row's index can be lower than the channel's index in the
    // list passed in.
    if (channel) rows.push_back({channel->id(), channel, {}});
  }
  loadRows(std::move(rows), true, forDate);
}

// Adds a day to the same rows. currentDate_ stays as it was and the days already loaded are kept,
// so the range grows: with the 10th set and the 11th loaded here, it runs from the start of the
// 10th to the end of the 11th.
void KLHorizontalEpgProgramsCollectionViewController::loadProgramsDataForDate(Date date) {
  std::vector<KLEpgChannelEntry> rows;
  rows.reserve(channelsData_.size());
  for (const auto& entry : channelsData_) rows.push_back({entry.channelId, entry.channel, {}});
  loadRows(std::move(rows), false, date);
}

// Works from the present scroll offset and gives a half-open range. With rows 60 high, a view 600
// high, 100 rows and an offset of 1500, perScreen is 11 and top is 25, so the range is 14 to 47.
// With only 30 rows the offset is first brought down to 1200, top becomes 20, and the range is 9
// to 30.
std::pair<std::size_t, std::size_t> KLHorizontalEpgProgramsCollectionViewController::rowsAroundScreen(
    std::size_t rowCount) {
  auto collectionView = this->collectionView();
  const double rowHeight = static_cast<double>(KLEpgGridGeometry::rowHeight(Pavkit::isPad()));
  double height = collectionView->bounds().size.height;
  // Not laid out yet: the grid is at most the screen's height.
  if (height <= 0) height = ui::Screen::mainScreen().bounds().size.height;
  // The extra row covers the one partly in view when the offset is not on a row's edge.
  const auto perScreen = static_cast<std::size_t>(std::ceil(height / rowHeight)) + 1;
  // Fewer rows than before scroll the grid back to their end.
  const double lowest = std::max(0.0, rowHeight * static_cast<double>(rowCount) - height);
  const double y = std::clamp(collectionView->contentOffset().y, 0.0, lowest);
  const auto top = static_cast<std::size_t>(std::floor(y / rowHeight));
  const std::size_t from = top > perScreen ? top - perScreen : 0;
  return {std::min(from, rowCount), std::min(rowCount, top + 2 * perScreen)};
}

void KLHorizontalEpgProgramsCollectionViewController::loadRows(std::vector<KLEpgChannelEntry> rows, bool replacing,
                                                               Date date) {
  // Raised before the request goes out, so the answers still to come for earlier loads no longer
  // match and are dropped.
  const std::uint64_t generation = ++loadGeneration_;
  // Taken down by receivePrograms or failLoad. The answer of an outdated load reaches neither
  // hideLoader call, so the loader stays up for the newer load.
  Util::showLoaderBlocking(true, true);
  // The guide manager fetches and stores the day once, for all the parts
  // below (a second fetch beside it would ask a failing middleware twice).
  // The rows on screen and a screenful on each side are read first: a
  // thousand channels' day takes the store several hundred milliseconds to
  // read, and the first picture needs a few dozen of them. The others
  // follow once those are shown.
  const auto [from, to] = rowsAroundScreen(rows.size());
  ChannelsToRead first, later;
  // Shared by both passes, so the second can walk all rows and still take only channels the first
  // did not. For rows A, B, C, B, D with the range 1 to 3, the first part is B, C and the later
  // one A, D.
  std::unordered_set<std::string> named;
  for (std::size_t row = from; row < to; ++row) first.add(rows[row].channelId, named);
  for (std::size_t row = 0; row < rows.size(); ++row) later.add(rows[row].channelId, named);
  // The first part is passed on even when it has no channels, because its answer is what puts the
  // rows in place. The second is left out when empty, which makes lastPart 0 instead of 1.
  std::vector<std::vector<Any>> parts{std::move(first.ids)};
  if (!later.ids.empty()) parts.push_back(std::move(later.ids));
  const std::size_t lastPart = parts.size() - 1;
  std::weak_ptr<KLHorizontalEpgProgramsCollectionViewController> weak =
      std::static_pointer_cast<KLHorizontalEpgProgramsCollectionViewController>(shared_from_this());
  // The callback is mutable because the answer to part 0 moves the rows out of it. Part 0
  // therefore has to come once and before part 1, whose programmes go into the rows it installed.
  KLEpgManager::programsForChannelIdListInParts(
      parts, date,
      [weak, generation, date, rows = std::move(rows), replacing, firstKeys = std::move(first.keys),
       laterKeys = std::move(later.keys), lastPart](std::size_t part, Programs programs, ErrorPtr error) mutable {
        auto self = weak.lock();
        if (!self) return;
        // A day that could not be had is said, never shown as a day without
        // programmes; the screen offers to ask again (nothing asks by itself).
        if (error && programs.empty() && error->code() != 20016) {
          // An error that comes with programmes, or one with code 20016, does not get here and is
          // handled as an ordinary answer. Only the first part reports a failure to the delegate.
          // When the last part fails, the return below also skips placedGeneration_, so
          // allRowsLoaded stays false for this load.
          if (part == 0 && generation == self->loadGeneration_) self->failLoad(error);
          return;
        }
        if (part == 0) {
          self->receivePrograms(generation, date, std::move(rows), replacing, firstKeys, programs);
        } else if (generation == self->loadGeneration_) {
          self->placeDay(date, laterKeys, programs);
        }
        // Set after the part has been placed, so allRowsLoaded cannot turn true while rows are
        // still waiting for their programmes.
        if (part == lastPart && generation == self->loadGeneration_) self->placedGeneration_ = generation;
      });
}

void KLHorizontalEpgProgramsCollectionViewController::ChannelsToRead::add(const Any& channelId,
                                                                          std::unordered_set<std::string>& named) {
  std::string key = keyOf(channelId);
  // A channel that stands on several rows is asked for once; ids and keys stay parallel because
  // both are filled only past this check.
  if (!named.insert(key).second) return;
  ids.push_back(channelId);
  keys.push_back(std::move(key));
}

void KLHorizontalEpgProgramsCollectionViewController::receivePrograms(std::uint64_t generation, Date day,
                                                                      std::vector<KLEpgChannelEntry> rows,
                                                                      bool replacing,
                                                                      const std::vector<std::string>& keys,
                                                                      const Programs& received) {
  // A newer load (another day or list) is under way: this answer belongs to
  // rows that are gone, and must not widen the loaded range.
  if (generation != loadGeneration_) return;
  // Cleared here and not when the load starts, so the old rows keep their programmes and range
  // until the answer is in. A mere change of day skips this and keeps the days already stored.
  if (replacing) {
    channelsDataWithIndexedDates_.clear();
    loadedContentDates_.clear();
  }
  channelsData_ = std::move(rows);
  // Gives every channel an entry; days already stored for a channel are left untouched.
  for (const auto& entry : channelsData_) channelsDataWithIndexedDates_.try_emplace(keyOf(entry.channelId));
  placeDay(day, keys, received);
  // Told after the reload, so the delegate finds the new rows in place. This happens once per
  // load: the second part goes straight to placeDay and is not announced.
  if (auto delegate = this->delegate()) delegate->didLoadProgramsData();
  Util::hideLoader();
  // Shown as fetched, but not kept: the person is told (a full disk).
  if (KLEpgManager::dayNotStored(day))
    Util::showInfoStatus(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_EPG_DAY_NOT_STORED", std::nullopt));
}

// Rows, stored days and measurements are left alone, so the grid goes on showing what it had.
void KLHorizontalEpgProgramsCollectionViewController::failLoad(const ErrorPtr& error) {
  Util::hideLoader();
  if (auto delegate = this->delegate()) delegate->didFailToLoadProgramsData(error);
}

void KLHorizontalEpgProgramsCollectionViewController::placeDay(Date day, const std::vector<std::string>& keys,
                                                               const Programs& received) {
  Programs programs = received;
  // Sorting the whole day before grouping leaves each channel's list in start order, since the
  // grouping appends in sequence.
  sortByStart(programs);
  // One pass groups the day by channel: a thousand channels' day is tens of
  // thousands of programmes, too many to scan once per channel.
  std::unordered_map<std::string, Programs> byChannel;
  for (const auto& program : programs) {
    if (program) byChannel[keyOf(program->channelId())].push_back(program);
  }
  // The key is the exact date passed in, not its midnight. Loading a day again replaces its list
  // only if the same time of day is passed.
  const double dayKey = day.timeIntervalSince1970();
  for (const auto& key : keys) {
    auto found = byChannel.find(key);
    // A channel without programmes gets an empty list for the day. Moving the list out is possible
    // because each key occurs once in keys.
    channelsDataWithIndexedDates_[key][dayKey] = found == byChannel.end() ? Programs() : std::move(found->second);
    // This also makes the day part of the loaded range, even if no programme was received for it:
    // firstAvailableDate and lastAvailableDate read the keys of this map.
    loadedContentDates_[dayKey].push_back(key);
  }
  // mergeProgramList only appends, and it rebuilds from all stored days; without this, the
  // programmes placed by an earlier part or day would appear twice.
  for (auto& entry : channelsData_) entry.programList.clear();
  mergeProgramList();
  calculateContentCellsWidthsAndOrigin();
  collectionView()->reloadData();
}

void KLHorizontalEpgProgramsCollectionViewController::mergeProgramList() {
  std::unordered_map<std::string, std::size_t> rowOf;
  // If a channel id stands on two rows, the first row takes the programmes and the other stays
  // empty.
  for (std::size_t row = 0; row < channelsData_.size(); ++row) rowOf.try_emplace(keyOf(channelsData_[row].channelId), row);
  for (const auto& [key, days] : channelsDataWithIndexedDates_) {
    auto row = rowOf.find(key);
    if (row == rowOf.end()) continue;
    auto& entry = channelsData_[row->second];
    // The map keeps the days in ascending order. A programme across midnight
    // is listed on both its days: it is one cell.
    std::unordered_set<std::string> placed;
    // The lists were sorted by start in placeDay and are joined day by day. No further sort
    // follows, so the order within a row rests on both.
    for (const auto& [day, programs] : days) {
      for (const auto& program : programs) {
        if (placed.insert(keyOf(program->id())).second) entry.programList.push_back(program);
      }
    }
  }
}

// The earlier of the set date and the first loaded day, cut to midnight. With the 10th at 18:00
// set and the 9th and 11th loaded, this is the 9th at 0:00. Before a list is set, the clock's date
// is used.
Date KLHorizontalEpgProgramsCollectionViewController::firstAvailableDate() const {
  Date first = currentDate_.value_or(platform::base::Clock::currentDate());
  if (!loadedContentDates_.empty()) first = std::min(first, Date::fromTimeIntervalSince1970(loadedContentDates_.begin()->first));
  return Util::dateWithoutTimeFromDate(first, false);
}

// Keeps its time of day, unlike firstAvailableDate; endOfLoadedRange strips it before counting on.
Date KLHorizontalEpgProgramsCollectionViewController::lastAvailableDate() const {
  Date last = currentDate_.value_or(platform::base::Clock::currentDate());
  if (!loadedContentDates_.empty()) last = std::max(last, Date::fromTimeIntervalSince1970(loadedContentDates_.rbegin()->first));
  return last;
}

Date KLHorizontalEpgProgramsCollectionViewController::endOfLoadedRange() const {
  const auto calendar = platform::foundation::Calendar::current();
  // One calendar day past the last day's midnight: if the last day is the 11th, the range ends as
  // the 12th begins.
  return calendar.dateByAddingDays(1, Util::dateWithoutTimeFromDate(lastAvailableDate(), false));
}

// Rebuilds every row, not just those that changed, because origins count from the start of the
// range: loading an earlier day moves all cells. It has to run again whenever the lists, the range
// or the minute width change.
void KLHorizontalEpgProgramsCollectionViewController::calculateContentCellsWidthsAndOrigin() {
  const long m = KLEpgGridGeometry::minuteWidth();
  const Date first = firstAvailableDate();
  const Date end = endOfLoadedRange();
  const bool rtl = Pavkit::isRTL();
  contentSectionCellWidths_.clear();
  contentSectionCellOrigins_.clear();
  for (std::size_t s = 0; s < channelsData_.size(); ++s) {
    const auto& list = channelsData_[s].programList;
    const long section = static_cast<long>(s);
    if (list.empty()) {
      // An empty row still has one item, as numberOfItemsInSection reports, and that cell spans
      // the whole range.
      contentSectionCellWidths_[section][0] = KLEpgGridGeometry::wholeRangeWidth(first, end, m);
      contentSectionCellOrigins_[section][0] = 0;
      continue;
    }
    std::vector<KLEpgGridGeometry::Span> spans;
    spans.reserve(list.size());
    // One span per programme in list order, so index i in the result below is item i of the
    // section.
    for (const auto& program : list) spans.push_back({program->startDate(), program->endDate()});
    const auto row = KLEpgGridGeometry::computeRow(spans, first, end, m, rtl);
    for (std::size_t i = 0; i < list.size(); ++i) {
      contentSectionCellWidths_[section][static_cast<long>(i)] = row.widths[i];
      contentSectionCellOrigins_[section][static_cast<long>(i)] = row.origins[i];
    }
  }
}

// Looks up without inserting, so a path that was never measured gives 0 and leaves the map as it
// is.
long KLHorizontalEpgProgramsCollectionViewController::widthForCellAtIndexPath(const ui::IndexPath& indexPath) {
  auto section = contentSectionCellWidths_.find(indexPath.section());
  if (section == contentSectionCellWidths_.end()) return 0;
  auto item = section->second.find(indexPath.item());
  return item == section->second.end() ? 0 : item->second;
}

// Here 0 can mean an unmeasured path as well as a cell at the left edge.
long KLHorizontalEpgProgramsCollectionViewController::positionForCellAtIndexPath(const ui::IndexPath& indexPath) {
  auto section = contentSectionCellOrigins_.find(indexPath.section());
  if (section == contentSectionCellOrigins_.end()) return 0;
  auto item = section->second.find(indexPath.item());
  return item == section->second.end() ? 0 : item->second;
}

// Cells out of view need no reload, as cellForItemAtIndexPath hands them selectedTime_ when they
// come in.
void KLHorizontalEpgProgramsCollectionViewController::setSelectedTime(Date time) {
  selectedTime_ = time;
  auto collectionView = this->collectionView();
  const auto visible = collectionView->indexPathsForVisibleItems();
  if (!visible.empty()) collectionView->reloadItemsAtIndexPaths(visible);
}

void KLHorizontalEpgProgramsCollectionViewController::reloadData() { collectionView()->reloadData(); }

void KLHorizontalEpgProgramsCollectionViewController::remeasure() {
  calculateContentCellsWidthsAndOrigin();
  collectionView()->reloadData();
}

long KLHorizontalEpgProgramsCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
  return static_cast<long>(channelsData_.size());
}

long KLHorizontalEpgProgramsCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long section) {
  if (section < 0 || section >= static_cast<long>(channelsData_.size())) return 0;
  const auto& list = channelsData_[static_cast<std::size_t>(section)].programList;
  // Has to agree with calculateContentCellsWidthsAndOrigin, which measures item 0 of an empty row.
  return list.empty() ? 1 : static_cast<long>(list.size());
}

std::shared_ptr<ui::CollectionViewCell> KLHorizontalEpgProgramsCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLHorizontalEpgProgramsCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLHorizontalEpgProgramsCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  if (!cell) return cell;
  const long section = indexPath.section(), item = indexPath.item();
  const bool rowExists = section >= 0 && section < static_cast<long>(channelsData_.size());
  // Serves as the list of a row that does not exist, so the one check on the item below sends both
  // that case and an empty row to the branch without a programme.
  static const Programs kNoProgrammes;
  const auto& list = rowExists ? channelsData_[static_cast<std::size_t>(section)].programList : kNoProgrammes;
  if (item >= 0 && item < static_cast<long>(list.size())) {
    const auto& program = list[static_cast<std::size_t>(item)];
    cell->setProgram(program, selectedTime_, section == static_cast<long>(channelsData_.size()) - 1);
    // The bar is set from the cell's measured geometry, not from the programme's own times,
    // because the cell may show only part of the programme.
    if (program->isCurrent()) cell->progressView->setProgress(static_cast<float>(shownProgress(section, item)));
  } else {
    cell->setProgram(nullptr, std::nullopt, false);
  }
  // Set for each cell handed out, since a reused cell may still carry the value of its former
  // place.
  cell->setHiddenLeadingWidth(hiddenLeadingWidth(section, item));
  return cell;
}

// Left to right, a cell at 300 with width 200 has 50 hidden when the view starts at 350, all 200
// when it starts at 600, and 0 when it starts at 100.
double KLHorizontalEpgProgramsCollectionViewController::hiddenLeadingWidth(long section, long item) {
  const ui::IndexPath indexPath = ui::IndexPath::indexPathForItem(item, section);
  const double origin = static_cast<double>(positionForCellAtIndexPath(indexPath));
  const double width = static_cast<double>(widthForCellAtIndexPath(indexPath));
  auto collectionView = this->collectionView();
  const double left = collectionView->contentOffset().x;
  if (Pavkit::isRTL()) {
    const double right = left + collectionView->bounds().size.width;
    // Right to left, the leading side is the right one. A view from 0 to 400 hides 100 of a cell
    // that runs from 300 to 500.
    return std::clamp(origin + width - right, 0.0, width);
  }
  return std::clamp(left - origin, 0.0, width);
}

// Adjusts the cells already on screen without reloading them, as this runs while the grid scrolls.
void KLHorizontalEpgProgramsCollectionViewController::placeVisibleTitles() {
  auto collectionView = this->collectionView();
  for (const auto& indexPath : collectionView->indexPathsForVisibleItems()) {
    auto cell = std::dynamic_pointer_cast<KLHorizontalEpgProgramsCollectionViewCell>(
        collectionView->cellForItemAtIndexPath(indexPath));
    if (cell) cell->setHiddenLeadingWidth(hiddenLeadingWidth(indexPath.section(), indexPath.item()));
  }
}

// For a cell that starts at 600 with width 200, now at 650 gives 0.25. Right to left, in a range
// 1000 wide, the same cell has its origin at 200, and 1000 - 200 - 200 gives the start of 600
// again.
double KLHorizontalEpgProgramsCollectionViewController::shownProgress(long section, long item) {
  const ui::IndexPath indexPath = ui::IndexPath::indexPathForItem(item, section);
  const double width = static_cast<double>(widthForCellAtIndexPath(indexPath));
  // Covers cells that were never measured and keeps the division below from dividing by zero.
  if (width <= 0) return 0;
  const long m = KLEpgGridGeometry::minuteWidth();
  const Date first = firstAvailableDate(), end = endOfLoadedRange();
  const double origin = static_cast<double>(positionForCellAtIndexPath(indexPath));
  // The cell's start, counted from the range's start in both directions.
  const double start = Pavkit::isRTL()
                           ? static_cast<double>(KLEpgGridGeometry::wholeRangeWidth(first, end, m)) - origin - width
                           : origin;
  // The range's end is at least a day after its start, so the bounds are in the order std::clamp
  // requires.
  const Date now = std::clamp(platform::base::Clock::currentDate(), first, end);
  const double nowX = static_cast<double>(KLEpgGridGeometry::wholeRangeWidth(first, now, m));
  return std::clamp((nowX - start) / width, 0.0, 1.0);
}

void KLHorizontalEpgProgramsCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                               const ui::IndexPath& indexPath) {
  collectionView.deselectItemAtIndexPath(indexPath, true);
  const long section = indexPath.section(), item = indexPath.item();
  if (section < 0 || section >= static_cast<long>(channelsData_.size())) return;
  const auto& list = channelsData_[static_cast<std::size_t>(section)].programList;
  // The single cell of an empty row ends here, because its list has no item 0; tapping it posts
  // nothing.
  if (item < 0 || item >= static_cast<long>(list.size())) return;
  KLEventManager::postEvent(KLEventEpgCellViewProgramSelected,
                            platform::base::Dictionary{{"program", Any::object(list[static_cast<std::size_t>(item)])}});
}

// Compares content offsets, so a growing x gives kRight and a growing y kDown. From (100, 50) to
// (130, 40), dx is -30 and dy 10, which gives kRight. Equal distances count as vertical, and no
// movement at all gives kDown.
std::uint64_t KLHorizontalEpgProgramsCollectionViewController::getScrollDirectionForStartPoint(ui::Point start,
                                                                                               ui::Point end) {
  // The cast drops fractions, so a move of less than one point counts as none.
  const auto dx = static_cast<std::int32_t>(start.x - end.x);
  const auto dy = static_cast<std::int32_t>(start.y - end.y);
  if (std::abs(dx) > std::abs(dy)) return dx <= 0 ? kRight : kLeft;
  return dy <= 0 ? kDown : kUp;
}

void KLHorizontalEpgProgramsCollectionViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
  // The fixed point for the whole drag and its deceleration: direction and lock are both worked
  // out against it.
  previousScrollPoint_ = scrollView.contentOffset();
}

void KLHorizontalEpgProgramsCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Setting the locked offset scrolls again; that report is this one's.
  if (adjustingOffset_) return;
  // Once the offset is final (locked or not), the titles follow it.
  struct Titles {
    KLHorizontalEpgProgramsCollectionViewController& grid;
    // Runs on either return below, after the delegate has been told, so both paths place the
    // titles without a call of their own.
    ~Titles() { grid.placeVisibleTitles(); }
  } titles{*this};
  ui::Point offset = scrollView.contentOffset();
  auto delegate = this->delegate();
  if (!scrollView.isDragging() && !scrollView.isDecelerating()) {
    // Moved by the container (the timeline's hour, a pull past an edge):
    // the last drag's start says nothing about it, so nothing is locked.
    const ui::Point last = lastOffset_;
    // Stored before the delegate is called, so if it moves the grid in turn, the nested report
    // compares with this offset and not with an older one.
    lastOffset_ = offset;
    if (delegate && offset.x != last.x) delegate->programsCollectionViewDidScrollHorizontallyWithOffset(offset.x);
    if (delegate && offset.y != last.y) delegate->programsCollectionViewDidScrollVerticallyWithOffset(offset.y);
    return;
  }
  // Worked out afresh on each report from where the drag began. With a start at (100, 200) and an
  // offset of (130, 210), the drag is horizontal and the offset is put back to (130, 200).
  scrollDirection_ = getScrollDirectionForStartPoint(previousScrollPoint_, offset);
  const bool horizontal = scrollDirection_ == kLeft || scrollDirection_ == kRight;
  const ui::Point locked = horizontal ? ui::Point{offset.x, previousScrollPoint_.y} : ui::Point{previousScrollPoint_.x, offset.y};
  if (locked.x != offset.x || locked.y != offset.y) {
    adjustingOffset_ = true;
    scrollView.setContentOffset(locked);
    adjustingOffset_ = false;
    // Read back so that lastOffset_ and the delegate get the offset the scroll view really holds,
    // whatever it made of the one set.
    offset = scrollView.contentOffset();
  }
  lastOffset_ = offset;
  if (!delegate) return;
  if (horizontal) {
    delegate->programsCollectionViewDidScrollHorizontallyWithOffset(offset.x);
  } else {
    delegate->programsCollectionViewDidScrollVerticallyWithOffset(offset.y);
  }
}

}  // namespace lumidor
