// The guide screen against the simulated middleware, driven as a user does:
// both perspectives, the day selector, taps and long presses on programmes
// and channels, paging, the perspective switch, and the pictures of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../shell/HomeScreenTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "livetv/KLEpgTimelineView.h"
#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLEpgViewController.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewCell.h"
#include "livetv/KLTimeBubble.h"
#include "livetv/KLVerticalEpgChannelsCollectionViewCell.h"
#include "livetv/KLVerticalEpgGeometry.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewCell.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewController.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace lumidor {
namespace guide_screen_test {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Date;
using platform::base::Dictionary;
using platform::foundation::Calendar;
using shelltest::RoutedScreenDouble;

class GuideScreen : public testing::HomeScreenTest {
 protected:
  std::shared_ptr<KLEpgViewController> open(int orientation) {
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"epg-orientation", Any(orientation)}}, false);
    return openScreen<KLEpgViewController>();
  }
  static std::string horizontalState(const KLEpgViewController& screen) {
    auto guide = screen.horizontalEpgContainerViewController();
    if (!guide) return "no horizontal guide";
    auto grid = guide->programsCollectionViewController();
    std::size_t programs = 0;
    for (const auto& row : grid->channelsData()) programs += row.programList.size();
    return "rows " + std::to_string(grid->channelsData().size()) + ", programmes " + std::to_string(programs) +
           ", loads " + std::to_string(grid->loadGeneration()) + ", hours " +
           std::to_string(guide->timelineCollectionViewController()->timelineHours().size()) + ", day " +
           (grid->currentDate() ? std::to_string(grid->currentDate()->timeIntervalSince1970()) : "none") + " available " +
           (grid->currentDate() && KLEpgManager::p_isEpgDateAvailable(*grid->currentDate()) ? "yes" : "no") + " now " +
           std::to_string(platform::base::Clock::currentDate().timeIntervalSince1970());
  }
  static bool horizontalLoaded(const KLEpgViewController& screen) {
    auto guide = screen.horizontalEpgContainerViewController();
    if (!guide || guide->timelineCollectionViewController()->timelineHours().empty()) return false;
    const auto& rows = guide->programsCollectionViewController()->channelsData();
    return std::any_of(rows.begin(), rows.end(), [](const auto& row) { return !row.programList.empty(); });
  }
  static bool verticalLoaded(const KLEpgViewController& screen) {
    auto guide = screen.verticalEpgCollectionViewController();
    if (!guide || guide->channelsData().size() < 3) return false;
    const auto& page = guide->channelsData()[static_cast<std::size_t>(guide->currentPage())];
    return page && !page->empty() && !page->front().programList.empty();
  }
  // The grid's cells on screen that show a programme matching `which`.
  std::shared_ptr<KLHorizontalEpgProgramsCollectionViewCell> gridCell(
      const KLEpgViewController& screen, const std::function<bool(const KLProgram&)>& which,
      std::shared_ptr<KLProgram>* found = nullptr) {
    auto grid = screen.horizontalEpgContainerViewController()->programsCollectionViewController();
    auto collection = grid->collectionView();
    for (const auto& indexPath : collection->indexPathsForVisibleItems()) {
      const auto& list = grid->channelsData()[static_cast<std::size_t>(indexPath.section())].programList;
      if (indexPath.item() >= static_cast<long>(list.size())) continue;
      const auto& program = list[static_cast<std::size_t>(indexPath.item())];
      auto cell = std::dynamic_pointer_cast<KLHorizontalEpgProgramsCollectionViewCell>(
          collection->cellForItemAtIndexPath(indexPath));
      if (cell && which(*program) && driver().visibleRectInWindow(*cell)) {
        if (found) *found = program;
        return cell;
      }
    }
    return nullptr;
  }
  std::shared_ptr<RoutedScreenDouble> presented(const std::string& nib) {
    for (auto it = container->presented.rbegin(); it != container->presented.rend(); ++it)
      if (auto routed = std::dynamic_pointer_cast<RoutedScreenDouble>(*it); routed && routed->nib == nib) return routed;
    return nullptr;
  }
};

