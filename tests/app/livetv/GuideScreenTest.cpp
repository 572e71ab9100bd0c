// The guide screen against the simulated middleware, driven as a user does:
// both perspectives, the day selector, taps and long presses on programmes
// and channels, paging, the perspective switch, and the pictures of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "../shell/HomeScreenTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "channeldata/SQLiteStore.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLImageHelper.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "details/KLCapabilitiesView.h"
#include "livetv/KLEpgTimelineView.h"
#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLEpgViewController.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/controls/KLCategorySelectionDropdown.h"
#include "shell/help/KLHelpOverlayView.h"
#include "shell/help/KLHelpSettings.h"
#include "livetv/KLHorizontalEpgChannelsTableViewCell.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewCell.h"
#include "livetv/KLHorizontalEpgTimelineCollectionViewCell.h"
#include "livetv/KLTimeBubble.h"
#include "livetv/KLVerticalEpgChannelsCollectionViewCell.h"
#include "livetv/KLVerticalEpgGeometry.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewCell.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewController.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewSectionFooter.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/components/AlignedImageView.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Fault.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <thread>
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

// A line-up of 60 keeps a whole region's day of guide (every test loads
// it, and the grid and its marks are laid out from it) a fifth of the full
// one's: on a busy machine the full day alone took most of a minute to
// answer, store and lay out. Set before the simulated middleware is made.
struct GuideLineUp {
  GuideLineUp() { sim::ChannelCatalogue::setSharedChannelCount(60); }
};

