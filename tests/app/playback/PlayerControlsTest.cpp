// The player's small controls as a finger meets them: the progress slider
// (drags stopped at the live edge, taps that seek, bookmark marks), the
// bottom bar's slanted tabs (taps inside their shape only) and the long
// press on the picture that opens the device picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/TableView.h"
#include "playback/KLPlayerProgramListView.h"
#include "platform/base/Any.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"
#include "playback/KLBasePlayerViewController.h"
#include "playback/KLPlayerInfoBarBottomHelperView.h"
#include "playback/KLPlayerInfoBarBottomView.h"
#include "playback/KLProgressSliderView.h"
#include "support/LogCapture.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

// What the slider told the bar, with the slider's value at each event 1.
class SliderEvents : public KLProgressSliderViewDelegate {
 public:
  explicit SliderEvents(const KLProgressSliderView* slider) : slider_(slider) {}
  void onProgressViewEventType(std::uint64_t event, const Any& value) override {
    if (event == KLProgressSliderEventHandleMoved) return;
    events.push_back(event);
    if (event == KLProgressSliderEventBookmarkSelected || event == KLProgressSliderEventBookmarkLongPressed) {
      marks.push_back(value.intValue());
    }
    if (event == KLProgressSliderEventChanged) changedAt.push_back(slider_->sliderView()->value());
  }
  void onProgressChangedWithoutTrackingWithValue(double value) override { untracked.push_back(value); }
  std::vector<std::uint64_t> events;
  std::vector<long long> marks;
  std::vector<double> changedAt;
  std::vector<double> untracked;

 private:
  const KLProgressSliderView* slider_;
};

class PlayerProgressSlider : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    usePhone();
    host_ = show<ui::ViewController>();
    slider_ = std::make_shared<KLProgressSliderView>(ui::Rect(40, 100, 400, 30));
    slider_->setHandleColor(ui::Color::whiteColor());
    events_ = std::make_shared<SliderEvents>(slider_.get());
    slider_->setDelegate(events_);
    host_->view()->addSubview(slider_);
    driver().settle();
  }
  // A point on the track at `fraction` of its width, clear of the handle.
  ui::Point at(double fraction) const { return {slider_->bounds().width() * fraction, slider_->bounds().height() / 2}; }
  void tapAt(double fraction) {
    driver().tapAt(slider_, at(fraction));
    driver().finishGestures();
  }
  std::shared_ptr<ui::ViewController> host_;
  std::shared_ptr<KLProgressSliderView> slider_;
  std::shared_ptr<SliderEvents> events_;
};

// Live, the handle goes no further than the live edge: dragged past it, it
// snaps back there and no change is told for the part past it.
TEST_F(PlayerProgressSlider, ALiveHandleDraggedPastTheLiveEdgeSnapsBackAndTellsNoChangeThere) {
  slider_->setType(KLProgressSliderTypeLive);
  slider_->setProgress(0.5);
  slider_->setProgressHandle(0.3);
  events_->events.clear();
  const ui::Point handle = slider_->thumbRect().mid();
  driver().pan(slider_, handle, at(0.9), 20);
  driver().finishGestures();
  EXPECT_NEAR(slider_->progressHandle(), 0.5, 1e-9) << "the handle was left past the live edge";
  EXPECT_NEAR(slider_->sliderView()->value(), 0.5, 1e-9);
  ASSERT_FALSE(events_->events.empty());
  EXPECT_EQ(events_->events.front(), KLProgressSliderEventStarted);
  EXPECT_EQ(events_->events.back(), KLProgressSliderEventEnded);
  for (double value : events_->changedAt) EXPECT_LE(value, 0.5 + 1e-9) << "a change was told past the live edge";
  EXPECT_NEAR(slider_->progress(), 0.5, 1e-9) << "the live edge moved with the drag";
}