TEST(GuidePerspective, TheThemeChoosesThePerspectiveAndTheSwitch) {
  struct Case {
    std::int64_t orientation;
    std::uint64_t perspective;
    bool switchHidden;
  };
  const Case cases[] = {{1, KLEpgViewController::kHorizontal, true},
                        {2, KLEpgViewController::kVertical, true},
                        {3, KLEpgViewController::kHorizontal, false},
                        {4, KLEpgViewController::kVertical, false},
                        {0, KLEpgViewController::kVertical, false},
                        {9, KLEpgViewController::kVertical, false}};
  for (const auto& c : cases) {
    const auto [perspective, hidden] = KLEpgViewController::perspectiveForOrientation(c.orientation);
    EXPECT_EQ(perspective, c.perspective) << c.orientation;
    EXPECT_EQ(hidden, c.switchHidden) << c.orientation;
  }
  EXPECT_EQ(KLEpgViewController::listWidthForWidestName(200), 250);
  EXPECT_EQ(KLEpgViewController::listWidthForWidestName(100), 150);
  EXPECT_EQ(KLEpgViewController::listWidthForWidestName(0), 0);
}

TEST(GuideGridScrolling, ADragIsLockedToTheDirectionItMostlyTakes) {
  using C = KLHorizontalEpgProgramsCollectionViewController;
  struct Case {
    ui::Point from, to;
    std::uint64_t direction;
  };
  const Case cases[] = {{{100, 100}, {40, 110}, C::kLeft},  {{100, 100}, {160, 90}, C::kRight},
                        {{100, 100}, {110, 40}, C::kUp},    {{100, 100}, {95, 160}, C::kDown},
                        {{100, 100}, {100, 100}, C::kDown}, {{100, 100}, {150, 150}, C::kDown}};
  for (const auto& c : cases)
    EXPECT_EQ(C::getScrollDirectionForStartPoint(c.from, c.to), c.direction) << c.to.x << "," << c.to.y;
}

TEST_F(GuideScreen, TheHorizontalGuideLinesTheGridUpWithTheTimelineAndStandsNowOnIt) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
  EXPECT_EQ(screen->screenName(), "Epg");
  auto guide = screen->horizontalEpgContainerViewController();
  auto grid = guide->programsCollectionViewController();
  auto timeline = guide->timelineCollectionViewController();
  EXPECT_FALSE(screen->perspectiveSwitchButton()->isHidden());
  EXPECT_TRUE(screen->leftButton()->isHidden()) << "no paging arrows in the horizontal guide";
  const long m = KLEpgGridGeometry::minuteWidth(), cw = 150;
  EXPECT_EQ(m, 5);
  EXPECT_EQ(timeline->timelineHours().size(), 25u) << "a blank and 24 hours";
  // Every cell of a row starts where its programme starts on the timeline.
  const Date first = grid->firstAvailableDate();
  const auto collection = grid->collectionView();
  for (long section = 0; section < std::min<long>(3, collection->numberOfSections()); ++section) {
    const auto& list = grid->channelsData()[static_cast<std::size_t>(section)].programList;
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto attributes = collection->layoutAttributesForItemAtIndexPath(ui::IndexPath::indexPathForItem(static_cast<long>(i), section));
      ASSERT_TRUE(attributes);
      const Date start = std::max(list[i]->startDate(), first);
      if (i > 0 && list[i]->startDate() < list[i - 1]->endDate()) continue;  // overlaps follow their predecessor
      const long minutes = static_cast<long>(std::floor(start.timeIntervalSinceDate(first) / 60));
      EXPECT_EQ(attributes->frame().origin.x, static_cast<double>(m * minutes)) << "row " << section << " item " << i;
      EXPECT_EQ(attributes->frame().origin.y, static_cast<double>(section * 100));
    }
  }
  // Today: the current hour is selected, the bubble stands at now and the
  // 5 s timer moves it.
  const Calendar calendar = Calendar::current();
  const Date now = platform::base::Clock::currentDate();
  EXPECT_EQ(timeline->selectedCellIndex(), calendar.component(Calendar::Unit::hour, now) + 1);
  EXPECT_TRUE(guide->timerRunning());
  ASSERT_TRUE(waitFor([&] { return !guide->timeBubble()->isHidden(); }));
  advance(0.2);
  const double nowX = timeline->getCurrentTimeOffsetPositionCached(false) - timeline->collectionView()->contentOffset().x;
  EXPECT_NEAR(guide->timeBubble()->center().x, nowX, 0.5);
  EXPECT_FALSE(guide->leftTimeGuideView()->isHidden());
  const auto selected = timeline->getSelectedTimeOffsetPositionsCached(true);
  EXPECT_EQ(selected.second - selected.first, 60 * m - 1);
  EXPECT_EQ(guide->leftTimeGuideView()->frame().origin.x,
            static_cast<double>(selected.first) - timeline->collectionView()->contentOffset().x);
  // The grid and the timeline scroll together.
  EXPECT_EQ(collection->contentOffset().x, timeline->collectionView()->contentOffset().x);
  EXPECT_EQ(guide->channelsTableViewController()->tableView()->numberOfRowsInSection(0),
            static_cast<long>(grid->channelsData().size()));
  (void)cw;
}