class GuideScreen : private GuideLineUp, public testing::HomeScreenTest {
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
  // The marks a capabilities view shows, in slot order.
  static std::vector<std::string> marksOf(const KLCapabilitiesView& view) {
    std::vector<std::string> marks;
    if (view.isHidden()) return marks;
    for (const auto& slot : view.subviews())
      if (!slot->isHidden()) marks.push_back(slot->accessibilityLabel().value_or(""));
    return marks;
  }
  // Every programme the guide shown holds, by id.
  static std::map<std::string, std::shared_ptr<KLProgram>> programmesOf(const KLEpgViewController& screen) {
    std::map<std::string, std::shared_ptr<KLProgram>> found;
    auto add = [&](const std::vector<KLEpgChannelEntry>& rows) {
      for (const auto& row : rows)
        for (const auto& program : row.programList) found[program->id().stringValue()] = program;
    };
    if (screen.currentEpgPerspective() == KLEpgViewController::kHorizontal) {
      add(screen.horizontalEpgContainerViewController()->programsCollectionViewController()->channelsData());
    } else {
      for (const auto& page : screen.verticalEpgCollectionViewController()->channelsData())
        if (page) add(*page);
    }
    return found;
  }
  // The programmes on screen in the guide shown, with their cells' marks.
  struct Shown {
    std::shared_ptr<KLProgram> program;
    std::shared_ptr<KLCapabilitiesView> marks;
  };
  std::vector<Shown> shownProgrammes(const KLEpgViewController& screen) {
    const auto programmes = programmesOf(screen);
    std::vector<Shown> shown;
    auto take = [&](const auto& cells) {
      for (const auto& cell : cells) {
        if (cell->programId().isNull() || !driver().isVisible(*cell)) continue;
        auto it = programmes.find(cell->programId().stringValue());
        if (it != programmes.end()) shown.push_back({it->second, cell->capabilitiesView});
      }
    };
    if (screen.currentEpgPerspective() == KLEpgViewController::kHorizontal) {
      take(driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>());
    } else {
      take(driver().findAll<KLVerticalEpgProgramsCollectionViewCell>());
    }
    return shown;
  }
  // Whether a programme on screen shows the catch-up mark first.
  bool showsACatchUpMark(const KLEpgViewController& screen) {
    const std::string catchup = KLCapabilitiesView::accessibilityLabelForType(KLCapabilitiesView::catchup);
    for (const auto& s : shownProgrammes(screen))
      if (!marksOf(*s.marks).empty() && marksOf(*s.marks).front() == catchup) return true;
    return false;
  }
  // A reminder and a recording for a programme to come on screen; on event
  // 34 (from the push stream's thread) its cell shows both marks, after
  // the catch-up mark of what has begun on a channel with catch-up.
  void marksFollowTheServer(int orientation) {
    useTablet();
    auto screen = open(orientation);
    ASSERT_TRUE(waitFor([&] { return orientation == 3 ? horizontalLoaded(*screen) : verticalLoaded(*screen); }))
        << explain("guide not loaded");
    advance(0.3);
    const std::string catchup = KLCapabilitiesView::accessibilityLabelForType(KLCapabilitiesView::catchup);
    ASSERT_TRUE(waitFor([&] { return showsACatchUpMark(*screen); })) << explain("no programme on screen shows its catch-up");
    std::vector<Any> later;
    for (const auto& s : shownProgrammes(*screen)) {
      const auto marks = marksOf(*s.marks);
      if (s.program->isFuture() || s.program->barred()) {
        EXPECT_TRUE(std::find(marks.begin(), marks.end(), catchup) == marks.end()) << s.program->id().stringValue();
      }
      if (s.program->isFuture() && s.program->isRecordable() && marks.empty()) later.push_back(s.program->id());
    }
    // The first programme to come that the recorder takes.
    const Any id = platform::testing::offMain<Any>([later] {
      for (const Any& candidate : later) {
        platform::base::ErrorPtr error;
        if (KLRecordingManager::startRecording(1, candidate, &error) &&
            KLEpgManager::addReminderForProgramId(candidate, Any(300), &error))
          return candidate;
      }
      return Any();
    });
    ASSERT_FALSE(id.isNull()) << explain("no programme to come on screen takes a recording and a reminder");
    std::thread([] { KLEventManager::postEvent(KLEventResourceChangedReminders); }).join();
    const std::vector<std::string> both = {
        KLCapabilitiesView::accessibilityLabelForType(KLCapabilitiesView::recording),
        KLCapabilitiesView::accessibilityLabelForType(KLCapabilitiesView::reminder)};
    ASSERT_TRUE(waitFor([&] {
      for (const auto& s : shownProgrammes(*screen))
        if (s.program->id() == id && marksOf(*s.marks) == both) return true;
      return false;
    })) << explain("the programme does not show its recording and reminder");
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

// The grid's cells in a rectangle are found by the rows it crosses: the
// same cells, in the same order, as looking at every cell of the day.
TEST_F(GuideScreen, ARectangleFindsEveryCellItCrossesAndNoOther) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  auto collection = screen->horizontalEpgContainerViewController()->programsCollectionViewController()->collectionView();
  auto layout = collection->collectionViewLayout();
  std::vector<ui::CollectionViewLayout::AttributesPtr> every;
  for (long section = 0; section < collection->numberOfSections(); ++section) {
    for (long item = 0; item < collection->numberOfItemsInSection(section); ++item)
      every.push_back(layout->layoutAttributesForItemAtIndexPath(ui::IndexPath::indexPathForItem(item, section)));
  }
  ASSERT_GT(collection->numberOfSections(), 3);
  const double row = 100, width = layout->collectionViewContentSize().width;
  const double height = layout->collectionViewContentSize().height;
  const struct {
    const char* what;
    ui::Rect rect;
  } cases[] = {
      {"a screenful", {1200, 0, 874, 648}},
      {"from the middle of a row to the middle of another", {600, row * 1.5, 900, row * 2}},
      {"ending on a row's edge", {0, row, width, row}},
      {"one point of a row", {3000, row * 2 + 99, 10, 1}},
      {"the whole day", {0, 0, width, height}},
      {"above the first row", {0, -row * 3, width, row * 3.5}},
      {"below the last row", {0, height - row / 2, width, row * 4}},
      {"past every row", {0, height + row, width, row}},
      {"nothing", {100, 100, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<ui::CollectionViewLayout::AttributesPtr> expected;
    for (const auto& attributes : every)
      if (attributes->frame().intersects(c.rect)) expected.push_back(attributes);
    EXPECT_EQ(layout->layoutAttributesForElementsInRect(c.rect), expected) << c.what;
  }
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

// The guide database full while the next day is stored: the day's
// programmes are shown as fetched and the person is told the day could not
// be stored; with room again, the day is stored on its next load and
// nothing is said.
TEST_F(GuideScreen, ADayTheFullDiskCannotTakeIsShownAsFetchedAndSaidSo) {
  struct Full {
    Full() { SQLiteStore::setFullForTesting(true); }
    ~Full() { SQLiteStore::setFullForTesting(false); }
  };
  auto notice = [] {
    auto overlay = platform::components::ProgressOverlay::sharedView();
    if (!platform::components::ProgressOverlay::isVisible() ||
        overlay->state() != platform::components::ProgressOverlayState::info)
      return std::string();
    return overlay->status().value_or("");
  };
  const std::string said = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_EPG_DAY_NOT_STORED", std::nullopt);
  ASSERT_NE(said, "RAZIV_EPG_DAY_NOT_STORED");
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
  auto guide = screen->horizontalEpgContainerViewController();
  auto grid = guide->programsCollectionViewController();
  const Calendar calendar = Calendar::current();
  auto day = screen->timelineView();
  auto tomorrowShown = [&] {
    return grid->currentDate() && calendar.isDateInTomorrow(*grid->currentDate()) && grid->allRowsLoaded() &&
           horizontalLoaded(*screen);
  };
  std::size_t shownWhileFull = 0;
  {
    Full full;
    ASSERT_TRUE(driver().tap(day->rightButton()));
    ASSERT_TRUE(waitFor(tomorrowShown)) << explain("tomorrow not shown: " + horizontalState(*screen));
    EXPECT_TRUE(waitFor([&] { return notice() == said; }, 10)) << explain("nothing said of the day not stored");
    EXPECT_TRUE(KLEpgManager::dayNotStored(*grid->currentDate()));
    shownWhileFull = programmesOf(*screen).size();
    advance(0.3);
    EXPECT_FALSE(shownProgrammes(*screen).empty()) << explain("no programme on screen");
    keepPicture("guide-day-not-stored-tablet-ltr");
    platform::components::ProgressOverlay::dismiss();
  }
  ASSERT_TRUE(driver().tap(day->leftButton()));
  ASSERT_TRUE(waitFor([&] { return grid->currentDate() && calendar.isDateInToday(*grid->currentDate()) && grid->allRowsLoaded(); }));
  ASSERT_TRUE(driver().tap(day->rightButton()));
  ASSERT_TRUE(waitFor(tomorrowShown)) << explain("tomorrow not shown again");
  EXPECT_FALSE(KLEpgManager::dayNotStored(*grid->currentDate())) << "stored once there was room";
  EXPECT_NE(notice(), said);
  EXPECT_TRUE(SQLiteStore().hasProgramsForDate(*grid->currentDate()));
  // The day fetched was shown whole, as it is once stored.
  EXPECT_EQ(shownWhileFull, programmesOf(*screen).size());
}

// Guide entries that cannot be true are dropped and logged: a length of a
// thousand million minutes, none, less than none, or just over three days;
// one of exactly three days is a programme and is shown.
TEST_F(GuideScreen, GuideEntriesThatCannotBeTrueAreDroppedAndLogged) {
  struct Case {
    long long id;
    long long minutes;
    bool shown;
  };
  const Case cases[] = {{990000001, 1000000000LL, false}, {990000002, 0, false}, {990000003, -30, false},
                        {990000004, 3 * 1440 + 1, false}, {990000005, 3 * 1440, true}};
  const long long now = static_cast<long long>(platform::base::Clock::currentDate().timeIntervalSince1970()) * 1000;
  std::vector<nlohmann::json> entries;
  long long channel = sim::ChannelCatalogue::kFirstChannelId;
  for (const auto& c : cases) {
    // Each on a channel of its own, begun ten minutes ago, as the middleware writes a programme.
    auto entry = sim::ChannelCatalogue::shared().programmesOnAir(channel, now, now + 1).front();
    entry["id"] = c.id;
    entry["title"] = "Impossible " + std::to_string(c.id);
    entry["start"] = now - 600000;
    entry["duration"] = c.minutes;
    entries.push_back(entry);
    ++channel;
  }
  sim_.addGuideProgrammes(entries);
  platform::testing::LogCapture log;
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] {
    return horizontalLoaded(*screen) && screen->horizontalEpgContainerViewController()->programsCollectionViewController()->allRowsLoaded();
  })) << explain("guide not loaded: " + horizontalState(*screen));
  ASSERT_FALSE(sim_.requestsTo("EPG_LIST_URL").empty()) << "the day was not asked of the middleware";
  const auto programmes = programmesOf(*screen);
  for (const auto& c : cases) {
    const std::string id = std::to_string(c.id);
    EXPECT_EQ(programmes.count(id), c.shown ? 1u : 0u) << id << " of " << c.minutes << " minutes";
    EXPECT_EQ(log.contains("Dropped guide entry " + id), !c.shown) << id;
  }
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

// What a person reads on the channel-columns guide: the numbers over the
// columns, left to right, of the one page that fills the guide; "" with a
// reason in `wrong` when no page fills it whole or a column of programmes
// does not lie under its channel.
std::string pageShown(const KLEpgViewController& screen, std::string& wrong, const ui::UIDriver& driver) {
  wrong.clear();
  auto guide = screen.verticalEpgCollectionViewController();
  auto collection = guide->collectionView();
  const auto area = driver.visibleRectInWindow(*collection);
  if (!area) return wrong = "the guide is not on screen", "";
  std::shared_ptr<KLVerticalEpgChannelsCollectionViewCell> page;
  for (const auto& cell : driver.findAll<KLVerticalEpgChannelsCollectionViewCell>()) {
    const auto shown = driver.visibleRectInWindow(*cell);
    if (!shown || shown->width() < 0.5) continue;
    if (std::abs(shown->width() - area->width()) > 0.5)
      return wrong = "a page shows " + std::to_string(shown->width()) + " of " + std::to_string(area->width()) + " wide", "";
    page = cell;
  }
  if (!page) return wrong = "no page shown", "";
  std::vector<std::pair<double, std::string>> headers;
  for (long i = 0; i < 3; ++i) {
    auto button = page->buttonAt(i);
    const auto shown = driver.visibleRectInWindow(*button);
    if (!shown) continue;
    const ui::Rect whole = button->convertRectToView(button->bounds(), nullptr);
    if (shown->width() < whole.width() - 0.5) return wrong = "channel " + std::to_string(i) + " is cut", "";
    for (const auto& label : button->subviews())
      if (label->tag() == 99)
        headers.push_back({whole.minX(), std::static_pointer_cast<ui::Label>(label)->text().value_or("")});
    // The channel's programmes run down under it.
    auto columns = page->programsCollectionViewController();
    for (const auto& indexPath : columns->collectionView()->indexPathsForVisibleItems()) {
      if (indexPath.section() != i) continue;
      auto cell = columns->collectionView()->cellForItemAtIndexPath(indexPath);
      const auto cellShown = cell ? driver.visibleRectInWindow(*cell) : std::nullopt;
      if (!cellShown) continue;
      const ui::Rect cellWhole = cell->convertRectToView(cell->bounds(), nullptr);
      if (cellShown->width() < cellWhole.width() - 0.5) return wrong = "a programme of column " + std::to_string(i) + " is cut", "";
      if (cellWhole.midX() < whole.minX() - 10 || cellWhole.midX() > whole.maxX() + 10)
        return wrong = "column " + std::to_string(i) + " is not under its channel", "";
    }
  }
  std::sort(headers.begin(), headers.end());
  std::string text;
  for (const auto& [x, number] : headers) text += (text.empty() ? "" : " ") + number;
  return text;
}

// A window resized on a later page of the channel-columns guide keeps that
// page, whole: the same channels over the columns, each column under its
// channel, resting on the page, not between two; then the arrows page on
// from it.
TEST_F(GuideScreen, AResizeOnALaterPageKeepsThatPageWhole) {
  for (const auto& variant : {kVariants[0], kVariants[1], kVariants[2]}) {
    SCOPED_TRACE(variant.name);
    use(variant);
    ui::Screen::mainScreen().setBoundsSize({1334, 750});
    auto screen = open(4);
    ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
    auto guide = screen->verticalEpgCollectionViewController();
    auto idle = [&] { return waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }); };
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(idle());
      ASSERT_TRUE(driver().tap(screen->rightButton())) << explain("right");
      advance(0.4);
      driver().settle();
    }
    ASSERT_TRUE(idle());
    std::string wrong;
    const std::string before = pageShown(*screen, wrong, driver());
    ASSERT_EQ(wrong, "") << explain("before the resize");
    ASSERT_NE(before, "");
    const long page = guide->currentPage();
    for (const ui::Size size : {ui::Size{960, 640}, ui::Size{1334, 750}, ui::Size{960, 640}}) {
      driver().resizeWindow(size);
      driver().settle();
      ASSERT_TRUE(idle());
      EXPECT_EQ(pageShown(*screen, wrong, driver()), before) << explain("at " + std::to_string(int(size.width)));
      EXPECT_EQ(wrong, "") << explain("at " + std::to_string(int(size.width)));
      EXPECT_EQ(guide->currentPage(), page);
      keepPicture(std::string("guide-columns-resized-") + std::to_string(int(size.width)) + "-" + variant.name);
    }
    // Paging on from the resized page shows the next one, whole.
    ASSERT_TRUE(driver().tap(screen->rightButton())) << explain("right after the resize");
    advance(0.4);
    driver().settle();
    ASSERT_TRUE(idle());
    const std::string next = pageShown(*screen, wrong, driver());
    EXPECT_EQ(wrong, "") << explain("the page after");
    EXPECT_NE(next, before);
    EXPECT_EQ(guide->currentPage(), page + 1);
  }
}