// A tap on the track seeks there like a short drag (started, changed,
// ended, inside the touch's own down and up); live, a tap past the live
// edge seeks nothing; on a film the progress bar jumps with the handle.
TEST_F(PlayerProgressSlider, ATapSeeksLiveOnlyUpToTheEdgeAndOnAFilmTheProgressFollows) {
  auto changes = [&] { return std::count(events_->events.begin(), events_->events.end(), KLProgressSliderEventChanged); };
  auto seekedOnce = [&] {
    return changes() == 1 && events_->events.front() == KLProgressSliderEventStarted &&
           events_->events.back() == KLProgressSliderEventEnded;
  };
  slider_->setType(KLProgressSliderTypeLive);
  slider_->setProgress(0.5);
  slider_->setProgressHandle(0.5);
  events_->events.clear();
  tapAt(0.8);
  EXPECT_EQ(changes(), 0) << "a tap past the live edge seeked";
  EXPECT_NEAR(slider_->progressHandle(), 0.5, 1e-9);
  events_->events.clear();
  tapAt(0.2);
  EXPECT_TRUE(seekedOnce()) << ::testing::PrintToString(events_->events);
  EXPECT_NEAR(slider_->progressHandle(), 0.2, 1e-6);
  EXPECT_NEAR(slider_->progress(), 0.5, 1e-9) << "live, the edge stays where it is";

  slider_->setType(KLProgressSliderTypeMovie);
  slider_->setProgress(0.1);
  slider_->setProgressHandle(0.1);
  events_->events.clear();
  events_->untracked.clear();
  tapAt(0.7);
  EXPECT_TRUE(seekedOnce()) << ::testing::PrintToString(events_->events);
  EXPECT_NEAR(slider_->progressHandle(), 0.7, 1e-6);
  EXPECT_NEAR(slider_->progress(), 0.7, 1e-6) << "the film's progress did not jump with the handle";
  ASSERT_FALSE(events_->untracked.empty());
  EXPECT_NEAR(events_->untracked.back(), 0.7, 1e-6);
}

// Marks: one at the very start sits at x 0; where two overlap the first one
// added takes the tap (event 4) and the long press (event 5, once, as it
// begins), and a tap on a mark seeks nothing; one removal by id takes every
// mark of that id.
TEST_F(PlayerProgressSlider, MarksSitFromTheStartAnswerTapsAndLongPressesAndGoByTheirId) {
  slider_->setType(KLProgressSliderTypeMovie);
  slider_->addBookmarkWithOffset(0, "0:00", 3);
  ASSERT_EQ(slider_->bookmarksView()->subviews().size(), 1u);
  EXPECT_EQ(slider_->bookmarksView()->subviews().front()->frame().minX(), 0) << "a mark at the start lies off the slider";
  slider_->addBookmarkWithOffset(0.5, "10:00", 7);
  slider_->addBookmarkWithOffset(0.52, "10:24", 8);
  const ui::Point overlap = at(0.51);
  EXPECT_EQ(slider_->bookmarkIdForTapPoint(overlap), 7) << "the first mark added wins";
  EXPECT_EQ(slider_->bookmarkIdForTapPoint(at(0.25)), -1);

  // Only the marks' events: the touch's own down and up come with them.
  auto marksTold = [&] {
    std::vector<std::uint64_t> told;
    for (auto e : events_->events) {
      if (e == KLProgressSliderEventBookmarkSelected || e == KLProgressSliderEventBookmarkLongPressed ||
          e == KLProgressSliderEventChanged) {
        told.push_back(e);
      }
    }
    return told;
  };
  const double handle = slider_->progressHandle();
  events_->events.clear();
  driver().tapAt(slider_, overlap);
  driver().finishGestures();
  EXPECT_EQ(events_->marks, std::vector<long long>{7});
  EXPECT_EQ(marksTold(), std::vector<std::uint64_t>{KLProgressSliderEventBookmarkSelected});
  EXPECT_EQ(slider_->progressHandle(), handle) << "a tap on a mark seeked";

  events_->events.clear();
  events_->marks.clear();
  auto touch = driver().touchDown(slider_->convertPointToView(overlap, nullptr));
  advance(0.7);
  driver().touchMove(touch, slider_->convertPointToView({overlap.x + 2, overlap.y}, nullptr));
  advance(0.2);
  driver().touchUp(touch);
  driver().finishGestures();
  EXPECT_EQ(marksTold(), std::vector<std::uint64_t>{KLProgressSliderEventBookmarkLongPressed}) << "told once, as it began";
  EXPECT_EQ(events_->marks, std::vector<long long>{7});
  EXPECT_EQ(slider_->progressHandle(), handle) << "a long press on a mark seeked";

  slider_->addBookmarkWithOffset(0.8, "16:00", 7);
  slider_->removeBookmarkById(7);
  std::vector<long> left;
  for (const auto& mark : slider_->bookmarksView()->subviews()) left.push_back(mark->tag());
  EXPECT_EQ(left, (std::vector<long>{3, 8})) << "one removal leaves a mark of the id";
}

// The programme list beside a channel grows a day at a time as the viewer
// scrolls: past the top it asks for yesterday, then the day before, each
// put above with its title; at the end the next day; a day that is not
// there closes that direction and takes its spinner away.
class DaysAsked : public KLPlayerProgramListViewDelegate {
 public:
  void loadProgramForChannelId(const Any& channelId, platform::base::Date day) override {
    asked.push_back(day);
    channels.push_back(channelId.stringValue());
  }
  std::vector<platform::base::Date> asked;
  std::vector<std::string> channels;
};