// The middleware's guide has channels that go off air between programmes
// and days whose last programme runs past midnight: a gap stays empty on
// the grid, and a programme running past the loaded day is cut at its end.
TEST_F(GuideScreen, TheGridLeavesGapsEmptyAndCutsAProgrammeRunningPastMidnight) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
  auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController();
  auto collection = grid->collectionView();
  const double m = static_cast<double>(KLEpgGridGeometry::minuteWidth());
  const Date first = grid->firstAvailableDate();
  const Date end = grid->endOfLoadedRange();
  const double rangeEnd = m * std::floor(end.timeIntervalSinceDate(first) / 60);
  auto x = [&](const Date& date) { return m * std::floor(date.timeIntervalSinceDate(first) / 60); };
  int gaps = 0, pastMidnight = 0;
  for (std::size_t section = 0; section < grid->channelsData().size(); ++section) {
    const auto& list = grid->channelsData()[section].programList;
    auto frameOf = [&](std::size_t item) {
      auto attributes = collection->layoutAttributesForItemAtIndexPath(
          ui::IndexPath::indexPathForItem(static_cast<long>(item), static_cast<long>(section)));
      return attributes ? attributes->frame() : ui::Rect();
    };
    for (std::size_t i = 1; i < list.size(); ++i) {
      if (list[i]->startDate() <= list[i - 1]->endDate()) continue;
      ++gaps;
      const ui::Rect before = frameOf(i - 1), after = frameOf(i);
      EXPECT_EQ(after.origin.x, x(list[i]->startDate())) << "row " << section << " item " << i;
      EXPECT_LE(before.maxX(), x(list[i - 1]->endDate())) << "row " << section << " item " << i - 1;
      EXPECT_LT(before.maxX(), after.origin.x) << "nothing drawn in the gap, row " << section;
    }
    if (!list.empty() && list.back()->endDate() > end) {
      ++pastMidnight;
      const ui::Rect last = frameOf(list.size() - 1);
      EXPECT_EQ(last.origin.x, x(list.back()->startDate())) << "row " << section;
      EXPECT_LE(last.maxX(), rangeEnd) << "cut at the end of the day, row " << section;
      EXPECT_GE(last.maxX(), rangeEnd - 1) << "row " << section;
    }
  }
  EXPECT_GT(gaps, 0) << "the guide shows no channel off air";
  EXPECT_GT(pastMidnight, 0) << "the guide shows no programme running past midnight";
  EXPECT_LE(collection->contentSize().width, rangeEnd + 1);
}