// The guide's three tips, added once when its programmes have loaded, each
// pointing at its control; the help window asked of the screen holding the
// guide only while the guide's help has not been shown.
TEST_F(GuideScreen, ItsHelpTipsPointAtTheirControlsAndShowOnlyUntilSeen) {
  struct Case {
    Variant variant;
    bool seenBefore;
  };
  const Case cases[] = {{kVariants[0], false}, {kVariants[3], false}, {kVariants[0], true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variant.name) + (c.seenBefore ? ", seen before" : ""));
    use(c.variant);
    KLHelpSettings::sharedInstance().resetAllHelp();
    if (c.seenBefore) KLHelpSettings::sharedInstance().setHelpShownForScreen(4);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"epg-orientation", Any(4)}}, false);
    // The guide as the app shows it: a screen inside the container.
    container = std::make_shared<shelltest::ContainerDouble>();
    show(container);
    auto screen = std::make_shared<KLEpgViewController>();
    screen->setDelegate(container);
    container->addChildViewController(screen);
    screen->view()->setFrame(container->view()->bounds());
    container->view()->addSubview(screen->view());
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen) && screen->helpItems().size() == 3; }))
        << explain("tips: " + std::to_string(screen->helpItems().size()));
    const bool tablet = c.variant.tablet, rtl = c.variant.rightToLeft;
    auto centre = [](const ui::Rect& r) { return ui::Point{r.midX(), r.midY()}; };
    const double down = tablet ? 60 : 32;
    const ui::Point change = centre(screen->perspectiveSwitchButton()->frame());
    const ui::Point day = centre(screen->timelineView()->frame());
    const ui::Point category = tablet ? centre(screen->categorySelectionDropdown()->frame())
                                      : centre(screen->phoneCategoryButton()->frame());
    struct Tip {
      std::int64_t index;
      const char* key;
      ui::Point at;
      std::uint64_t alignment;
    };
    const Tip expected[] = {
        {0, "RAZIV_HELP_TAP_TO_CHANGE_VIEW", {change.x + (tablet ? 10 : 18), change.y + down}, rtl ? 1u : 3u},
        {1, "RAZIV_HELP_TAP_TO_CHANGE_DAY", {day.x, day.y + down}, 2},
        {2, "RAZIV_HELP_TAP_TO_CHOOSE_CATEGORY",
         tablet ? ui::Point{category.x, category.y - 120} : ui::Point{category.x - 14, category.y + 32}, rtl ? 3u : 1u},
    };
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(expected[i].key);
      const auto& tip = screen->helpItems()[i];
      EXPECT_EQ(tip->index, expected[i].index);
      EXPECT_EQ(tip->text, KLLocalizationManager::sharedInstance().getLocalisationForKey(expected[i].key, std::nullopt));
      EXPECT_FALSE(tip->text.empty());
      EXPECT_NEAR(tip->centerPoint.x, expected[i].at.x, 1e-9);
      EXPECT_NEAR(tip->centerPoint.y, expected[i].at.y, 1e-9);
      EXPECT_EQ(tip->helpItemAligment, expected[i].alignment);
      EXPECT_EQ(tip->helpItemType, 1u);
    }
    driver().settle();
    const bool overlay = !driver().findAll<KLHelpOverlayView>().empty();
    EXPECT_EQ(overlay, !c.seenBefore) << explain("the help window");
    // Later loads add no tips and open no second window.
    screen->didLoadProgramsData();
    driver().settle();
    EXPECT_EQ(screen->helpItems().size(), 3u);
    EXPECT_EQ(driver().findAll<KLHelpOverlayView>().size(), c.seenBefore ? 0u : 1u);
    container->view()->removeFromSuperview();
  }
}

// The channel to select is taken only from a list that holds it: a list
// without it (or no channel given) keeps the one taken before.
TEST_F(GuideScreen, TheSelectedChannelIsTakenOnlyFromAListThatHoldsIt) {
  usePhone();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  auto guide = screen->verticalEpgCollectionViewController();
  KLVerticalEpgChannelsCollectionViewController::Channels all;
  for (long k = 1; k + 1 < static_cast<long>(guide->channelsData().size()); ++k)
    for (const auto& entry : *guide->channelsData()[static_cast<std::size_t>(k)]) all.push_back(entry.channel);
  ASSERT_GE(all.size(), 9u);
  const Any fifth = all[4]->id();
  const auto day = guide->date();
  struct Step {
    const char* what;
    std::size_t channels;
    Any selected;
    Any kept;
    long page;
  };
  const Step steps[] = {
      {"the fifth channel of the list", all.size(), fifth, fifth, 2},
      {"a list without it", 3, fifth, fifth, 1},
      {"no channel given", all.size(), Any(), fifth, 1},
      {"another channel of the list", all.size(), all[8]->id(), all[8]->id(), 3},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    guide->setChannelsList({all.begin(), all.begin() + static_cast<long>(step.channels)}, step.selected, day);
    EXPECT_EQ(guide->selectedChannelId(), step.kept);
    EXPECT_EQ(guide->currentPage(), step.page);
  }
}

// The grid filled again on the main thread after a channels push dropped
// the channel list reads each programme's lock from the list at hand: no
// channel list is asked for while the cells fill, and they show what they
// showed.
TEST_F(GuideScreen, RefillingTheGridAfterTheChannelListWasDroppedAsksTheMiddlewareNothing) {
  usePhone();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  driver().settle();
  auto collection = screen->horizontalEpgContainerViewController()->programsCollectionViewController()->collectionView();
  auto titles = [&] {
    std::vector<std::string> shown;
    for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>())
      if (driver().visibleRectInWindow(*cell)) shown.push_back(cell->titleLabel->text().value_or(""));
    std::sort(shown.begin(), shown.end());
    return shown;
  };
  auto channelListRequests = [&] {
    std::size_t n = 0;
    for (const auto& request : sim_.requests())
      if (request.route.find("CHANNELS_LIST_URL") != std::string::npos || request.route.find("MOSAIC") != std::string::npos) ++n;
    return n;
  };
  const auto before = titles();
  ASSERT_FALSE(before.empty());
  KLChannelManager::sharedInstance().invalidateChannelsCache();
  const std::size_t asked = channelListRequests();
  collection->reloadData();
  collection->layoutIfNeeded();
  EXPECT_EQ(channelListRequests(), asked);
  EXPECT_EQ(titles(), before);
}

// A page the collection view draws again counts as the page shown: it
// loads the page before it once, and the answer redraws that page where
// it is on screen without asking for more.
TEST_F(GuideScreen, APageDrawnAgainPreloadsThePageBeforeItOnce) {
  usePhone();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  auto guide = screen->verticalEpgCollectionViewController();
  auto idle = [&] { return waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }); };
  ASSERT_TRUE(idle());
  driver().settle();
  const long page = guide->currentPage();
  const long sent = guide->requestsSent();
  guide->reloadData();
  driver().settle();
  ASSERT_TRUE(idle());
  EXPECT_EQ(guide->currentPage(), page);
  EXPECT_EQ(guide->requestsSent(), sent + 1) << "the page before the one shown is loaded again";
  driver().settle();
  EXPECT_EQ(guide->requestsSent(), sent + 1) << "and nothing more follows";
}