class PlayerProgrammeList : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    usePhone();
    clock()->set(platform::base::Date::fromTimeIntervalSince1970(1797163200));  // 2026-12-13 12:00 UTC
    host_ = show<ui::ViewController>();
    list_ = KLPlayerProgramListView::make(ui::Rect(100, 40, 300, 280));
    list_->setDelegate(days_);
    host_->view()->addSubview(list_);
    list_->resetDataWithChannelId(Any(101), Any());
    list_->setProgramList(programmes(0), now());
    driver().settle();
  }
  static platform::base::Date now() { return platform::base::Clock::currentDate(); }
  static platform::foundation::Calendar calendar() { return platform::foundation::Calendar::current(); }
  // Twelve programmes of an hour, from the start of the day `days` from today.
  static std::vector<std::shared_ptr<KLProgram>> programmes(long days) {
    const auto day = calendar().startOfDay(calendar().dateByAddingDays(days, now()));
    std::vector<std::shared_ptr<KLProgram>> list;
    for (int i = 0; i < 12; ++i) {
      auto p = std::make_shared<KLProgram>();
      p->setId(Any(static_cast<long long>(1000 * (days + 10) + i)));
      p->setChannelId(Any(101));
      p->setTitle("Day " + std::to_string(days) + " programme " + std::to_string(i));
      p->setStartDate(day.dateByAddingTimeInterval(3600.0 * i));
      p->setDuration(3600);
      list.push_back(p);
    }
    return list;
  }
  bool isDay(platform::base::Date asked, long days) const {
    return calendar().startOfDay(asked) == calendar().startOfDay(calendar().dateByAddingDays(days, now()));
  }
  static std::string text(const std::string& key) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list_->data().count(); ++i) out.push_back(*list_->data().keyAtIndex(i));
    return out;
  }
  void pullPastTheTop() { driver().dragScrollView(list_->tableView(), ui::Point(0, -60)); }
  void scrollToTheEnd() {
    auto table = list_->tableView();
    driver().dragScrollView(table, ui::Point(0, table->contentSize().height - table->bounds().height() + 40));
  }
  std::shared_ptr<ui::ViewController> host_;
  std::shared_ptr<KLPlayerProgramListView> list_;
  std::shared_ptr<DaysAsked> days_ = std::make_shared<DaysAsked>();
};

TEST_F(PlayerProgrammeList, PastTheTopItAsksYesterdayThenTheDayBeforeEachPutAboveWithItsTitle) {
  ASSERT_EQ(titles(), std::vector<std::string>{text("RAZIV_CHANNEL_LIST_PROGRAM_TODAY")});
  pullPastTheTop();
  ASSERT_EQ(days_->asked.size(), 1u) << explain("pulling past the top asked nothing");
  EXPECT_TRUE(isDay(days_->asked[0], -1)) << "not yesterday";
  EXPECT_EQ(days_->channels[0], "101");
  pullPastTheTop();
  EXPECT_EQ(days_->asked.size(), 1u) << "a second day asked while the first is out";
  list_->setProgramList(programmes(-1), days_->asked[0]);
  driver().settle();
  const std::string yesterday = text("RAZIV_CHANNEL_LIST_PROGRAM_YESTERDAY");
  ASSERT_EQ(titles(), (std::vector<std::string>{yesterday, text("RAZIV_CHANNEL_LIST_PROGRAM_TODAY")}));
  EXPECT_EQ(list_->tableView()->numberOfRowsInSection(0), 12);
  // Scrolled so that yesterday's last programme is at the top: today's first
  // stays where the viewer had it, just below.
  auto top = list_->tableView()->indexPathsForVisibleRows();
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top.front(), ui::IndexPath::indexPathForRow(11, 0));

  driver().dragScrollView(list_->tableView(), ui::Point(0, 0));
  pullPastTheTop();
  ASSERT_EQ(days_->asked.size(), 2u) << explain("the day before yesterday was not asked");
  EXPECT_TRUE(isDay(days_->asked[1], -2));
  list_->setProgramList(programmes(-2), days_->asked[1]);
  driver().settle();
  const std::string dayBefore = Util::sharedUtil().localizedDate(days_->asked[1]);
  EXPECT_EQ(titles(), (std::vector<std::string>{dayBefore, yesterday, text("RAZIV_CHANNEL_LIST_PROGRAM_TODAY")}));
  keepPicture("live-programme-list-days-phone-ltr");

  // No guide for the day before that: the top spinner goes, and no further
  // day before is asked for.
  ASSERT_TRUE(list_->tableView()->tableHeaderView()) << "no spinner at the top";
  driver().dragScrollView(list_->tableView(), ui::Point(0, 0));
  pullPastTheTop();
  ASSERT_EQ(days_->asked.size(), 3u);
  list_->setProgramList(std::nullopt, days_->asked[2]);
  driver().settle();
  EXPECT_FALSE(list_->tableView()->tableHeaderView()) << "the top spinner stays";
  EXPECT_TRUE(list_->tableView()->tableFooterView()) << "the end's spinner went too";
  EXPECT_EQ(titles().size(), 3u);
  driver().dragScrollView(list_->tableView(), ui::Point(0, 0));
  pullPastTheTop();
  EXPECT_EQ(days_->asked.size(), 3u) << "a day before was asked after none came";
}