TEST_F(GuideScreen, TappingTheProgrammeOnAirPlaysItsChannel) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
  advance(0.2);
  std::shared_ptr<KLProgram> program;
  auto cell = gridCell(*screen, [](const KLProgram& p) { return p.isCurrent(); }, &program);
  ASSERT_TRUE(cell) << explain("no programme on air on screen");
  EXPECT_FALSE(cell->progressView->isHidden()) << "on air: its progress shows";
  ASSERT_TRUE(driver().tap(cell));
  ASSERT_TRUE(waitFor([&] { return presented("KLLivePlayerViewController") != nullptr; })) << explain("no player");
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId(), program->channelId());
  EXPECT_EQ(presented("KLContentOptionsProgramViewController"), nullptr);
}

TEST_F(GuideScreen, AnEndedProgrammeAndALongPressOpenTheProgrammesOptions) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
  advance(0.2);
  const Any channelBefore = KLChannelManager::sharedInstance().currentChannelId();
  // Scroll back to the morning, where programmes have ended.
  auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController()->collectionView();
  grid->setContentOffset({0, 0});
  driver().settle();
  std::shared_ptr<KLProgram> ended;
  auto cell = gridCell(*screen, [](const KLProgram& p) { return p.isPast(); }, &ended);
  if (cell) {
    ASSERT_TRUE(driver().tap(cell));
    ASSERT_TRUE(waitFor([&] { return presented("KLContentOptionsProgramViewController") != nullptr; }));
    auto options = presented("KLContentOptionsProgramViewController");
    EXPECT_NE(std::find(options->calls.begin(), options->calls.end(),
                        "setContentId " + ended->id().stringValue() + " nil 1"),
              options->calls.end());
    EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId(), channelBefore) << "the channel stays";
  }
  container->presented.clear();
  // A long press on the programme on air opens its options, not the player.
  const double nowX = screen->horizontalEpgContainerViewController()->timelineCollectionViewController()->getCurrentTimeOffsetPositionCached(false);
  grid->setContentOffset({std::max(0.0, nowX - 400), 0});
  driver().settle();
  std::shared_ptr<KLProgram> onAir;
  auto current = gridCell(*screen, [](const KLProgram& p) { return p.isCurrent(); }, &onAir);
  ASSERT_TRUE(current) << explain("no programme on air on screen");
  ASSERT_TRUE(driver().longPress(current));
  ASSERT_TRUE(waitFor([&] { return presented("KLContentOptionsProgramViewController") != nullptr; }));
  auto options = presented("KLContentOptionsProgramViewController");
  EXPECT_NE(std::find(options->calls.begin(), options->calls.end(), "setContentId " + onAir->id().stringValue() + " nil 1"),
            options->calls.end());
  EXPECT_EQ(presented("KLLivePlayerViewController"), nullptr);
}

TEST_F(GuideScreen, TheNextDayLoadsTomorrowWithoutTheBubble) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
  auto guide = screen->horizontalEpgContainerViewController();
  const Calendar calendar = Calendar::current();
  auto day = screen->timelineView();
  ASSERT_EQ(day->itemViews()[static_cast<std::size_t>(day->currentItemIndex())]->text(), "TODAY");
  ASSERT_TRUE(driver().tap(day->rightButton()));
  ASSERT_TRUE(waitFor([&] {
    return screen->currentDate() && calendar.isDateInTomorrow(*screen->currentDate()) && horizontalLoaded(*screen) &&
           guide->programsCollectionViewController()->currentDate() &&
           calendar.isDateInTomorrow(*guide->programsCollectionViewController()->currentDate());
  })) << explain("tomorrow not loaded");
  ASSERT_TRUE(waitFor([&] { return guide->timelineCollectionViewController()->timelineDates().size() == 1; }));
  EXPECT_TRUE(calendar.isDateInTomorrow(guide->timelineCollectionViewController()->timelineDates()[0]));
  EXPECT_TRUE(guide->timeBubble()->isHidden());
  EXPECT_FALSE(guide->timerRunning());
  // Every programme shown is tomorrow's (or runs into it).
  for (const auto& row : guide->programsCollectionViewController()->channelsData())
    for (const auto& program : row.programList)
      EXPECT_TRUE(calendar.isDateInTomorrow(program->startDate()) || calendar.isDateInTomorrow(program->endDate()));
}