// A swipe that shows part of the next page and springs back leaves the
// page shown current: the arrows and a new day start from it.
TEST_F(GuideScreen, ASwipeThatSpringsBackKeepsThePageShownCurrent) {
  usePhone();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  auto guide = screen->verticalEpgCollectionViewController();
  auto idle = [&] { return waitFor([] { return !platform::components::ProgressOverlay::isVisible(); }); };
  ASSERT_TRUE(idle());
  ASSERT_GE(guide->numberOfPages(), 4);
  const long page = guide->currentPage();
  const double width = guide->collectionView()->bounds().size.width;
  auto collection = guide->collectionView();
  collection->setContentOffset({width * (static_cast<double>(page) + 0.4), 0}, false);
  driver().settle();
  ASSERT_TRUE(idle());
  collection->setContentOffset({width * static_cast<double>(page), 0}, false);
  driver().settle();
  guide->scrollViewDidEndDecelerating(*collection);
  EXPECT_EQ(guide->currentPage(), page) << "the page shown";
  ASSERT_TRUE(idle());
  ASSERT_TRUE(driver().tap(screen->rightButton())) << explain("right");
  EXPECT_EQ(guide->currentPage(), page + 1) << "the arrow goes to the page after the one shown";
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
  // Same day and category: the page shown is not fetched again; the cell
  // the collection view asks for again only preloads its neighbour.
  EXPECT_LE(vertical->requestsSent(), sent + 1) << "same day and category: nothing is fetched again";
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
  // A hard flick goes on a single day, as a paging row does, and a slow
  // drag over two days comes back to the day next to where it began.
  day->selectItemAtIndex(today, false);
  const auto row = day->swipeView();
  const double w = row->bounds().size.width / 3;
  const auto flicked = recorder->days.size();
  driver().dragScrollView(row, {row->contentOffset().x + w / 3, 0}, {4000, 0});
  driver().runUntil([&] { return !row->isDecelerating(); });
  EXPECT_EQ(day->currentItemIndex(), today + 1) << explain("the flick went past tomorrow");
  ASSERT_EQ(recorder->days.size(), flicked + 1);
  EXPECT_TRUE(Calendar::current().isDateInTomorrow(recorder->days.back()));
  driver().dragScrollView(row, {row->contentOffset().x - 2 * w, 0});
  driver().runUntil([&] { return !row->isDecelerating(); });
  EXPECT_EQ(day->currentItemIndex(), today) << explain("the drag went past a day");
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

TEST_F(GuideScreen, TheHorizontalGridMarksWhatAProgrammeHas) { marksFollowTheServer(3); }

TEST_F(GuideScreen, TheVerticalColumnsMarkWhatAProgrammeHas) { marksFollowTheServer(4); }

TEST_F(GuideScreen, AGridCellGivenAnEmptyRowShowsNoMarks) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  std::shared_ptr<KLHorizontalEpgProgramsCollectionViewCell> marked;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>())
      if (!marksOf(*cell->capabilitiesView).empty()) marked = cell;
    return marked != nullptr;
  })) << explain("no cell shows a mark");
  marked->setProgram(nullptr, std::nullopt, false);
  driver().settle();
  EXPECT_TRUE(marksOf(*marked->capabilitiesView).empty());
}

// The grid's rows change only with its answer, and the collection counts
// what the grid holds: ten channels, then two, scrolled to the ninth row
// before the two's answer.
TEST_F(GuideScreen, TheGridNeverCountsRowsItNoLongerHas) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController();
  auto collection = grid->collectionView();
  KLHorizontalEpgProgramsCollectionViewController::Channels channels;
  for (const auto& row : grid->channelsData())
    if (channels.size() < 10) channels.push_back(row.channel);
  ASSERT_EQ(channels.size(), 10u);
  const Date day = *grid->currentDate();
  grid->setChannelsList(channels, Any(), day);
  // The screen's own load of its category may still come and replace the
  // ten (on a busy machine it comes late): the ten are given again after it.
  auto ours = grid->loadGeneration();
  ASSERT_TRUE(waitFor([&] {
    const bool ten = grid->channelsData().size() == 10 && collection->numberOfSections() == 10;
    if (!ten && grid->loadGeneration() != ours) {
      grid->setChannelsList(channels, Any(), day);
      ours = grid->loadGeneration();
    }
    return ten && horizontalLoaded(*screen);
  })) << explain("ten channels not loaded");
  grid->setChannelsList({channels[0], channels[1]}, Any(), day);
  collection->setContentOffset({collection->contentOffset().x, 8 * 100.0});
  collection->layoutIfNeeded();
  ASSERT_EQ(collection->numberOfSections(), static_cast<long>(grid->channelsData().size()));
  for (const auto& indexPath : collection->indexPathsForVisibleItems()) {
    const auto& list = grid->channelsData()[static_cast<std::size_t>(indexPath.section())].programList;
    auto cell = std::dynamic_pointer_cast<KLHorizontalEpgProgramsCollectionViewCell>(
        collection->cellForItemAtIndexPath(indexPath));
    if (!cell || list.empty()) continue;
    EXPECT_EQ(cell->programId(), list[static_cast<std::size_t>(indexPath.item())]->id());
  }
  ASSERT_TRUE(waitFor([&] { return grid->channelsData().size() == 2 && collection->numberOfSections() == 2; }))
      << explain("two channels not loaded");
  EXPECT_EQ(grid->channelsData()[1].channelId, channels[1]->id());
}

// The rows around the screen are read first and the others after them:
// once all are in, every row holds its channel's day from the store, and a
// row far below the first screen shows its programmes when scrolled to.
TEST_F(GuideScreen, TheRowsReadAfterTheFirstPictureHoldTheirChannelsDay) {
  useTablet();
  auto screen = open(3);
  auto grid = [&] { return screen->horizontalEpgContainerViewController()->programsCollectionViewController(); };
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen) && grid()->allRowsLoaded(); }))
      << explain("guide not loaded: " + horizontalState(*screen));
  auto collection = grid()->collectionView();
  const double rowHeight = static_cast<double>(KLEpgGridGeometry::rowHeight(true));
  const auto rows = grid()->channelsData().size();
  // More rows than the screen and a screenful on each side.
  ASSERT_GT(static_cast<double>(rows), 4 * collection->bounds().size.height / rowHeight);
  const Date day = *grid()->currentDate();
  std::vector<Any> channelIds;
  for (const auto& entry : grid()->channelsData()) channelIds.push_back(entry.channelId);
  using Stored = std::map<std::string, std::set<std::string>>;
  const auto stored = platform::testing::offMain<Stored>([channelIds, day] {
    Stored byChannel;
    for (const auto& program : KLEpgManager::programListForChannelIdList(channelIds, day))
      byChannel[program->channelId().stringValue()].insert(program->id().stringValue());
    return byChannel;
  });
  std::size_t filled = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const auto& entry = grid()->channelsData()[row];
    std::set<std::string> shown;
    for (std::size_t i = 0; i < entry.programList.size(); ++i) {
      shown.insert(entry.programList[i]->id().stringValue());
      if (i > 0) {
        EXPECT_LE(entry.programList[i - 1]->startDate(), entry.programList[i]->startDate()) << "row " << row;
      }
    }
    const auto it = stored.find(entry.channelId.stringValue());
    EXPECT_EQ(shown, it == stored.end() ? std::set<std::string>() : it->second) << "row " << row;
    if (!shown.empty()) ++filled;
  }
  EXPECT_GT(filled, rows / 2);
  // The last rows, on screen.
  collection->setContentOffset({collection->contentOffset().x, collection->contentSize().height - collection->bounds().size.height});
  collection->layoutIfNeeded();
  std::size_t cells = 0;
  for (const auto& indexPath : collection->indexPathsForVisibleItems()) {
    const auto& list = grid()->channelsData()[static_cast<std::size_t>(indexPath.section())].programList;
    auto cell = std::dynamic_pointer_cast<KLHorizontalEpgProgramsCollectionViewCell>(
        collection->cellForItemAtIndexPath(indexPath));
    if (!cell || list.empty()) continue;
    EXPECT_EQ(cell->programId(), list[static_cast<std::size_t>(indexPath.item())]->id());
    ++cells;
  }
  EXPECT_GT(cells, 0u) << "no programme on screen in the last rows";
}

// Across midnight: what is on air is on the grid, the programme across it
// cut at the day's edge and drawn once.
class GuideAcrossMidnight : public GuideScreen {
 protected:
  void TearDown() override {
    platform::foundation::TimeZone::setDefault(std::nullopt);
    GuideScreen::TearDown();
  }
  // A UTC midnight after which one of the first channels (never off air)
  // still shows the day before's last programme.
  static double midnightWithAProgrammeAcrossIt() {
    const auto& catalogue = sim::ChannelCatalogue::shared();
    double midnight = std::floor(platform::base::Clock::currentDate().timeIntervalSince1970() / 86400) * 86400;
    for (int day = 0; day < 30; ++day, midnight -= 86400) {
      const long long ms = static_cast<long long>(midnight) * 1000;
      for (long long id = sim::ChannelCatalogue::kFirstChannelId; id < sim::ChannelCatalogue::kFirstChannelId + 5; ++id) {
        const auto list = catalogue.programmesOnAir(id, ms, ms + 86400000LL);
        if (!list.empty() && list.front()["start"].get<long long>() < ms - 600000) return midnight;
      }
    }
    return midnight;
  }
  void checkAt(double secondsIntoDay) {
    platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::utc());
    const double midnight = midnightWithAProgrammeAcrossIt();
    clock()->set(Date::fromTimeIntervalSince1970(midnight + secondsIntoDay));
    useTablet();
    auto screen = open(3);
    ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
    auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController();
    auto collection = grid->collectionView();
    const Date now = platform::base::Clock::currentDate();
    const double m = static_cast<double>(KLEpgGridGeometry::minuteWidth());
    const double rangeEnd = m * 1440;
    int begunBefore = 0, runningOn = 0;
    for (std::size_t section = 0; section < grid->channelsData().size(); ++section) {
      const auto& row = grid->channelsData()[section];
      std::set<std::string> ids;
      std::optional<std::size_t> onAir;
      for (std::size_t i = 0; i < row.programList.size(); ++i) {
        EXPECT_TRUE(ids.insert(row.programList[i]->id().stringValue()).second) << "drawn twice, row " << section;
        if (row.programList[i]->startDate() <= now && now < row.programList[i]->endDate()) onAir = i;
      }
      const long long channel = row.channelId.intValue();
      if (channel >= sim::ChannelCatalogue::kFirstChannelId && channel < sim::ChannelCatalogue::kFirstChannelId + 5) {
        ASSERT_TRUE(onAir) << "nothing on air on channel " << channel;
      }
      if (!onAir) continue;
      const auto& program = row.programList[*onAir];
      auto attributes = collection->layoutAttributesForItemAtIndexPath(
          ui::IndexPath::indexPathForItem(static_cast<long>(*onAir), static_cast<long>(section)));
      ASSERT_TRUE(attributes);
      if (program->startDate().timeIntervalSince1970() < midnight) {
        ++begunBefore;
        EXPECT_EQ(attributes->frame().origin.x, 0) << "cut at the day's start, channel " << channel;
        EXPECT_EQ(attributes->frame().size.width,
                  m * std::floor((program->endDate().timeIntervalSince1970() - midnight) / 60));
      }
      if (program->endDate().timeIntervalSince1970() > midnight + 86400) {
        ++runningOn;
        EXPECT_EQ(attributes->frame().maxX(), rangeEnd) << "cut at the day's end, channel " << channel;
      }
    }
    if (secondsIntoDay < 3600) {
      EXPECT_GT(begunBefore, 0) << "no programme from the day before on air";
    }
    if (secondsIntoDay > 23 * 3600) {
      EXPECT_GT(runningOn, 0) << "no programme on air runs into tomorrow";
    }
  }
};