TEST_F(PlayerProgrammeList, TheEndAsksTheNextDayAndADayNotThereTakesTheEndsSpinnerAway) {
  scrollToTheEnd();
  ASSERT_EQ(days_->asked.size(), 1u) << explain("reaching the end asked nothing");
  EXPECT_TRUE(isDay(days_->asked[0], 1)) << "not tomorrow";
  list_->setProgramList(programmes(1), days_->asked[0]);
  driver().settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{text("RAZIV_CHANNEL_LIST_PROGRAM_TODAY"),
                                                text("RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW")}));
  scrollToTheEnd();
  ASSERT_EQ(days_->asked.size(), 2u) << explain("the day after tomorrow was not asked");
  EXPECT_TRUE(isDay(days_->asked[1], 2));
  list_->setProgramList(std::nullopt, days_->asked[1]);
  driver().settle();
  EXPECT_FALSE(list_->tableView()->tableFooterView()) << "the end's spinner stays";
  EXPECT_TRUE(list_->tableView()->tableHeaderView()) << "the top spinner went too";
  scrollToTheEnd();
  EXPECT_EQ(days_->asked.size(), 2u) << "a later day was asked after none came";
}

// The bar's tabs: a tap anywhere in the slanted shape reaches the tab's
// button, one on the transparent corners reaches neither; a tab made with
// no action can be enabled but a tap on it still asks nothing.
class TabTaps : public KLPlayerInfoBarBottomHelperViewDelegate {
 public:
  void didSelectHelperView(KLPlayerInfoBarBottomHelperView& tab) override { taps.push_back(tab.helperType()); }
  std::vector<long> taps;
};

class PlayerBarTabs : public platform::testing::ScreenTest {
 protected:
  std::shared_ptr<KLPlayerInfoBarBottomHelperView> tab(long type, long position, long action) {
    if (!host_) {
      host_ = show<ui::ViewController>();
    }
    auto tab = std::make_shared<KLPlayerInfoBarBottomHelperView>(type, position, action);
    tab->setFrame(ui::Rect(100 + 120 * static_cast<double>(host_->view()->subviews().size()), 200, 80, 25));
    tab->setDelegate(taps_);
    host_->view()->addSubview(tab);
    driver().settle();
    return tab;
  }
  std::shared_ptr<ui::ViewController> host_;
  std::shared_ptr<TabTaps> taps_ = std::make_shared<TabTaps>();
};

TEST_F(PlayerBarTabs, ATapReachesTheButtonInsideTheSlantedShapeOnlyAndATabWithoutActionAsksNothing) {
  usePhone();
  for (long position : {KLHelperViewPositionLeft, KLHelperViewPositionRight}) {
    SCOPED_TRACE(position);
    auto subtitles = tab(KLHelperViewTypeSubtitles, position, KLHelperViewActionSubtitles);
    const double w = subtitles->bounds().width(), h = subtitles->bounds().height();
    struct Case {
      ui::Point point;
      bool reaches;
    };
    // The shape leans: its left side runs from the bottom-left corner up to
    // 40 pt in at the top, its right side from the top-right corner (3 in)
    // down to 43 pt in at the bottom.
    for (const auto& c : {Case{{w / 2, h / 2}, true},          // the button itself
                          Case{{w / 2 - 20, h / 2}, true},     // beside it, in the shape
                          Case{{30, h - 3}, true},             // low on the left side
                          Case{{w - 10, 3}, true},             // high on the right side
                          Case{{3, 3}, false},                 // the top-left corner
                          Case{{w - 3, h - 3}, false}}) {      // the bottom-right corner
      SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
      taps_->taps.clear();
      EXPECT_EQ(subtitles->hitTest(c.point, nullptr) == subtitles->helperButton(), c.reaches);
      EXPECT_EQ(driver().tapAt(subtitles, c.point), c.reaches);
      driver().finishGestures();
      EXPECT_EQ(taps_->taps.size(), c.reaches ? 1u : 0u);
    }
  }
  // Made with no action: it shows its icon and can be enabled, but has no
  // target; a tab disabled takes no tap.
  auto none = tab(KLHelperViewTypeBookmark, KLHelperViewPositionLeft, KLHelperViewActionNone);
  EXPECT_FALSE(none->isEnabled());
  none->setEnabled(true);
  EXPECT_TRUE(none->isEnabled());
  taps_->taps.clear();
  driver().tapAt(none, {none->bounds().width() / 2, none->bounds().height() / 2});
  driver().finishGestures();
  EXPECT_TRUE(taps_->taps.empty()) << "a tab without an action asked for one";
  auto off = tab(KLHelperViewTypeSubtitles, KLHelperViewPositionLeft, KLHelperViewActionSubtitles);
  off->setEnabled(false);
  driver().tapAt(off, {off->bounds().width() / 2, off->bounds().height() / 2});
  driver().finishGestures();
  EXPECT_TRUE(taps_->taps.empty()) << "a disabled tab took a tap";
}