TEST_F(GuideScreen, TheVerticalGuidePagesWrapAroundAndAlignsWhatIsOnAir) {
  useTablet();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  auto guide = screen->verticalEpgCollectionViewController();
  EXPECT_FALSE(screen->leftButton()->isHidden());
  const long pages = guide->numberOfPages();
  ASSERT_GE(pages, 3);
  // The on-air programmes of the page end on one line.
  auto pageCell = std::dynamic_pointer_cast<KLVerticalEpgChannelsCollectionViewCell>(
      guide->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(guide->currentPage(), 0)));
  ASSERT_TRUE(pageCell);
  auto columns = pageCell->programsCollectionViewController();
  std::vector<double> ends;
  for (long s = 0; s < static_cast<long>(columns->contentItems().size()); ++s) {
    const auto& items = columns->contentItems()[static_cast<std::size_t>(s)];
    for (std::size_t r = 0; r < items.size(); ++r) {
      if (!items[r] || !items[r]->isCurrent()) continue;
      auto attributes = columns->collectionView()->collectionViewLayout()->layoutAttributesForItemAtIndexPath(
          ui::IndexPath::indexPathForItem(static_cast<long>(r), s));
      ASSERT_TRUE(attributes);
      ends.push_back(attributes->frame().origin.y + attributes->frame().size.height);
      break;
    }
  }
  ASSERT_FALSE(ends.empty());
  for (double end : ends) EXPECT_EQ(end, ends.front()) << "the programmes on air end on one line";
  // The arrows page through the channels and wrap around to the first page.
  // Each page's neighbour loads behind the blocking loader; the user taps
  // again once it is gone. Before the first page comes the last, after the
  // last the first.
  auto idle = [&] { return waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }); };
  ASSERT_EQ(guide->currentPage(), 1);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(driver().tap(screen->leftButton())) << explain("left");
  EXPECT_EQ(guide->currentPage(), 0) << "the copy of the last page slides in";
  advance(0.4);
  EXPECT_EQ(guide->currentPage(), pages - 2) << "then the last page itself";
  EXPECT_EQ(guide->collectionView()->contentOffset().x, guide->collectionView()->bounds().size.width * (pages - 2));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(driver().tap(screen->rightButton())) << explain("right");
  advance(0.4);
  EXPECT_EQ(guide->currentPage(), 1) << "after the last page comes the first";
  EXPECT_EQ(guide->collectionView()->contentOffset().x, guide->collectionView()->bounds().size.width);
}

TEST_F(GuideScreen, SwitchingPerspectiveReloadsOnlyWhenTheDayOrCategoryChanged) {
  usePhone();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  auto vertical = screen->verticalEpgCollectionViewController();
  const auto sent = vertical->requestsSent();
  ASSERT_TRUE(driver().tap(screen->perspectiveSwitchButton()));
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("horizontal not loaded");
  EXPECT_EQ(screen->currentEpgPerspective(), KLEpgViewController::kHorizontal);
  EXPECT_TRUE(vertical->view()->isHidden());
  EXPECT_TRUE(screen->leftButton()->isHidden());
  ASSERT_TRUE(driver().tap(screen->perspectiveSwitchButton()));
  driver().settle();
  EXPECT_FALSE(vertical->view()->isHidden());
  EXPECT_EQ(vertical->requestsSent(), sent) << "same day and category: nothing is fetched again";
}