TEST_F(GuideAcrossMidnight, TenPastMidnight) { checkAt(10 * 60); }

TEST_F(GuideAcrossMidnight, TenToMidnight) { checkAt(23 * 3600 + 50 * 60); }

// The screen's events and the options screen's callbacks.
TEST_F(GuideScreen, AChannelTappedInTheColumnPlaysIt) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  advance(0.3);
  // An event without a channel opens nothing.
  KLEventManager::postEvent(KLEventEpgHeaderViewChannelSelected, Dictionary{});
  auto column = screen->horizontalEpgContainerViewController()->channelsTableViewController()->tableView();
  auto cell = column->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(1, 0));
  ASSERT_TRUE(cell) << explain("no second channel");
  const Any channelId = screen->horizontalEpgContainerViewController()->programsCollectionViewController()->channelsData()[1].channelId;
  ASSERT_TRUE(driver().tap(cell));
  ASSERT_TRUE(waitFor([&] { return presented("KLLivePlayerViewController") != nullptr; })) << explain("no player");
  EXPECT_EQ(container->presented.size(), 1u) << "the event without a channel opened something";
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId(), channelId);
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelCategoryId(), screen->currentChannelCategoryId());
}

TEST_F(GuideScreen, TheFootersNextDayLoadsTomorrowAndNothingPastTheLastDay) {
  useTablet();
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return verticalLoaded(*screen); })) << explain("guide not loaded");
  const Calendar calendar = Calendar::current();
  auto guide = screen->verticalEpgCollectionViewController();
  // What the footer's button posts: the guide takes tomorrow at once, before
  // the day selector has moved on and reported it.
  KLEventManager::postEvent(KLEventEpgFooterViewNextDay);
  platform::dispatch::drainMain();
  ASSERT_TRUE(guide->date());
  EXPECT_TRUE(calendar.isDateInTomorrow(*guide->date()));
  ASSERT_TRUE(waitFor([&] {
    return screen->currentDate() && calendar.isDateInTomorrow(*screen->currentDate()) && guide->date() &&
           calendar.isDateInTomorrow(*guide->date()) && verticalLoaded(*screen);
  })) << explain("tomorrow not loaded");
  EXPECT_TRUE(calendar.isDateInTomorrow(screen->timelineView()->timelineDateArray()[static_cast<std::size_t>(
      screen->timelineView()->currentItemIndex())]));
  // On the last day the event changes nothing.
  const auto days = KLEpgManager::getAvailableEPGDays();
  ASSERT_FALSE(days.empty());
  screen->didChangeTimelineToDate(days.back());
  ASSERT_TRUE(waitFor([&] { return guide->date() && calendar.isDate(*guide->date(), days.back()); }));
  const auto last = screen->currentDate();
  KLEventManager::postEvent(KLEventEpgFooterViewNextDay);
  driver().settle();
  EXPECT_EQ(screen->currentDate(), last);
}

TEST_F(GuideScreen, TheOptionsCallbacksPlayOnTheCategoryShownAndALockRedrawsWithoutFetching) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController();
  const Any category = screen->currentChannelCategoryId();
  const Any channel = grid->channelsData()[2].channelId;
  const Any otherCategory(999999);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* expected;
  };
  const Any programId = grid->channelsData()[2].programList.front()->id();
  const Case cases[] = {
      {"watch live", [&] { screen->contentOptionActionWatchLiveWithChannelId(channel, otherCategory); }, ""},
      {"switch", [&] { screen->contentOptionActionSwitchToChannelWithChannelId(channel, otherCategory); }, ""},
      {"from the start", [&] { screen->contentOptionActionPlayFromStartWithProgramId(programId, channel); },
       "setProgramId"},
  };
  for (const auto& c : cases) {
    container->presented.clear();
    KLChannelManager::sharedInstance().setCurrentChannel(Any(), Any());
    c.call();
    ASSERT_TRUE(waitFor([&] { return presented("KLLivePlayerViewController") != nullptr; })) << c.name;
    EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId(), channel) << c.name;
    EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelCategoryId(), category) << c.name;
    const auto& calls = presented("KLLivePlayerViewController")->calls;
    const bool fromStart = std::any_of(calls.begin(), calls.end(),
                                       [&](const std::string& call) { return call.rfind("setProgramId", 0) == 0; });
    EXPECT_EQ(fromStart, std::string(c.expected) == "setProgramId") << c.name;
  }
  // A lock or unlock redraws what the grid holds, fetching nothing.
  container->presented.clear();
  const auto loads = grid->loadGeneration();
  const auto asked = sim_.requestsTo("EPG_LIST_URL").size();
  auto shown = gridCell(*screen, [](const KLProgram&) { return true; });
  ASSERT_TRUE(shown);
  auto program = programmesOf(*screen).at(shown->programId().stringValue());
  program->setTitle("Redrawn");
  screen->contentOptionActionParentalLocked();
  driver().settle();
  EXPECT_EQ(gridCell(*screen, [&](const KLProgram& p) { return p.id() == program->id(); })->titleLabel->text(), "Redrawn");
  program->setTitle("Redrawn again");
  screen->contentOptionActionParentalUnLocked();
  driver().settle();
  EXPECT_EQ(gridCell(*screen, [&](const KLProgram& p) { return p.id() == program->id(); })->titleLabel->text(),
            "Redrawn again");
  EXPECT_EQ(grid->loadGeneration(), loads);
  EXPECT_EQ(sim_.requestsTo("EPG_LIST_URL").size(), asked);
  EXPECT_TRUE(container->presented.empty());
}