// The long press on the picture: held half a second it opens the device
// picker; a finger that moves more than 10 pt either way first never does,
// 10 pt still does; a touch that began on the left or top edge (x or y 0)
// is never cancelled by moving; a finger lifted first opens nothing, even
// when its lift is held back by the picture's taps.
class PlayerLongPress : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    usePhone();
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 3}}, true);
    screen_ = show<KLBasePlayerViewController>();
    // A picture, as the player manager hands it over: with its single and
    // double taps, which hold a touch's lift back until a double tap is ruled out.
    screen_->mediaPlayerManagerDidInitializeWithPlayerView(std::make_shared<ui::View>());
    driver().settle();
    ASSERT_TRUE(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
  }
  void TearDown() override {
    if (screen_) {
      screen_->closeFlingView();
      if (screen_->mediaPlayerManager()) screen_->mediaPlayerManager()->destroy();
    }
    screen_.reset();
    ScreenTest::TearDown();
  }
  // A finger put down at `from`, moved by (dx, dy) at once, held past the
  // press's half second: whether the picker opened.
  bool holdMoved(ui::Point from, double dx, double dy) {
    screen_->closeFlingView();
    auto touch = driver().touchDown(from);
    advance(0.1);
    driver().touchMove(touch, {from.x + dx, from.y + dy});
    advance(0.6);
    const bool opened = screen_->flingView() != nullptr;
    driver().touchUp(touch);
    driver().finishGestures();
    screen_->closeFlingView();
    return opened;
  }
  std::shared_ptr<KLBasePlayerViewController> screen_;
};

TEST_F(PlayerLongPress, MovingMoreThanTenPointsCancelsItUnlessTheTouchBeganOnAnEdge) {
  const ui::Point middle(300, 180);
  struct Case {
    ui::Point from;
    double dx, dy;
    bool opens;
  };
  for (const auto& c : {Case{middle, 0, 0, true}, Case{middle, 10, 0, true}, Case{middle, 0, -10, true},
                        Case{middle, 10, 10, true}, Case{middle, 11, 0, false}, Case{middle, 0, 11, false},
                        Case{middle, -11, 0, false}, Case{{0, 180}, 40, 0, true}, Case{{300, 0}, 0, 40, true}}) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from.x << "," << c.from.y << " by " << c.dx << "," << c.dy);
    EXPECT_EQ(holdMoved(c.from, c.dx, c.dy), c.opens) << explain("");
  }
  // A short click: lifted before the half second, the picker never opens.
  auto touch = driver().touchDown(middle);
  advance(0.2);
  driver().touchUp(touch);
  advance(1);
  EXPECT_FALSE(screen_->flingView()) << explain("a click opened the device picker");
}

// A seek released with no cast device connected is the player's own: the
// log says only that the seek ended.
TEST_F(PlayerLongPress, ASeekWithNoDeviceConnectedOnlySaysItEnded) {
  platform::testing::LogCapture log;
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionSeekEnded, Any(42.5));
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionSeekStarted, Any());
  driver().settle();
  EXPECT_EQ(log.count("Seek ended. Value: 42.5"), 1u);
  EXPECT_EQ(log.count("Seek ended"), 1u) << "only the seek's end is told";
  EXPECT_EQ(log.count("Cast Device"), 0u);
}

}  // namespace
}  // namespace lumidor