TEST_F(GuideScreen, ALateAnswerForAnEarlierDayNeverReplacesTheDayShown) {
  useTablet();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  auto guide = screen->verticalEpgCollectionViewController();
  const Calendar calendar = Calendar::current();
  const Date now = platform::base::Clock::currentDate();
  // Two days asked one after the other: whichever answer comes last, the
  // page shows the second day.
  guide->setDate(std::make_shared<const Date>(calendar.dateByAddingDays(-1, now)));
  const auto second = std::make_shared<const Date>(calendar.dateByAddingDays(1, now));
  guide->setDate(second);
  ASSERT_TRUE(waitFor([&] {
    const auto& page = guide->channelsData()[static_cast<std::size_t>(guide->currentPage())];
    return !page->front().programList.empty() && calendar.isDateInTomorrow(page->front().programList.back()->startDate());
  })) << explain("tomorrow not shown");
  for (int i = 0; i < 20; ++i) driver().settle();
  const auto& page = guide->channelsData()[static_cast<std::size_t>(guide->currentPage())];
  for (const auto& entry : *page)
    for (const auto& program : entry.programList)
      EXPECT_FALSE(calendar.isDateInYesterday(program->endDate())) << "yesterday's answer came in";
}

class DayRecorder : public KLEpgTimelineViewDelegate {
 public:
  std::vector<Date> days;
  void didChangeTimelineToDate(Date date) override { days.push_back(date); }
};

TEST_F(GuideScreen, TheDaySelectorStartsOnTodayReportsEachNewDayOnceAndFollowsMidnight) {
  usePhone();
  auto holder = show<ui::ViewController>();
  auto day = KLEpgTimelineView::initWithFrame({150, 1, 360, 40});
  holder->view()->addSubview(day);
  auto recorder = std::make_shared<DayRecorder>();
  day->setDelegate(recorder);
  driver().settle();
  const auto& days = day->timelineDateArray();
  const long offset = static_cast<long>(KLConfigurationManager::sharedInstance().EPG_MAX_DAYS_OFFSET());
  ASSERT_EQ(static_cast<long>(days.size()), 2 * offset + 1);
  ASSERT_GE(offset, 2);
  const long today = offset;
  EXPECT_EQ(day->currentItemIndex(), today);
  EXPECT_EQ(day->itemViews()[today]->text(), "TODAY");
  EXPECT_EQ(day->itemViews()[today - 1]->text(), "YESTERDAY");
  EXPECT_EQ(day->itemViews()[today + 1]->text(), "TOMORROW");
  EXPECT_EQ(day->itemViews()[today + 2]->text(), Util::sharedUtil().localizedShortDate(days[today + 2]))
      << "the day after tomorrow is a short date, not upper-cased";
  // The right arrow: tomorrow, reported once.
  ASSERT_TRUE(driver().tap(day->rightButton()));
  driver().settle();
  ASSERT_EQ(recorder->days.size(), 1u);
  EXPECT_TRUE(Calendar::current().isDateInTomorrow(recorder->days[0]));
  day->didSelectDateAtIndex(today + 1);
  EXPECT_EQ(recorder->days.size(), 1u) << "the same day is not reported again";
  // To the last day: the right arrow goes, and tapping on reports nothing.
  for (long i = today + 1; i < static_cast<long>(days.size()) - 1; ++i) day->rightButtonEvent();
  driver().settle();
  EXPECT_TRUE(day->rightButton()->isHidden());
  const auto reported = recorder->days.size();
  day->rightButtonEvent();
  driver().settle();
  EXPECT_EQ(recorder->days.size(), reported);
  // Back to today, then midnight passes: the list moves on a day and the
  // day shown stays chosen, now called yesterday.
  day->selectItemAtIndex(today, false);
  const Date now = platform::base::Clock::currentDate();
  const Date midnight = Calendar::current().dateByAddingDays(1, Calendar::current().startOfDay(now));
  advance(midnight.timeIntervalSinceDate(now) + 2);
  driver().settle();
  ASSERT_EQ(day->timelineDateArray().size(), days.size());
  EXPECT_EQ(day->itemViews()[day->currentItemIndex()]->text(), "YESTERDAY");
  EXPECT_EQ(day->itemViews()[today]->text(), "TODAY");
  EXPECT_TRUE(Calendar::current().isDateInToday(day->timelineDateArray()[today]));
}