// The category shown is read again on a favourites refresh and an avatar
// change; a pushed change of the categories reloads it only while the
// favourites are shown, and a push about anything else never does.
TEST_F(GuideScreen, TheCategoryShownReloadsOnTheEventsThatMayChangeIt) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController();
  auto& manager = KLChannelManager::sharedInstance();
  const Any favourites(2);
  const Any firstCategory = platform::testing::offMain<Any>([] {
    auto ids = KLChannelManager::getCategoriesByType(1);
    return ids && !ids->empty() ? ids->front() : Any();
  });
  ASSERT_FALSE(firstCategory.isNull());
  auto push = [](const char* resource) {
    return [resource] {
      auto value = platform::foundation::JSONSerialization::parse(
          std::string(R"({"type":"ResourceChanged","body":{"resource":")") + resource + R"("}})");
      ASSERT_TRUE(value);
      auto message = KLBSMessage::initWithDictionary(*value, nullptr);
      ASSERT_TRUE(message);
      Dictionary data;
      data.set("eventData", Any::object(message));
      // The push stream's own thread posts it.
      std::thread([data] { KLEventManager::postEvent(KLEventMessagingClientMessageReceived, data); }).join();
    };
  };
  auto post = [](KLEventType event) {
    return [event] { KLEventManager::postEvent(event); };
  };
  struct Case {
    const char* name;
    Any category;
    std::function<void()> event;
    bool reloads;
  };
  const Case cases[] = {
      {"favourites refreshed", firstCategory, post(KLEventFavouritesRefreshed), true},
      {"avatar changed", firstCategory, post(KLEventMenuAvatarUpdate), true},
      {"categories pushed over the favourites", favourites, push("CHANNEL_CATEGORIES"), true},
      {"categories pushed over another category", firstCategory, push("CHANNEL_CATEGORIES"), false},
      {"channels pushed over the favourites", favourites, push("CHANNELS"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::offMain<bool>([&] {
      manager.setCurrentCategory(c.category);
      return true;
    });
    driver().settle();
    const auto before = grid->loadGeneration();
    c.event();
    if (!c.reloads) {
      // A reload that follows shows when the event's own would have come:
      // it would count twice.
      KLEventManager::postEvent(KLEventMenuAvatarUpdate);
    }
    ASSERT_TRUE(waitFor([&] { return grid->loadGeneration() > before && horizontalLoaded(*screen); }))
        << explain("the category was not reloaded");
    driver().settle();
    EXPECT_EQ(grid->loadGeneration(), before + 1);
    EXPECT_EQ(screen->horizontalEpgContainerViewController()->categoryId(), c.category);
  }
}

// A programme too short for a letter and its ellipsis shows no title (it
// read "."); a longer one shows it.
TEST_F(GuideScreen, ANarrowProgrammeShowsNoLoneEllipsis) {
  usePhone();
  auto program = KLProgram::initWithDictionary(
      Any(Dictionary{{"id", 7}, {"channelId", 101}, {"title", "Poročila"}, {"duration", 5}, {"start", 1500000000000LL}}),
      nullptr);
  ASSERT_TRUE(program);
  struct Case {
    double width;
    bool titleShown;
  };
  for (const Case& c : {Case{15, false}, Case{39, false}, Case{40, true}, Case{200, true}}) {
    auto cell = std::make_shared<KLHorizontalEpgProgramsCollectionViewCell>(ui::Rect{0, 0, c.width, 50});
    cell->setProgram(program, std::nullopt, false);
    cell->layoutIfNeeded();
    EXPECT_EQ(!cell->titleLabel->isHidden(), c.titleShown) << c.width;
    if (c.titleShown) {
      const auto lines = cell->titleLabel->displayedLines();
      ASSERT_FALSE(lines.empty()) << c.width;
      EXPECT_NE(lines.front(), "…") << c.width;
    }
  }
}

// A category chosen in the drop-down whose channels cannot be had (the
// channel list fails after a push dropped it): the loader goes, and the
// screen takes touches again.
TEST_F(GuideScreen, ACategoryWhoseChannelsCannotBeHadLeavesNoLoader) {
  useTablet();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  advance(0.3);
  const auto names = platform::testing::offMain<std::vector<std::string>>([] {
    std::vector<std::string> found;
    if (auto categories = KLChannelManager::getChannelCategoriesWithError(nullptr))
      for (const auto& category : *categories) found.push_back(category->name().value_or(""));
    return found;
  });
  ASSERT_GT(names.size(), 2u);
  sim_.addFault("GET", "CHANNELS_LIST_URL", sim::Fault::withStatus(500).everyTime());
  {
    auto value = platform::foundation::JSONSerialization::parse(R"({"type":"ResourceChanged","body":{"resource":"CHANNELS"}})");
    ASSERT_TRUE(value);
    Dictionary data;
    data.set("eventData", Any::object(KLBSMessage::initWithDictionary(*value, nullptr)));
    std::thread([data] { KLEventManager::postEvent(KLEventMessagingClientMessageReceived, data); }).join();
  }
  platform::testing::LogCapture log;
  auto button = screen->categorySelectionDropdownButton();
  ASSERT_TRUE(button);
  ASSERT_TRUE(driver().tap(button));
  advance(0.5);
  // The last category the drop-down shows.
  std::string other;
  std::shared_ptr<ui::View> row;
  const auto dropdowns = driver().findAll<KLCategorySelectionDropdown>();
  ASSERT_FALSE(dropdowns.empty());
  const ui::Rect list = dropdowns.front()->convertRectToView(dropdowns.front()->bounds(), nullptr);
  for (const auto& name : names) {
    auto found = driver().findByText(name);
    const auto seen = found ? driver().visibleRectInWindow(*found) : std::nullopt;
    if (seen && list.containsPoint(seen->mid())) {
      other = name;
      row = found;
    }
  }
  ASSERT_TRUE(row) << explain("no category in the drop-down");
  // The row's cell takes the tap (its label takes no touch).
  auto cell = row->superview();
  while (cell && !std::dynamic_pointer_cast<ui::TableViewCell>(cell)) cell = cell->superview();
  ASSERT_TRUE(cell);
  ASSERT_TRUE(driver().tap(cell)) << explain("the row " + other + " cannot be tapped");
  ASSERT_TRUE(waitFor([&] { return log.contains("Could not load channel list for categoryId"); }))
      << explain("the category's channels were had");
  advance(1);
  EXPECT_FALSE(platform::components::ProgressOverlay::isVisible()) << explain("the loader stays");
  // A touch reaches the screen: the drop-down opens again.
  ASSERT_TRUE(driver().tap(button)) << explain("the screen takes no touch");
  advance(0.5);
  EXPECT_TRUE(driver().findByText(other)) << explain("the drop-down did not open");
}

// Another category opens at its first channel, wherever the grid was
// scrolled to; the selected hour's lines lie over the grid, above the bubble.
TEST_F(GuideScreen, AnotherCategoryOpensAtItsFirstChannel) {
  usePhone();
  auto screen = open(3);
  ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
  advance(0.3);
  auto guide = screen->horizontalEpgContainerViewController();
  auto grid = guide->programsCollectionViewController();
  const auto& order = guide->subviews();
  auto indexOf = [&](const std::shared_ptr<ui::View>& view) { return std::find(order.begin(), order.end(), view) - order.begin(); };
  // The hour's lines lie behind the grid (so under the bubble and the channel column).
  for (const auto& line : {guide->leftTimeGuideView(), guide->rightTimeGuideView()}) {
    EXPECT_LT(indexOf(line), indexOf(grid->view()));
    EXPECT_LT(indexOf(line), indexOf(guide->timeBubble()));
    EXPECT_LT(indexOf(line), indexOf(guide->channelsTableViewController()->view()));
  }
  driver().dragScrollView(grid->collectionView(), {grid->collectionView()->contentOffset().x, 24 * 50.0});
  ASSERT_TRUE(waitFor([&] { return guide->channelsTableViewController()->tableView()->contentOffset().y > 500; }))
      << explain("the grid did not scroll down");
  // The same category, reloaded, stays where it was; another starts at the top.
  const double scrolled = grid->collectionView()->contentOffset().y;
  guide->setCategoryId(guide->categoryId());
  EXPECT_EQ(grid->collectionView()->contentOffset().y, scrolled);
  guide->setCategoryId(Any(987654));
  EXPECT_EQ(grid->collectionView()->contentOffset().y, 0) << explain("another category opened at another channel");
  EXPECT_EQ(guide->channelsTableViewController()->tableView()->contentOffset().y, 0);
}

// The grid's covers and marks, phone and tablet, both directions: a cover
// fills its cell without being blown up past its own size and lies against
// the cell's left edge; the first mark stands 8 points in from the edge
// where the programme shown begins (right to left, the marks' slots run
// from the right).
TEST_F(GuideScreen, TheGridsCoversKeepToTheLeftAndItsMarksToTheProgrammesLeadingEdge) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"epg-images", Any(2)}}, false);
    auto screen = open(3);
    ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
    advance(0.3);
    ASSERT_TRUE(waitFor([&] { return showsACatchUpMark(*screen); })) << explain("no programme shows its catch-up");
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    platform::dispatch::drainMain();
    std::size_t covers = 0, marked = 0;
    for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>()) {
      if (cell->programId().isNull() || !driver().isVisible(*cell)) continue;
      const double width = cell->bounds().size.width;
      auto cover = cell->backgroundImageView;
      EXPECT_FALSE(cover->enableScaleUp());
      if (!cover->isHidden() && cover->image()) {
        ++covers;
        const ui::Rect drawn = cover->imageRect();
        const ui::Size own = cover->image()->size();
        EXPECT_LE(drawn.width(), own.width + 1e-9) << "blown up";
        EXPECT_LE(drawn.height(), own.height + 1e-9) << "blown up";
        EXPECT_TRUE(drawn.width() >= cover->bounds().size.width - 1e-9 || drawn.height() >= cover->bounds().size.height - 1e-9 ||
                    (drawn.width() == own.width && drawn.height() == own.height))
            << "neither fills nor keeps its size";
        EXPECT_DOUBLE_EQ(drawn.minX(), 0) << "a cover lies against the cell's left edge in both directions";
      }
      const auto& marks = *cell->capabilitiesView;
      if (marks.isHidden()) continue;
      for (const auto& slot : marks.subviews()) {
        if (slot->isHidden()) continue;
        ++marked;
        const ui::Rect first = slot->convertRectToView(slot->bounds(), cell.get());
        // From the first point of the programme shown: one begun before the
        // hours on screen has its marks beside its title, in view.
        EXPECT_DOUBLE_EQ(variant.rightToLeft ? width - first.maxX() : first.minX(), 8 + cell->hiddenLeadingWidth())
            << explain("the first mark");
        break;
      }
    }
    EXPECT_GT(covers, 0u) << explain("no cover on screen");
    EXPECT_GT(marked, 0u);
    keepPicture(std::string("guide-covers-") + variant.name);
  }
  // The shipped theme again.
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(KLThemeManager::sharedInstance().p_themeConfiguration(), false);
}

// A cover is asked for at the size of its cell, the first time the grid
// opens too: a new cell's views have no size until it is laid out, and a
// cover asked for then is the smallest there is, a thumbnail in the corner
// of a wide programme.
TEST_F(GuideScreen, EveryCoverIsAskedForAtTheSizeOfItsCell) {
  for (const auto& variant : {kVariants[0], kVariants[2]}) {
    SCOPED_TRACE(variant.name);
    use(variant);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"epg-images", Any(2)}}, false);
    auto screen = open(3);
    ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded");
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    platform::dispatch::drainMain();
    const auto placeholder = KLImageHelper::getImageForKey("default_image_program_landscape");
    const double scale = ui::Screen::mainScreen().scale();
    std::size_t covers = 0;
    for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>()) {
      if (cell->programId().isNull() || !driver().isVisible(*cell)) continue;
      auto cover = cell->backgroundImageView;
      if (cover->isHidden() || !cover->image()) continue;
      if (placeholder && cover->image()->data() == placeholder->data()) continue;
      ++covers;
      // The ladder's size for the cover's place in the cell (above the
      // title strip), by its longer side, as the image helper asks for it.
      const ui::Size cellSize = cover->frame().size;
      const std::string asked = KLImageHelper::queryParameterForSize(cellSize, scale);
      const ui::Size got = cover->image()->size();
      const double pixels = (asked.rfind("?w", 0) == 0 ? got.width : got.height) * cover->image()->scale();
      EXPECT_EQ(asked.substr(2), std::to_string(static_cast<long>(std::lround(pixels))))
          << "a cell of " << cellSize.width << " x " << cellSize.height << " shows a cover of " << got.width << " x "
          << got.height;
    }
    EXPECT_GT(covers, 0u) << explain("no cover on screen");
  }
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(KLThemeManager::sharedInstance().p_themeConfiguration(), false);
}

// The hour grid at a chosen time of day (UTC), read as a person reads it:
// each programme on screen starts under its hour at its minute, and "Now"
// stands whole over the grid at the time it is.
class GuideHourGrid : public GuideScreen {
 protected:
  void TearDown() override {
    platform::foundation::TimeZone::setDefault(std::nullopt);
    GuideScreen::TearDown();
  }
  void at(long hour, long minute) {
    platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::utc());
    const double midnight = std::floor(clock()->now().timeIntervalSince1970() / 86400) * 86400;
    clock()->set(Date::fromTimeIntervalSince1970(midnight + static_cast<double>(hour * 3600 + minute * 60)));
  }
  // "" when the grid reads right, else what is wrong.
  std::string misread(const KLEpgViewController& screen) {
    auto guide = screen.horizontalEpgContainerViewController();
    const bool rtl = pavkit::Pavkit::isRTL();
    const double m = static_cast<double>(KLEpgGridGeometry::minuteWidth());
    const Calendar calendar = Calendar::current();
    // Where each hour shown starts, in the window.
    std::map<long, double> hourStart;
    for (const auto& cell : driver().findAll<KLHorizontalEpgTimelineCollectionViewCell>()) {
      const std::string text = cell->timeLabel->text().value_or("");
      if (text.size() < 2 || !driver().visibleRectInWindow(*cell)) continue;
      const ui::Rect rect = cell->convertRectToView(cell->bounds(), nullptr);
      hourStart[std::stol(text.substr(0, 2))] = rtl ? rect.maxX() : rect.minX();
    }
    if (hourStart.size() < 2) return "fewer than two hours shown";
    auto xOf = [&](Date t) -> std::optional<double> {
      auto found = hourStart.find(calendar.component(Calendar::Unit::hour, t));
      if (found == hourStart.end()) return std::nullopt;
      const double minutes = static_cast<double>(calendar.component(Calendar::Unit::minute, t));
      return found->second + (rtl ? -m : m) * minutes;
    };
    auto grid = guide->programsCollectionViewController();
    auto collection = grid->collectionView();
    const Date midnight = Util::dateWithoutTimeFromDate(platform::base::Clock::currentDate(), false);
    int checked = 0;
    for (const auto& indexPath : collection->indexPathsForVisibleItems()) {
      const auto& list = grid->channelsData()[static_cast<std::size_t>(indexPath.section())].programList;
      const auto item = static_cast<std::size_t>(indexPath.item());
      if (item >= list.size() || list[item]->startDate() < midnight) continue;
      if (item > 0 && list[item - 1]->endDate() > list[item]->startDate()) continue;  // follows its predecessor
      auto cell = collection->cellForItemAtIndexPath(indexPath);
      if (!cell) continue;
      const auto x = xOf(list[item]->startDate());
      const auto shown = driver().visibleRectInWindow(*cell);
      if (!x || !shown) continue;
      const ui::Rect rect = cell->convertRectToView(cell->bounds(), nullptr);
      const double start = rtl ? rect.maxX() : rect.minX();
      if (std::abs(start - *x) > 0.5)
        return ProgramViewModel::initWithProgram(list[item])->title() + " starts at x " + std::to_string(start) +
               ", its time on the hours at " + std::to_string(*x);
      ++checked;
    }
    if (checked < 3) return "fewer than three programmes to check on screen";
    auto bubble = guide->timeBubble();
    if (bubble->isHidden()) return "\"Now\" is hidden";
    const ui::Rect drawn = bubble->convertRectToView({0, 0, bubble->bounds().size.width, 23}, nullptr);
    const auto now = xOf(platform::base::Clock::currentDate());
    if (!now) return "the hour of now is not shown";
    if (std::abs(drawn.midX() - *now) > 1)
      return "\"Now\" stands at x " + std::to_string(drawn.midX()) + ", now is at " + std::to_string(*now);
    const auto seen = driver().visibleRectInWindow(*bubble->timeLabel);
    if (!seen || seen->width() < bubble->timeLabel->bounds().size.width - 0.5) return "\"Now\" is cut";
    return "";
  }
};

// At 10:16 the window goes from 1334 x 750 to 960 x 640 and back: the hours,
// the programmes under them and "Now" follow each size at once.
TEST_F(GuideHourGrid, AResizedWindowKeepsTheHoursOverTheirProgrammesAndNowOnTheTime) {
  for (const auto& variant : {kVariants[0], kVariants[1]}) {
    SCOPED_TRACE(variant.name);
    use(variant);
    ui::Screen::mainScreen().setBoundsSize({1334, 750});
    at(10, 16);
    auto screen = open(3);
    ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
    advance(0.3);
    auto timeline = screen->horizontalEpgContainerViewController()->timelineCollectionViewController();
    EXPECT_EQ(misread(*screen), "") << explain("before the resize");
    for (const ui::Size size : {ui::Size{960, 640}, ui::Size{1334, 750}}) {
      driver().resizeWindow(size);
      EXPECT_EQ(misread(*screen), "") << explain("at " + std::to_string(int(size.width)));
      // The hour of now is still on screen, and still the one selected.
      EXPECT_EQ(timeline->selectedCellIndex(), variant.rightToLeft ? 13 : 11);
      keepPicture(std::string("guide-resized-") + std::to_string(int(size.width)) + "-" + variant.name);
    }
  }
}

// Whether `a` is drawn over `b`: later among the children of the first
// view that holds both (a view's subviews are drawn over it).
bool drawnOver(const ui::View& a, const ui::View& b) {
  std::vector<const ui::View*> chainA, chainB;
  for (const ui::View* v = &a; v; v = v->superview().get()) chainA.insert(chainA.begin(), v);
  for (const ui::View* v = &b; v; v = v->superview().get()) chainB.insert(chainB.begin(), v);
  std::size_t i = 0;
  while (i < chainA.size() && i < chainB.size() && chainA[i] == chainB[i]) ++i;
  if (i == 0) return false;
  if (i == chainA.size()) return false;  // a holds b: b is drawn over it
  if (i == chainB.size()) return true;
  const auto& children = chainA[i - 1]->subviews();
  auto index = [&](const ui::View* v) {
    return std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == v; }) - children.begin();
  };
  return index(chainA[i]) > index(chainB[i]);
}