// Both perspectives, phone and tablet, both directions: the pictures
// (LUMIDOR_SCREEN_PICTURES=/tmp/pics ctest --preset ci -R GuidePictures).
class GuidePictures : public GuideScreen, public ::testing::WithParamInterface<int> {};

TEST_P(GuidePictures, ShowTheGuideWithTheBubbleTheSelectedHourAndTheFooter) {
  const auto& variant = kVariants[GetParam() / 2];
  const int orientation = GetParam() % 2 == 0 ? 3 : 4;
  use(variant);
  auto screen = open(orientation);
  ASSERT_TRUE(waitFor([&] { return orientation == 3 ? horizontalLoaded(*screen) : verticalLoaded(*screen); }))
      << explain("guide not loaded: " + (orientation == 3 ? horizontalState(*screen) : std::string()));
  advance(0.3);
  // The day selector lies between the category control and the switch.
  const ui::Rect day = screen->timelineView()->frame();
  EXPECT_FALSE(day.intersects(screen->perspectiveSwitchButton()->frame()));
  if (orientation == 3) {
    auto guide = screen->horizontalEpgContainerViewController();
    EXPECT_FALSE(guide->timeBubble()->isHidden());
    EXPECT_FALSE(guide->leftTimeGuideView()->isHidden());
    // The channel column lies on the leading edge.
    const double columnX = guide->channelsTableViewController()->view()->frame().origin.x;
    EXPECT_EQ(columnX, variant.rightToLeft ? guide->bounds().size.width - (variant.tablet ? 150 : 100) : 0);
#ifdef LUMIDOR_TESTS_DRAW
    // The bar of the programme on air fills from its start's side: the
    // right one, right to left.
    auto cell = gridCell(*screen, [](const KLProgram& p) { return p.isCurrent(); });
    ASSERT_TRUE(cell) << explain("no programme on air on screen");
    auto bar = cell->progressView;
    const ui::Rect track = bar->convertRectToView(bar->bounds(), nullptr);
    const double filled = bar->progress() * track.width();
    if (filled > 4 && filled < track.width() - 4 && driver().visibleRectInWindow(*bar) &&
        driver().visibleRectInWindow(*bar)->width() == track.width()) {
      auto picture = platform::render::Renderer().render(*window());
      auto atStart = picture.colorAt({variant.rightToLeft ? track.maxX() - 2 : track.minX() + 2, track.midY()});
      auto atEnd = picture.colorAt({variant.rightToLeft ? track.minX() + 2 : track.maxX() - 2, track.midY()});
      ASSERT_TRUE(atStart && atEnd);
      EXPECT_GT(atStart->red, 0.9) << "filled where the programme starts";
      EXPECT_LT(atStart->green + atStart->blue, 0.2);
      EXPECT_FALSE(atEnd->red > 0.9 && atEnd->green + atEnd->blue < 0.2) << "not filled where it ends";
    }
#endif
  }
  keepPicture(std::string("guide-") + (orientation == 3 ? "horizontal-" : "vertical-") + variant.name);
}

std::string pictureName(const ::testing::TestParamInfo<int>& info) {
  static const char* const variants[] = {"phone_ltr", "phone_rtl", "tablet_ltr", "tablet_rtl"};
  return std::string(info.param % 2 == 0 ? "horizontal_" : "vertical_") + variants[info.param / 2];
}

INSTANTIATE_TEST_SUITE_P(Variants, GuidePictures, ::testing::Range(0, 8), pictureName);

}  // namespace guide_screen_test
}  // namespace lumidor