// The selected hour's two lines lie behind the programmes: every title a
// line passes under, at both window sizes, is drawn over it.
TEST_F(GuideHourGrid, TheHoursLinesLieBehindTheProgrammesTitles) {
  for (const auto& variant : {kVariants[0], kVariants[3]}) {
    SCOPED_TRACE(variant.name);
    use(variant);
    ui::Screen::mainScreen().setBoundsSize({1334, 750});
    at(10, 16);
    auto screen = open(3);
    ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
    advance(0.3);
    auto guide = screen->horizontalEpgContainerViewController();
    for (const ui::Size size : {ui::Size{1334, 750}, ui::Size{960, 640}}) {
      driver().resizeWindow(size);
      driver().settle();
      int crossed = 0;
      for (const auto& line : {guide->leftTimeGuideView(), guide->rightTimeGuideView()}) {
        ASSERT_FALSE(line->isHidden());
        const ui::Rect drawn = line->convertRectToView(line->bounds(), nullptr);
        for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>()) {
          auto title = cell->titleLabel;
          if (title->isHidden() || title->text().value_or("").empty() || !driver().visibleRectInWindow(*title)) continue;
          const ui::Rect text = title->convertRectToView(title->bounds(), nullptr);
          if (!text.intersects(drawn)) continue;
          ++crossed;
          EXPECT_TRUE(drawnOver(*title, *line)) << explain("the line at x " + std::to_string(drawn.minX()) + " runs over \"" +
                                                           title->text().value_or("") + "\"");
        }
      }
      EXPECT_GT(crossed, 0) << "the lines pass under titles at " << size.width;
    }
  }
}

// At 23:59 and at 00:05 "Now" stands whole at the day's edge, and the bar
// of every programme on air, cut at midnight or not, ends under it.
TEST_F(GuideHourGrid, AtTheDaysEdgesNowStandsWholeAndTheBarsReachIt) {
  struct Case {
    long hour, minute;
  };
  for (const Case c : {Case{23, 59}, Case{0, 5}}) {
    for (const auto& variant : {kVariants[0], kVariants[1], kVariants[2]}) {
      SCOPED_TRACE(std::string(variant.name) + " at " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
      use(variant);
      at(c.hour, c.minute);
      auto screen = open(3);
      ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
      advance(0.3);
      EXPECT_EQ(misread(*screen), "") << explain("the grid");
      auto bubble = screen->horizontalEpgContainerViewController()->timeBubble();
      const double nowX = bubble->convertRectToView(bubble->bounds(), nullptr).midX();
      std::size_t bars = 0;
      for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>()) {
        if (cell->programId().isNull() || !driver().isVisible(*cell) || cell->progressView->isHidden()) continue;
        const ui::Rect track = cell->progressView->convertRectToView(cell->progressView->bounds(), nullptr);
        const double filled = cell->progressView->progress() * track.width();
        const double end = variant.rightToLeft ? track.maxX() - filled : track.minX() + filled;
        EXPECT_NEAR(end, nowX, 1.0) << "a bar on air ends away from now";
        ++bars;
      }
      EXPECT_GT(bars, 2u) << explain("too few programmes on air on screen");
      keepPicture("guide-edge-" + std::to_string(c.hour) + "-" + variant.name);
    }
  }
}

// At 02:10, with a cover on every programme: a programme begun before the
// hours on screen shows its title in view, and every title, ended (grey)
// or not, stands on the dark strip, never on the poster.
TEST_F(GuideHourGrid, EveryTitleIsInViewAndReadableOverItsCover) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    at(2, 10);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"epg-images", Any(2)}}, false);
    auto screen = open(3);
    ASSERT_TRUE(waitFor([&] { return horizontalLoaded(*screen); })) << explain("guide not loaded: " + horizontalState(*screen));
    advance(0.3);
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    advance(1);
    auto grid = screen->horizontalEpgContainerViewController()->programsCollectionViewController()->collectionView();
    const auto gridShown = driver().visibleRectInWindow(*grid);
    ASSERT_TRUE(gridShown);
    const auto programmes = programmesOf(*screen);
    const Date now = platform::base::Clock::currentDate();
    std::size_t begunBefore = 0, ended = 0;
#ifdef LUMIDOR_TESTS_DRAW
    auto picture = platform::render::Renderer().render(*window());
#endif
    for (const auto& cell : driver().findAll<KLHorizontalEpgProgramsCollectionViewCell>()) {
      if (cell->programId().isNull() || !driver().isVisible(*cell)) continue;
      const auto program = programmes.at(cell->programId().stringValue());
      const auto title = cell->titleLabel;
      const ui::Rect cellRect = cell->convertRectToView(cell->bounds(), nullptr);
      const ui::Rect titleRect = title->convertRectToView(title->bounds(), nullptr);
      const std::string name = ProgramViewModel::initWithProgram(program)->title();
      const bool cut = variant.rightToLeft ? cellRect.maxX() > gridShown->maxX() + 0.5 : cellRect.minX() < gridShown->minX() - 0.5;
      // Wide enough in view for its title: it is read whole, from its start.
      const double inView = std::min(cellRect.maxX(), gridShown->maxX()) - std::max(cellRect.minX(), gridShown->minX());
      if (inView < 80 || titleRect.maxY() > gridShown->maxY() || titleRect.minY() < gridShown->minY()) continue;
      EXPECT_FALSE(title->isHidden()) << name;
      // Its first letter is in view (its end may run past the screen's edge).
      if (variant.rightToLeft) {
        EXPECT_LE(titleRect.maxX(), gridShown->maxX() + 0.5) << name << " is cut at its start";
      } else {
        EXPECT_GE(titleRect.minX(), gridShown->minX() - 0.5) << name << " is cut at its start";
      }
      if (cut) ++begunBefore;
      if (program->endDate() < now) ++ended;
      if (!cell->backgroundImageView->isHidden()) {
        EXPECT_LE(cell->backgroundImageView->convertRectToView(cell->backgroundImageView->bounds(), nullptr).maxY(),
                  titleRect.minY() + 0.5)
            << "the cover runs under " << name;
      }
#ifdef LUMIDOR_TESTS_DRAW
      // The ground just before the title's first letter.
      const double x = variant.rightToLeft ? titleRect.maxX() + 3 : titleRect.minX() - 3;
      const auto ground = picture.colorAt({x, titleRect.midY()});
      ASSERT_TRUE(ground);
      EXPECT_GE(contrastRatio(title->textColor(), *ground), 4.5) << name << (program->endDate() < now ? " (ended)" : "");
#endif
    }
    EXPECT_GT(begunBefore, 0u) << explain("no programme on screen began before the hours shown");
    EXPECT_GT(ended, 0u) << explain("no ended programme on screen");
    keepPicture(std::string("guide-titles-") + variant.name);
  }
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(KLThemeManager::sharedInstance().p_themeConfiguration(), false);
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
    // The now bubble never covers an hour's label.
    const ui::Rect bubble = guide->timeBubble()->frame();
    const ui::Rect drawn{bubble.origin.x, bubble.origin.y, bubble.size.width, 23};
    for (const auto& hour : driver().findAll<KLHorizontalEpgTimelineCollectionViewCell>()) {
      if (!driver().isVisible(*hour) || hour->timeLabel->text().value_or("").empty()) continue;
      const ui::Rect label = hour->timeLabel->convertRectToView(hour->timeLabel->bounds(), guide.get());
      EXPECT_FALSE(label.intersects(drawn)) << hour->timeLabel->text().value_or("");
    }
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
  // What has begun on a channel with catch-up shows its mark in the picture.
  EXPECT_TRUE(waitFor([&] { return showsACatchUpMark(*screen); })) << explain("no programme on screen shows its catch-up");
  // The picture as a person sees it: logos and covers in.
  EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
  advance(1);
  keepPicture(std::string("guide-") + (orientation == 3 ? "horizontal-" : "vertical-") + variant.name);
}

std::string pictureName(const ::testing::TestParamInfo<int>& info) {
  static const char* const variants[] = {"phone_ltr", "phone_rtl", "tablet_ltr", "tablet_rtl"};
  return std::string(info.param % 2 == 0 ? "horizontal_" : "vertical_") + variants[info.param / 2];
}

INSTANTIATE_TEST_SUITE_P(Variants, GuidePictures, ::testing::Range(0, 8), pictureName);

// An hour of the timeline shows its two guide lines while selected, and
// while highlighted; each state, set, shows or hides them by itself.
TEST(GuideTimelineCell, TheLinesFollowTheLastSelectionOrHighlightSet) {
  KLHorizontalEpgTimelineCollectionViewCell cell(ui::Rect{0, 0, 120, 50});
  struct Step {
    const char* what;
    bool highlight;  // else select
    bool on;
    bool shown;
  };
  const Step steps[] = {
      {"selected", false, true, true},        {"highlight ends while selected", true, false, false},
      {"highlighted", true, true, true},      {"deselected while highlighted", false, false, false},
      {"highlighted again", true, true, true}, {"highlight ends", true, false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.highlight ? cell.setHighlighted(step.on) : cell.setSelected(step.on);
    EXPECT_EQ(!cell.leftGuideView->isHidden(), step.shown);
    EXPECT_EQ(!cell.rightGuideView->isHidden(), step.shown);
  }
}

}  // namespace guide_screen_test
}  // namespace lumidor
