// The live player's channel panel against the simulated middleware: it
// slides up over the bottom bar with the playing channel's category, moves
// down and up the category tree, opens a channel's programme list beside it
// and plays a channel picked in it; the player's help tips, the last three
// on the panel; the running recordings' jump, sharing and the fling data
// from the player; a mosaic tile whose channel cannot play here; the walk's
// clock step with the next-programme banner. Pictures of each, phone and
// tablet, both directions.
// The two-page list's scroll callbacks are scripted apart, without a player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "support/LogCapture.h"
#include "app/middleware/MiddlewareTestSupport.h"
#include "app/shell/BaseScreenDoubles.h"
#include "model/KLFlingData.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/SQLiteStore.h"
#include "platform/dispatch/Timer.h"
#include "shell/controls/KLDateWithSearchView.h"
#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLMosaicData.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/ProgramViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLConfigurationManager.h"
#include "channeldata/KLEpgManager.h"
#include "middleware/records/KLUserReminder.h"
#include "core/KLUserStorage.h"
#include "headless/ScreenActions.h"
#include "headless/ScriptRunner.h"
#include "core/KLThemeManager.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "details/KLContentOptionsViewController.h"
#include "films/KLContentSearchViewController.h"
#include "playback/KLPlayerProgramListView.h"
#include "middleware/records/KLProgram.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Clock.h"
#include "platform/cast/DeviceScanner.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/base/FileUtil.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/TextICU.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "playback/KLLivePlayerViewController.h"
#include "middleware/records/KLMediaResource.h"
#include "playback/KLPlayerChannelListTableViewCell.h"
#include "playback/KLPlayerMosaicMatrixView.h"
#include "playback/KLMediaPlayerManager.h"
#include "playback/KLPlayerRecordingListTableViewCell.h"
#include "playback/KLPlayerRecordingListView.h"
#include "playback/KLPlayerAutomaticReminder.h"
#include "playback/KLPlayerReminderListView.h"
#include "platform/ui/Font.h"
#include "middleware/records/KLRecording.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpOverlayView.h"
#include "shell/help/KLHelpSettings.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Fault.h"
#include "sim/Catalogue.h"
#include "support/OffMain.h"
#include "support/ScreenTest.h"
#include "support/SourceTree.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

// The sim's line-up, set before anything asks it for channels.
template <int kChannels>
struct PanelLineUp {
  PanelLineUp() { sim::ChannelCatalogue::setSharedChannelCount(kChannels); }
};

template <int kChannels>
class LivePlayerPanelOf : private PanelLineUp<kChannels>, public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock()->set(platform::base::SystemClock().now());
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    auto access = sim_.signIn(1001);
    auto user = std::make_shared<KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    KLUserManager::sharedInstance().activateUser(user);
    platform::media::StreamCatalogue::shared().reset();
  }
  void TearDown() override {
    close();
    ScreenTest::TearDown();
    platform::media::StreamCatalogue::shared().reset();
  }
  void close() {
    if (screen_ && screen_->mediaPlayerManager()) screen_->mediaPlayerManager()->destroy();
    screen_.reset();
  }
  void open(long long channelId = sim::ChannelCatalogue::kFirstChannelId, long long categoryId = 1) {
    KLChannelManager::sharedInstance().setCurrentChannel(Any(channelId), Any(categoryId));
    screen_ = show<KLLivePlayerViewController>();
    ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && screen_->nextProgram(); }))
        << explain("the live player did not start");
  }
  // Waits `seconds` of real time for `predicate`, the app's clock moving on
  // a little at each look, by `clockAtMost` seconds in all: the real wait
  // is longer on a busy machine, and a wait just before a programme's edge
  // must not be carried past it by that.
  bool waitFor(const std::function<bool()>& predicate, double seconds = 60,
               double clockAtMost = std::numeric_limits<double>::infinity()) {
    double moved = 0;
    return platform::dispatch::runMainUntil(
        [&] {
          if (moved < clockAtMost) {
            clock()->advance(0.01);
            moved += 0.01;
          }
          driver().settle();
          return predicate();
        },
        seconds);
  }

  std::shared_ptr<KLLivePlayerChannelListViewController> panel() const { return screen_->channelListViewController(); }
  std::string panelTitle() const { return panel()->titleButton()->titleForState(ui::ControlStateNormal).value_or(""); }
  // The rows the panel shows on its right page, as their texts.
  std::vector<std::string> shownRows() const {
    std::vector<std::string> rows;
    auto list = panel()->channelListView();
    const auto& buffer = list->shownTableView() == list->tableView1() ? list->bufferData1() : list->bufferData2();
    for (const auto& row : buffer) {
      rows.push_back(row.channel ? row.channel->name().value_or("") : row.category->name().value_or(""));
    }
    return rows;
  }
  // Opens the panel by its button and waits for the playing channel's category.
  void openPanel() {
    ASSERT_TRUE(driver().tap(screen_->epgButton())) << explain("no channel list button");
    ASSERT_TRUE(waitFor([&] { return panel() && !shownRows().empty() && !panelTitle().empty(); }))
        << explain("the panel showed no channels");
    advance(0.5);
  }
  // Taps the row showing `text` on the shown page.
  void tapRow(const std::string& text) {
    auto table = panel()->channelListView()->shownTableView();
    const auto rows = shownRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] != text) continue;
      table->scrollToRowAtIndexPath(ui::IndexPath::indexPathForRow(static_cast<long>(i), 0), ui::TableViewScrollPosition::middle, false);
      driver().settle();
      auto cell = table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(static_cast<long>(i), 0));
      ASSERT_TRUE(cell && driver().tap(cell)) << explain("row " + text + " could not be tapped");
      return;
    }
    FAIL() << explain("no row " + text);
  }
  // A tap on the picture once the bars have hidden after the start.
  void showBars() {
    ASSERT_TRUE(waitFor([&] { return screen_->infoBarBottomView()->isHidden(); })) << explain("the bars stay");
    driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
    ASSERT_TRUE(waitFor([&] { return !screen_->infoBarBottomView()->isHidden(); })) << explain("no bars");
  }
  // The device picker, as a long press opens it, once it shows.
  void openPicker() {
    screen_->closeFlingView();
    screen_->showFlingView();
    ASSERT_TRUE(waitFor([&] { return screen_->flingView() != nullptr; })) << explain("no device picker");
  }
  static std::string text(const std::string& key) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
  }
  static std::string upper(const std::string& s) { return platform::foundation::uppercase(s); }

  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<KLLivePlayerViewController> screen_;
};

using LivePlayerChannelPanel = LivePlayerPanelOf<40>;

TEST_F(LivePlayerChannelPanel, ItSlidesUpWhereTheGeometrySaysInEveryLayout) {
  struct Case {
    const char* name;
    bool tablet, rtl, notch;
    double x, width, height;
  };
  // x on a 667 (812 notched) by 375 phone and a 1024 by 768 tablet.
  const Case cases[] = {
      {"phone-ltr", false, false, false, 0, 212, 250},   {"phone-rtl", false, true, false, 667 - 212, 212, 250},
      {"notch-ltr", false, false, true, 44, 212, 250},   {"notch-rtl", false, true, true, 812 - 212 - 44, 212, 250},
      {"tablet-ltr", true, false, false, 0, 315, 600},   {"tablet-rtl", true, true, false, 1024 - 315, 315, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    use({c.name, c.tablet, c.rtl});
    if (c.notch) {
      ui::Screen::mainScreen().setBoundsSize({812, 375});
      ui::Screen::mainScreen().setScale(3);
    }
    ASSERT_EQ(Util::isPhoneX(), c.notch);
    open();
    openPanel();
    const ui::Rect frame = panel()->view()->frame();
    const double W = screen_->view()->bounds().width();
    const double H = screen_->view()->bounds().height();
    const double B = screen_->infoBarBottomView()->frame().height();
    EXPECT_EQ(frame, ui::Rect(c.x, H - (B - (c.tablet ? 45 : 25)) - c.height - 1, c.width, c.height));
    EXPECT_GE(frame.minX(), 0) << "on screen";
    EXPECT_LE(frame.maxX(), W) << "on screen";
    const auto& subviews = screen_->view()->subviews();
    auto at = [&](const std::shared_ptr<ui::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    EXPECT_GT(at(panel()->view()), at(screen_->infoBarBottomView())) << "the panel lies above the bar once up";
    EXPECT_EQ(screen_->epgButton()->alpha(), 0);
    keepPicture(std::string("live-channel-panel-") + c.name);
  }
}

// In a window lower than the device's screen (a tablet's column at 960 by
// 640) the column starts below the top bar, its bottom where it was: its
// heading lay under the bar.
TEST_F(LivePlayerChannelPanel, InALowWindowTheColumnStartsBelowTheTopBar) {
  struct Case {
    const char* name;
    bool tablet, rtl;
  };
  const Case cases[] = {{"tablet-ltr", true, false}, {"tablet-rtl", true, true}, {"phone-ltr", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    use({c.name, c.tablet, c.rtl});
    ui::Screen::mainScreen().setBoundsSize({960, 640});
    open();
    openPanel();
    const ui::Rect frame = panel()->view()->frame();
    const double H = screen_->view()->bounds().height();
    const double B = screen_->infoBarBottomView()->frame().height();
    const ui::Rect bar = screen_->infoBarTopView()->frame();
    ASSERT_FALSE(screen_->infoBarTopView()->isHidden());
    EXPECT_EQ(frame.maxY(), H - (B - (c.tablet ? 45 : 25)) - 1) << "the bottom stays where the geometry puts it";
    EXPECT_GE(frame.minY(), bar.maxY()) << explain("the column starts under the top bar");
    if (!c.tablet) {
      EXPECT_EQ(frame.height(), 250) << "a column that fits keeps its height";
    }
    auto title = driver().findByLabel("category title");
    ASSERT_TRUE(title);
    const ui::Rect heading = title->superview()->convertRectToView(title->frame(), screen_->view().get());
    EXPECT_GE(heading.minY(), bar.maxY()) << explain("the heading lies under the top bar");
    EXPECT_FALSE(panelTitle().empty());
    keepPicture(std::string("live-channel-panel-960x640-") + c.name);
  }
}

TEST_F(LivePlayerChannelPanel, ItOpensOnThePlayingCategoryWithThePlayingChannelSelected) {
  usePhone();
  // The second channel: the third is sold by a product the household lacks.
  open(sim::ChannelCatalogue::kFirstChannelId + 1);
  openPanel();
  auto category = KLChannelManager::getCategoryById(Any(1), nullptr);
  EXPECT_EQ(panelTitle(), upper(category->name().value_or("")));
  auto table = panel()->channelListView()->shownTableView();
  auto selected = table->indexPathForSelectedRow();
  ASSERT_TRUE(selected) << explain("no row selected");
  EXPECT_EQ(shownRows()[static_cast<std::size_t>(selected->row())], screen_->currentChannel()->name().value_or(""));
  auto cell = std::dynamic_pointer_cast<KLPlayerChannelListTableViewCell>(table->cellForRowAtIndexPath(*selected));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->channelDetailButton()->imageForState(ui::ControlStateNormal), cell->showNextProgramSelectedImage());
  // The playing channel's number and name stand out from the selection
  // colour under them (the shipped theme's selected text is of its hue).
  const auto under = KLThemeManager::sharedInstance().colorSelected();
  ASSERT_TRUE(under);
  for (const auto& label : {cell->channelNumberLabel(), cell->channelNameLabel()}) {
    EXPECT_GE(contrastRatio(label->textColor(), *under), 3.0) << label->text().value_or("") << " is drawn on its own hue";
  }
}

TEST_F(LivePlayerChannelPanel, ItWalksDownAndUpTheCategoryTreeToTheTopLevel) {
  usePhone();
  open(sim::ChannelCatalogue::kFirstChannelId, 1);
  openPanel();
  // Up from a top-level category: the top level, its buttons off.
  driver().tap(panel()->backButton());
  ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(text("RAZIV_CHANNEL_LIST_TOP_CATEGORY_TITLE")); }))
      << explain("no top level");
  advance(0.5);  // the pager comes to rest on the left page
  EXPECT_FALSE(panel()->backButton()->isEnabled());
  EXPECT_FALSE(panel()->titleButton()->isEnabled());
  EXPECT_TRUE(panel()->channelListView()->isTopLevel());
  auto themed = KLChannelManager::getCategoryById(Any(5), nullptr);
  auto kids = KLChannelManager::getCategoryById(Any(8), nullptr);
  ASSERT_TRUE(waitFor([&] {
    const auto rows = shownRows();
    return std::find(rows.begin(), rows.end(), themed->name().value_or("")) != rows.end();
  })) << explain("the top level is not on the shown page");
  // Down into a category with sub-categories, then into a leaf.
  tapRow(themed->name().value_or(""));
  ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(themed->name().value_or("")); })) << explain("not in the themed category");
  advance(0.5);
  ASSERT_TRUE(waitFor([&] {
    const auto rows = shownRows();
    return std::find(rows.begin(), rows.end(), kids->name().value_or("")) != rows.end();
  })) << explain("no sub-categories");
  EXPECT_TRUE(panel()->backButton()->isEnabled());
  tapRow(kids->name().value_or(""));
  ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(kids->name().value_or("")); }));
  advance(0.5);
  auto kidsChannels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(Any(8), nullptr);
  ASSERT_TRUE(kidsChannels && !kidsChannels->empty());
  ASSERT_TRUE(waitFor([&] { return shownRows().size() == kidsChannels->size(); })) << explain("no channels of the kids category");
  EXPECT_EQ(shownRows().front(), kidsChannels->front()->name().value_or(""));
  keepPicture("live-channel-panel-leaf-phone-ltr");
  // And back up by the title: the parent's level again.
  driver().tap(panel()->titleButton());
  ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(themed->name().value_or("")); })) << explain("not back up");
  EXPECT_EQ(panel()->currentChannelCategory()->id().intValue(), 5);
}

// The desktop's wheel over the panel's list, in the playing category and at
// the top level the title leads to: notches past either end leave the panel
// on its page (they slid the whole panel aside, names cut and the other
// page coming in).
TEST_F(LivePlayerChannelPanel, TheWheelScrollsTheListUnderThePointerAndNeverSlidesThePanelAside) {
  for (const bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "tablet" : "phone");
    close();
    pad ? useTablet() : usePhone();
    open();
    openPanel();
    for (const bool topLevel : {false, true}) {
      SCOPED_TRACE(topLevel ? "the top level" : "the playing category");
      if (topLevel) {
        driver().tap(panel()->titleButton());
        ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(text("RAZIV_CHANNEL_LIST_TOP_CATEGORY_TITLE")); }))
            << explain("no top level");
        advance(0.5);
      }
      auto pager = panel()->channelListView()->contentScrollView();
      const double page = pager->bounds().width();
      const double rest = pager->contentOffset().x;
      ASSERT_NEAR(std::fmod(rest, page), 0, 0.001) << explain("the pager is not on a page");
      auto list = panel()->channelListView()->shownTableView();
      const ui::Point over = list->convertPointToView(list->bounds().mid(), nullptr);
      ASSERT_TRUE(window()->hitTest(over, nullptr)->isDescendantOfView(list.get())) << explain("the list is out of reach");
      const double end = std::max(0.0, list->contentSize().height - list->bounds().height());
      for (const int notch : {-1, 1}) {  // towards the person, then away
        for (int turn = 0; turn < 60; ++turn) {
          window()->turnWheel(over, 0, notch);
          driver().settle();
          ASSERT_EQ(pager->contentOffset().x, rest) << explain("the panel slid after " + std::to_string(turn + 1) + " notches");
        }
        EXPECT_NEAR(list->contentOffset().y, notch < 0 ? end : 0, 0.5) << explain("the list did not reach its end");
      }
      // Over the heading above the list, too.
      auto title = panel()->titleButton();
      window()->turnWheel(title->convertPointToView(title->bounds().mid(), nullptr), 0, -3);
      driver().settle();
      EXPECT_EQ(pager->contentOffset().x, rest) << explain("the panel slid under its heading");
    }
  }
}

// The panel given the playing channel with no category (the player's
// category could not be had): going up from it shows the top level, from
// which a category's channels can be had.
TEST_F(LivePlayerChannelPanel, GoingUpWithNoCategoryShowsTheTopLevel) {
  usePhone();
  open();
  openPanel();
  panel()->setChannel(screen_->currentChannel(), nullptr);
  driver().settle();
  ASSERT_FALSE(panel()->currentChannelCategory());
  ASSERT_TRUE(panel()->backButton()->isEnabled()) << explain("no way up");
  driver().tap(panel()->backButton());
  ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(text("RAZIV_CHANNEL_LIST_TOP_CATEGORY_TITLE")); }))
      << explain("no top level");
  advance(0.5);
  EXPECT_TRUE(panel()->channelListView()->isTopLevel());
  auto themed = KLChannelManager::getCategoryById(Any(5), nullptr);
  ASSERT_TRUE(themed);
  ASSERT_TRUE(waitFor([&] {
    const auto rows = shownRows();
    return std::find(rows.begin(), rows.end(), themed->name().value_or("")) != rows.end();
  })) << explain("the top level's categories are not shown");
  keepPicture("live-channel-panel-top-without-category-phone-ltr");
  tapRow(themed->name().value_or(""));
  EXPECT_TRUE(waitFor([&] { return panelTitle() == upper(themed->name().value_or("")); })) << explain("no way down");
}

TEST_F(LivePlayerChannelPanel, TheDetailButtonOpensAndClosesAChannelsProgrammesOfToday) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    open();
    openPanel();
    const double column = variant.tablet ? 315 : 212;
    const double extra = variant.tablet ? 395 : 250;
    const ui::Rect closed = panel()->view()->frame();
    auto table = panel()->channelListView()->shownTableView();
    auto cell = std::dynamic_pointer_cast<KLPlayerChannelListTableViewCell>(
        table->cellForRowAtIndexPath(*table->indexPathForSelectedRow()));
    ASSERT_TRUE(cell);
    driver().tap(cell->channelDetailButton());
    ASSERT_TRUE(waitFor([&] {
      auto list = panel()->programListView();
      return list && !list->isHidden() && list->data().count() == 1;
    })) << explain("no programme list");
    advance(0.5);
    const auto& list = panel()->programListView();
    EXPECT_EQ(*list->data().keyAtIndex(0), text("RAZIV_CHANNEL_LIST_PROGRAM_TODAY")) << "today's, not wiped by the reset";
    EXPECT_EQ(panel()->view()->frame().width(), column + extra);
    if (variant.rightToLeft) {
      EXPECT_EQ(panel()->view()->frame().minX(), closed.minX() - extra) << "the column stays, the list opens to its left";
      EXPECT_EQ(list->frame().minX(), 0);
      EXPECT_EQ(panel()->channelListView()->frame().minX(), extra);
    } else {
      EXPECT_EQ(panel()->view()->frame().minX(), closed.minX());
      EXPECT_EQ(list->frame().minX(), column + 1);
    }
    EXPECT_GE(panel()->view()->frame().minX(), 0) << "on screen";
    keepPicture(std::string("live-channel-panel-programmes-") + variant.name);
    // The same button again closes it, and everything goes back.
    driver().tap(cell->channelDetailButton());
    advance(0.5);
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(panel()->view()->frame(), closed);
    EXPECT_EQ(panel()->channelListView()->frame().minX(), 0);
  }
}

TEST_F(LivePlayerChannelPanel, AProgrammePickedInAChannelsProgrammesOpensItsOptions) {
  usePhone();
  KLContentOptionsViewController::registerScreen();
  open();
  auto container = std::make_shared<shelltest::ContainerDouble>();
  screen_->setDelegate(container);
  openPanel();
  auto table = panel()->channelListView()->shownTableView();
  auto cell = std::dynamic_pointer_cast<KLPlayerChannelListTableViewCell>(
      table->cellForRowAtIndexPath(*table->indexPathForSelectedRow()));
  ASSERT_TRUE(cell && driver().tap(cell->channelDetailButton()));
  std::shared_ptr<ui::TableView> rows;
  ASSERT_TRUE(waitFor([&] { return (rows = std::dynamic_pointer_cast<ui::TableView>(driver().findByLabel("programme rows"))) != nullptr; }))
      << explain("no programmes shown");
  ASSERT_TRUE(waitFor([&] { return rows->indexPathForSelectedRow().has_value(); })) << explain("no programme on air marked");
  const auto onAir = *rows->indexPathForSelectedRow();
  // The programme after the one on air; late in the day the one on air is
  // the day's last, and the one before it is picked.
  const long picked = onAir.row() + 1 < rows->numberOfRowsInSection(onAir.section()) ? onAir.row() + 1 : onAir.row() - 1;
  ASSERT_GE(picked, 0) << explain("a day of one programme");
  ASSERT_TRUE(driver().selectRow(rows, ui::IndexPath::indexPathForRow(picked, onAir.section())));
  ASSERT_TRUE(waitFor([&] { return !container->presented.empty(); })) << explain("no options for the programme picked");
  EXPECT_EQ(container->presented.back()->className().find("KLContentOptions"), 0u) << container->presented.back()->className();
}

TEST_F(LivePlayerChannelPanel, AChannelWithNothingOnAirLeavesThePanelAtItsWidthAndThePictureTappable) {
  usePhone();
  open();
  openPanel();
  const ui::Rect closed = panel()->view()->frame();
  panel()->showProgramForChannelId(Any(987654));  // a channel without a guide
  ASSERT_TRUE(waitFor([&] { return panel()->view()->frame().width() == closed.width(); })) << explain("still widened");
  EXPECT_EQ(panel()->view()->frame(), closed);
  EXPECT_TRUE(panel()->programListView()->isHidden());
  // Where the list would have been, a tap reaches the picture: it closes the panel.
  const ui::Point beside(closed.maxX() + 100, closed.midY());
  auto hit = screen_->view()->hitTest(beside, nullptr);
  ASSERT_TRUE(hit);
  EXPECT_FALSE(hit->isDescendantOfView(panel()->view().get())) << explain("the panel takes taps beside it");
}

TEST_F(LivePlayerChannelPanel, ATapOnThePictureClosesThePanelWithoutTogglingTheBars) {
  usePhone();
  open();
  openPanel();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  advance(10);
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << "no timer hides the bars while the panel is open";
  driver().tapAt(picture, ui::Point(600, 100));
  advance(0.6);
  EXPECT_TRUE(panel()->view()->isHidden());
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << "the bars stay";
  EXPECT_EQ(screen_->epgButton()->alpha(), 1);
  advance(3.5);
  EXPECT_TRUE(screen_->infoBarBottomView()->isHidden()) << "the timer restarted";
}

// The channel-list button clicked right after a tap on the picture (within
// the picture's wait for a double tap) opens the panel and it stays open:
// the picture's tap no longer acts late, closing the panel just opened.
TEST_F(LivePlayerChannelPanel, TheButtonClickedRightAfterATapOnThePictureOpensThePanel) {
  usePhone();
  open();
  showBars();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  auto epg = screen_->epgButton();
  const ui::Point button = epg->convertPointToView(epg->bounds().mid(), nullptr);
  // Pressed and lifted as the window's mouse does, each gesture left to its
  // own time.
  const ui::Point onPicture = picture->convertPointToView(ui::Point(picture->bounds().midX(), 120), nullptr);
  ASSERT_EQ(window()->hitTest(onPicture, nullptr), picture) << explain("the picture is out of reach");
  driver().touchUp(driver().touchDown(onPicture));
  advance(0.1);
  auto hit = window()->hitTest(button, nullptr);
  ASSERT_TRUE(hit && hit->isDescendantOfView(epg.get())) << explain("the button is out of reach");
  driver().touchUp(driver().touchDown(button));
  advance(1);
  ASSERT_TRUE(panel()) << explain("no panel");
  EXPECT_FALSE(panel()->view()->isHidden()) << explain("the panel closed again");
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden());
}

TEST_F(LivePlayerChannelPanel, AChannelPickedInThePanelPlaysAndThePanelStaysOpen) {
  usePhone();
  open();
  openPanel();
  auto second = KLChannelManager::sharedInstance().getNextChannelWithId(screen_->currentChannel()->id());
  tapRow(second->name().value_or(""));
  EXPECT_TRUE(platform::components::ProgressOverlay::isVisible()) << explain("no loader from the tap");
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == second->id().intValue() && screen_->playerState() == 1 &&
           screen_->mediaPlayerManager()->contentId().intValue() == second->id().intValue();
  })) << explain("the channel picked did not play");
  EXPECT_FALSE(panel()->view()->isHidden());
}

TEST_F(LivePlayerChannelPanel, PickingThePlayingChannelAgainLeavesTheBarsUpUnderTheOpenPanel) {
  usePhone();
  open();
  openPanel();
  tapRow(screen_->currentChannel()->name().value_or(""));
  advance(7);
  EXPECT_FALSE(panel()->view()->isHidden());
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << explain("the bars hid under the open panel");
  EXPECT_FALSE(screen_->infoBarTopView()->isHidden());
  // Closed, the panel hands the bars back to their timer.
  driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
  advance(3.5);
  EXPECT_TRUE(screen_->infoBarBottomView()->isHidden());
}

// With the profile's films limit at 12, a channel of the line-up the limit
// locks; none when every channel is rated lower.
std::shared_ptr<KLUserChannel> lockedByTheLimit() {
  KLUserManager::sharedInstance().getCurrentUser()->setAgeRating(Any(12));
  auto channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(Any(1), nullptr);
  if (!channels) return nullptr;
  for (const auto& channel : *channels) {
    if (channel->isParentalLocked() && channel->isAvailableForWatching() && channel->type() != 3) return channel;
  }
  return nullptr;
}

// With the profile's films limit at 12, the player refuses a channel by
// what is on air: one whose programme now the limit locks, and one that it
// leaves open.
struct LockedAndOpen {
  std::shared_ptr<KLUserChannel> locked, open;
};
LockedAndOpen lockedAndOpenNow() {
  KLUserManager::sharedInstance().getCurrentUser()->setAgeRating(Any(12));
  auto lockedNow = [](const std::shared_ptr<KLUserChannel>& channel) {
    auto onAir = KLEpgManager::getCurrentProgramForChannelId(channel->id());
    return onAir ? onAir->isParentalLocked() : channel->isParentalLocked();
  };
  LockedAndOpen found;
  for (const auto& channel : KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(Any(1), nullptr).value_or(
           std::vector<std::shared_ptr<KLUserChannel>>{})) {
    if (!channel->isAvailableForWatching() || channel->type() == 3) continue;
    if (lockedNow(channel)) {
      if (!found.locked) found.locked = channel;
    } else if (!found.open && !channel->isParentalLocked()) {
      found.open = channel;
    }
  }
  return found;
}

TEST_F(LivePlayerChannelPanel, ALockedChannelPickedInThePanelIsTheReminderPanelsChannel) {
  usePhone();
  const auto found = lockedAndOpenNow();
  const auto locked = found.locked, open_ = found.open;
  ASSERT_TRUE(locked) << "nothing above 12 on air";
  ASSERT_TRUE(open_) << "every channel is locked";
  open(open_->id().intValue());
  ASSERT_TRUE(screen_->reminderListView());
  openPanel();
  tapRow(locked->name().value_or(""));
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == locked->id().intValue() && screen_->unlockButton();
  })) << explain("the locked channel was not refused");
  EXPECT_EQ(screen_->reminderListView()->currentChannelId().intValue(), locked->id().intValue())
      << "the reminder panel stayed on the channel before";
}

// From a refused channel to one that plays: the refusal goes as the other
// channel starts, not once its picture comes (slow here), so no lock
// stands over a channel that is not locked.
TEST_F(LivePlayerChannelPanel, TheRefusalGoesAsSoonAsAnOpenChannelIsPicked) {
  usePhone();
  const auto found = lockedAndOpenNow();
  const auto locked = found.locked, open_ = found.open;
  ASSERT_TRUE(locked) << "nothing above 12 on air";
  ASSERT_TRUE(open_) << "every channel is locked";
  open(open_->id().intValue());
  openPanel();
  tapRow(locked->name().value_or(""));
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == locked->id().intValue() && screen_->unlockButton();
  })) << explain("the locked channel was not refused");
  ASSERT_FALSE(screen_->playbackErrorView()->isHidden());
  sim_.addFault("GET", "/streams/live/" + open_->id().stringValue() + "/playlist.m3u8",
                sim::Fault::delayed(std::chrono::milliseconds(2000)));
  platform::testing::LogCapture log;
  tapRow(open_->name().value_or(""));
  ASSERT_TRUE(waitFor([&] { return log.contains("Play with contentId"); })) << explain("the open channel was not asked to play");
  EXPECT_TRUE(screen_->playbackErrorView()->isHidden())
      << explain("\"" + screen_->playbackErrorLabel()->text().value_or("") + "\" over a channel that is not locked");
  EXPECT_TRUE(waitFor([&] { return screen_->playerState() == 1; })) << explain("the open channel did not play");
}

TEST_F(LivePlayerChannelPanel, ClosingAndOpeningTheLockRefusesAndPlaysTheChannelAndTheProgrammesFollow) {
  usePhone();
  auto lockable = lockedByTheLimit();
  ASSERT_TRUE(lockable) << "no channel above 12 in the line-up";
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  user->setParentalyUnlocked(true);
  open(lockable->id().intValue());
  openPanel();
  auto table = panel()->channelListView()->shownTableView();
  auto cell = std::dynamic_pointer_cast<KLPlayerChannelListTableViewCell>(
      table->cellForRowAtIndexPath(*table->indexPathForSelectedRow()));
  ASSERT_TRUE(cell && driver().tap(cell->channelDetailButton()));
  ASSERT_TRUE(waitFor([&] {
    auto list = panel()->programListView();
    return list && !list->isHidden() && list->tableView()->numberOfRowsInSection(0) > 0;
  })) << explain("no programme list");
  advance(0.5);
  // What the programme list's rows say, by their titles.
  auto titles = [&] {
    std::set<std::string> shown;
    for (const auto& row : panel()->programListView()->tableView()->visibleCells()) {
      if (auto programme = std::dynamic_pointer_cast<KLPlayerProgramListTableViewCell>(row)) {
        shown.insert(programme->titleLabel()->text().value_or(""));
      }
    }
    return shown;
  };
  const std::string lockText = text("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE");
  ASSERT_FALSE(titles().count(lockText)) << explain("locked while open");

  // The lock closed from the options: refused, and the programmes hidden.
  user->setParentalyUnlocked(false);
  screen_->contentOptionActionParentalLocked();
  advance(0.5);
  ASSERT_TRUE(screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden()) << explain("no refusal");
  EXPECT_EQ(screen_->playbackErrorLabel()->text(), lockText);
  EXPECT_TRUE(screen_->unlockButton());
  EXPECT_EQ(titles(), std::set<std::string>{lockText}) << explain("the programme list still names the programmes");
  keepPicture("live-locked-from-options-phone-ltr");

  // Opened again: it plays, and the programmes show.
  user->setParentalyUnlocked(true);
  screen_->contentOptionActionParentalUnLocked();
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && screen_->playbackErrorView()->isHidden() && !screen_->unlockButton(); }))
      << explain("the channel did not play once open");
  EXPECT_FALSE(titles().count(lockText)) << explain("the programme list still says locked");
}

// The operator's theme asks for the search beside the clock: its button is
// on the screen in every layout, a notched phone's too (the back button 10
// in from its edge, the clock 8), and a tap on it opens the search, whose
// channel then plays.
TEST_F(LivePlayerChannelPanel, ASearchOpenedByItsButtonInThePlayerSwitchesItsChannel) {
  KLContentSearchViewController::registerScreen();
  auto& theme = KLThemeManager::sharedInstance();
  theme.parseAndUpdateConfigData(platform::base::Dictionary{{"search-layout", Any(1)}}, false);
  struct Case {
    const char* name;
    bool tablet, rtl, notch;
  };
  const Case cases[] = {{"phone-ltr", false, false, false},  {"phone-rtl", false, true, false},
                        {"tablet-ltr", true, false, false},  {"tablet-rtl", true, true, false},
                        {"notch-ltr", false, false, true},   {"notch-rtl", false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    use({c.name, c.tablet, c.rtl});
    if (c.notch) {
      ui::Screen::mainScreen().setBoundsSize({812, 375});
      ui::Screen::mainScreen().setScale(3);
    }
    ASSERT_EQ(Util::isPhoneX(), c.notch);
    open();
    auto container = std::make_shared<shelltest::ContainerDouble>();
    screen_->setDelegate(container);
    showBars();
    const double W = screen_->view()->bounds().width();
    auto search = driver().findByLabel("search button");
    ASSERT_TRUE(search) << explain("no search button");
    const ui::Rect button = search->convertRectToView(search->bounds(), nullptr);
    EXPECT_GE(button.minX(), 0) << explain("the search button is past the window's edge");
    EXPECT_LE(button.maxX(), W) << explain("the search button is past the window's edge");
    const ui::Rect back = screen_->backButton()->frame();
    const ui::Rect clock = screen_->dateWithSearchView()->frame();
    const double backInset = c.notch ? 10 : (c.tablet ? 10 : 5);
    EXPECT_EQ(c.rtl ? W - back.maxX() : back.minX(), backInset);
    EXPECT_EQ(c.rtl ? clock.minX() : W - clock.maxX(), c.notch ? 8 : 0);
    EXPECT_FALSE(clock.intersects(back));
    keepPicture(std::string("live-player-search-") + c.name);
    ASSERT_TRUE(driver().tap(search)) << explain("the search button does not take the tap");
    auto opened = container->lastPresented<KLContentSearchViewController>();
    ASSERT_TRUE(opened) << explain("no search");
    EXPECT_EQ(opened->searchDelegate(), std::dynamic_pointer_cast<KLContentSearchViewControllerDelegate>(screen_));
    if (c.notch || c.tablet || c.rtl) continue;
    // The second channel, which the household may watch.
    const Any other(sim::ChannelCatalogue::kFirstChannelId + 1);
    opened->contentOptionActionSwitchToChannelWithChannelId(other, Any(1));
    ASSERT_TRUE(waitFor([&] {
      return screen_->currentChannel()->id().intValue() == other.intValue() && screen_->playerState() == 1 &&
             screen_->mediaPlayerManager()->contentId().intValue() == other.intValue();
    })) << explain("the channel picked in the search did not play");
  }
  theme.parseAndUpdateConfigData(theme.p_themeConfiguration(), false);
}

TEST_F(LivePlayerChannelPanel, TheTapsOnThePictureAndTheErrorViewGoWithThePlayer) {
  usePhone();
  open();
  screen_->mediaPlayerManagerDidFail();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  auto error = screen_->playbackErrorView();
  ASSERT_TRUE(picture && error);
  ASSERT_FALSE(picture->gestureRecognizers().empty());
  std::weak_ptr<KLLivePlayerViewController> gone = screen_;
  window()->setRootViewController(nullptr);
  close();
  platform::dispatch::drainMain();
  ASSERT_TRUE(gone.expired()) << "the player is still held";
  EXPECT_TRUE(picture->gestureRecognizers().empty()) << "the picture kept the player's taps";
  EXPECT_TRUE(error->gestureRecognizers().empty());
  EXPECT_FALSE(error->superview());
}

// The root container's part: the player's parent, over which the help shows.
class PlayerHolder : public KLBaseViewController {};

// The tips keep the bars up while they show; bars whose time ran out under
// them hide after their time once the tips are closed, not never.
TEST_F(LivePlayerChannelPanel, BarsWhoseTimeRanOutUnderTheTipsHideOnceTheTipsAreClosed) {
  usePhone();
  KLHelpSettings::sharedInstance().resetAllHelp();
  KLChannelManager::sharedInstance().setCurrentChannel(Any(sim::ChannelCatalogue::kFirstChannelId), Any(1));
  auto holder = std::make_shared<PlayerHolder>();
  screen_ = std::make_shared<KLLivePlayerViewController>();
  holder->addChildViewController(screen_);
  screen_->view()->setFrame(holder->view()->bounds());
  holder->view()->addSubview(screen_->view());
  show(holder);
  screen_->didMoveToParentViewController(holder);
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && holder->helpOverlay(); }))
      << explain("no help over the player");
  advance(10);
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << "the tips keep the bars up";
  ASSERT_TRUE(driver().tap(holder->helpOverlay()->closeAllButton()));
  ASSERT_TRUE(waitFor([&] { return !holder->helpOverlay() || !holder->helpOverlay()->superview(); }))
      << explain("the tips stayed");
  advance(10);
  EXPECT_TRUE(screen_->infoBarBottomView()->isHidden()) << explain("the bars stayed up");
  close();
}

TEST_F(LivePlayerChannelPanel, TheHelpShowsEightTipsOnceTheLastThreeOnThePanelItOpens) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    KLHelpSettings::sharedInstance().resetAllHelp();
    KLChannelManager::sharedInstance().setCurrentChannel(Any(sim::ChannelCatalogue::kFirstChannelId), Any(1));
    auto holder = std::make_shared<PlayerHolder>();
    screen_ = std::make_shared<KLLivePlayerViewController>();
    holder->addChildViewController(screen_);
    screen_->view()->setFrame(holder->view()->bounds());
    holder->view()->addSubview(screen_->view());
    show(holder);
    screen_->didMoveToParentViewController(holder);
    ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && holder->helpOverlay(); }))
        << explain("no help over the player");
    auto overlay = holder->helpOverlay();
    EXPECT_EQ(overlay->superview(), holder->view());
    EXPECT_EQ(overlay->helpForScreen(), 6u);
    const auto& tips = overlay->itemsDataArray();
    ASSERT_EQ(tips.size(), 8u);
    EXPECT_EQ(screen_->helpItemsAdded(), 8);
    const bool rtl = variant.rightToLeft;
    auto centre = [](const std::shared_ptr<ui::View>& v) { return v->frame().mid(); };
    const ui::Point middle = screen_->view()->bounds().mid();
    struct Expected {
      const char* key;
      std::optional<ui::Point> centre;
      std::uint64_t alignment, type;
      bool upsidedown;
    };
    const Expected expected[] = {
        {"RAZIV_HELP_FLING_TO_TV", middle, 2, 2, false},
        {"RAZIV_HELP_SWIPE_UPDOWN_TO_CHANGE_CHANNEL", middle, 2, 5, false},
        {"RAZIV_HELP_TAP_TO_SEE_MORE_DETAILS", centre(screen_->optionButton()), rtl ? 3u : 1u, 1, true},
        {"RAZIV_HELP_SWIPE_FOR_PREVIOUS_PROGRAM_INFO", middle, 2, 4, false},
        {"RAZIV_HELP_TAP_TO_CHOOSE_DIFFERENT_CHANNEL", centre(screen_->epgButton()), rtl ? 1u : 3u, 1, true},
        {"RAZIV_HELP_TAP_TO_CHOOSE_CHANNEL", std::nullopt, rtl ? 3u : 1u, 1, false},
        {"RAZIV_HELP_TAP_TO_SEE_SCHEDULE", std::nullopt, rtl ? 3u : 1u, 1, false},
        {"RAZIV_HELP_SWIPE_FOR_PARENT_CAT", std::nullopt, rtl ? 3u : 1u, 4, false},
    };
    for (std::size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(expected[i].key);
      EXPECT_EQ(tips[i]->text, text(expected[i].key));
      if (expected[i].centre) {
        EXPECT_EQ(tips[i]->centerPoint, *expected[i].centre);
      }
      EXPECT_EQ(tips[i]->helpItemAligment, expected[i].alignment);
      EXPECT_EQ(tips[i]->helpItemType, expected[i].type);
      EXPECT_EQ(tips[i]->upsidedown, expected[i].upsidedown);
    }
    keepPicture(std::string("live-help-first-") + variant.name);
    // Tap by tap to the sixth: the channel panel opens under it.
    EXPECT_FALSE(panel() && !panel()->view()->isHidden());
    for (int i = 0; i < 5; ++i) driver().tap(overlay);
    advance(0.5);
    EXPECT_EQ(overlay->currentIndex(), 5);
    ASSERT_TRUE(panel() && !panel()->view()->isHidden()) << explain("the panel did not open for the sixth tip");
    const ui::Rect f = panel()->view()->frame();
    const double schedule = rtl ? 30 : f.width() - 30;
    EXPECT_EQ(tips[5]->centerPoint, ui::Point(f.minX() + f.width() / 2, f.minY() + 55));
    EXPECT_EQ(tips[6]->centerPoint, ui::Point(f.minX() + schedule, f.minY() + 55));
    EXPECT_EQ(tips[7]->centerPoint, tips[5]->centerPoint);
    // While the help is up the panel stays: a tap on the picture reaches the overlay.
    screen_->hideChannelListWithInfoBarTimerEnabled(true);
    EXPECT_FALSE(panel()->view()->isHidden());
    driver().tap(overlay);
    keepPicture(std::string("live-help-schedule-") + variant.name);
    // Closed for good: the next start builds nothing more and shows nothing.
    driver().tap(overlay->closeAllButton());
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(KLHelpSettings::sharedInstance().shouldShowHelpForScreen(6));
    screen_->checkAndAddHelp();
    driver().settle();
    EXPECT_EQ(screen_->helpItems().size(), 8u);
    EXPECT_FALSE(holder->helpOverlay()->superview());
    screen_->view()->removeFromSuperview();
    screen_->removeFromParentViewController();
  }
}

TEST_F(LivePlayerChannelPanel, TheHouseholdsRunningRecordingTheMiddlewareAnswersIsListedAndJumpsToItsChannel) {
  // Marko's instant recording of the second channel runs on the middleware,
  // started on no screen of this app.
  const Any recorded(sim::ChannelCatalogue::kFirstChannelId + 1);
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    open();
    auto panel = screen_->recordingListView();
    ASSERT_TRUE(panel);
    showBars();
    ASSERT_TRUE(waitFor([&] { return !panel->isHidden() && panel->tableView()->numberOfRowsInSection(0) == 1; }))
        << explain("no running recording shown");
    EXPECT_TRUE(panel->isInstantRecordingActiveForChannelId(recorded));
    EXPECT_EQ(panel->frame().height(), (variant.tablet ? 44 : 40) + 10);
    EXPECT_EQ(panel->frame().maxX(), screen_->view()->bounds().width()) << "at the right edge";
    // The recording still runs: its heading says so, not that it is done.
    auto first = std::dynamic_pointer_cast<KLPlayerRecordingListTableViewCell>(
        panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(first && first->recordLabel());
    EXPECT_EQ(first->recordLabel()->text(), "Recording");
    EXPECT_FALSE(first->recordLabel()->isHidden());
    EXPECT_FALSE(driver().findByLabel("Recorded")) << explain("a running recording called recorded");
    keepPicture(std::string("live-recordings-") + variant.name);
    auto row = panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(row && driver().tap(row)) << explain("the recording's row could not be tapped");
    ASSERT_TRUE(waitFor([&] {
      return screen_->currentChannel()->id().intValue() == recorded.intValue() && screen_->playerState() == 1 &&
             screen_->mediaPlayerManager()->contentId().intValue() == recorded.intValue();
    })) << explain("the recording's channel did not play");
  }
}

// The device picker opened over the running recordings: the panel goes
// while the picker is up, so no device's name is drawn over its "Recording"
// heading, and comes back as it was once the picker is closed.
TEST_F(LivePlayerChannelPanel, TheDevicePickerLiesOverNoRunningRecordingsPanel) {
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 2}}, true);
  platform::cast::DeviceScanner::setConfiguredReceivers(
      platform::cast::DeviceScanner::parseReceiverList("10.0.0.10:8009/Living room;10.0.0.11:8009/Living Room TV"));
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    open();
    auto recordings = screen_->recordingListView();
    ASSERT_TRUE(recordings);
    showBars();
    ASSERT_TRUE(waitFor([&] { return !recordings->isHidden() && recordings->tableView()->numberOfRowsInSection(0) == 1; }))
        << explain("no running recording shown");
    ASSERT_EQ(recordings->alpha(), 1);
    openPicker();
    ASSERT_TRUE(waitFor([&] { return driver().findByText("Living room") != nullptr; })) << explain("no device in the picker");
    keepPicture(std::string("live-device-picker-over-recordings-") + variant.name);
    EXPECT_EQ(recordings->alpha(), 0) << explain("the running recordings lie under the picker");
    ASSERT_TRUE(window()->pressEscapeKey());
    driver().settle();
    EXPECT_FALSE(screen_->flingView());
    EXPECT_EQ(recordings->alpha(), 1) << explain("the running recordings did not come back");
  }
}

TEST_F(LivePlayerChannelPanel, ARunningRecordingStartedHereJoinsThePanelAndSwitchesToItsChannel) {
  usePhone();
  // An instant recording of another channel the household may watch (the
  // third and fourth are refused; the second records already), running,
  // with nothing on air now the player would refuse (a programme barred from
  // phones, locked or sold apart).
  Any recorded;
  auto channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(Any(1), nullptr);
  ASSERT_TRUE(channels);
  for (const auto& channel : *channels) {
    const long long id = channel->id().intValue();
    if (id <= sim::ChannelCatalogue::kFirstChannelId + 2 ||
        id == sim::ChannelCatalogue::kFirstChannelId + 3 || !channel->isInstantRecordable() ||
        !channel->isAvailableForWatching()) {
      continue;
    }
    if (auto onAir = KLEpgManager::getCurrentProgramForChannelId(channel->id());
        onAir && (onAir->barred() || onAir->isParentalLocked() || onAir->isPayPerView())) {
      continue;
    }
    recorded = channel->id();
    break;
  }
  ASSERT_FALSE(recorded.isNull()) << "no channel to record";
  ASSERT_TRUE(KLRecordingManager::startRecording(2, recorded, nullptr)) << "no instant recording";
  open();
  auto panel = screen_->recordingListView();
  ASSERT_TRUE(panel);
  // The bars shown (no reminder is due): the running recordings with them,
  // the middleware's of the second channel and this one, by their start.
  showBars();
  ASSERT_TRUE(waitFor([&] { return !panel->isHidden() && panel->tableView()->numberOfRowsInSection(0) == 2; }))
      << explain("the running recordings are not both shown");
  EXPECT_TRUE(panel->isInstantRecordingActiveForChannelId(recorded));
  EXPECT_FALSE(panel->isInstantRecordingActiveForChannelId(screen_->currentChannel()->id()));
  EXPECT_EQ(panel->frame().height(), 2 * 40 + 10);
  keepPicture("live-recordings-two-phone-ltr");
  auto row = panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(1, 0));
  ASSERT_TRUE(row && driver().tap(row)) << explain("the recording's row could not be tapped");
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == recorded.intValue() && screen_->playerState() == 1 &&
           screen_->mediaPlayerManager()->contentId().intValue() == recorded.intValue();
  })) << explain("the recording's channel did not play");
}

TEST_F(LivePlayerChannelPanel, SharingOffersTheProgrammeOnAirUnderTheSimulatedMiddlewaresTheme) {
  // The theme the simulated middleware hands out, over the shipped one: the
  // walk shares from the player.
  const auto theme = platform::base::FileUtil::readFile(lumidor_test::sourcePath("sim/data/theme/theme.json"));
  ASSERT_TRUE(theme);
  const auto values = platform::foundation::JSONSerialization::parse(*theme);
  ASSERT_TRUE(values && values->getDictionary());
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(*values->getDictionary(), true);
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    open();
    showBars();
    ASSERT_FALSE(screen_->shareButton()->isHidden()) << explain("the theme hides the share button");
    // The running recordings show with the bars; the button is not under them.
    auto recordings = screen_->recordingListView();
    ASSERT_TRUE(waitFor([&] { return !recordings->isHidden() && recordings->frame().height() > 0; }));
    EXPECT_FALSE(screen_->shareButton()->frame().intersects(recordings->frame())) << explain("under the recordings");
    // The operator's serif is wider: the row still reads whole, heading and
    // name (on a tablet both were cut), the panel at the trailing edge.
    auto row = std::dynamic_pointer_cast<KLPlayerRecordingListTableViewCell>(
        recordings->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitFor([&] { return !row->channelLabel()->text().value_or("").empty(); })) << explain("no channel name");
    row->layoutIfNeeded();
    for (const auto& label : {row->recordLabel(), row->channelLabel()}) {
      EXPECT_FALSE(label->textLayout().truncated) << explain(label->displayedLines().front());
      EXPECT_EQ(label->displayedPointSize(), label->font()->pointSize());
      EXPECT_LE(label->frame().maxX(), row->contentView()->bounds().width());
      EXPECT_GE(label->frame().minX(), 0);
    }
    EXPECT_FALSE(row->recordLabel()->frame().intersects(row->channelLabel()->frame()));
    EXPECT_EQ(recordings->frame().maxX(), screen_->view()->bounds().width()) << "at the right edge";
    EXPECT_LE(recordings->frame().width(), 0.45 * screen_->view()->bounds().width());
    keepPicture(std::string("live-recordings-serif-") + variant.name);
    ASSERT_TRUE(driver().tap(screen_->shareButton())) << explain("no share button");
    ASSERT_TRUE(waitFor([&] { return topScreen<ui::ActivityViewController>() != nullptr; })) << explain("no share sheet");
    auto sheet = topScreen<ui::ActivityViewController>();
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    const auto* item = std::get_if<Any>(&sheet->activityItems().front());
    ASSERT_TRUE(item);
    auto model = item->getObject<ProgramViewModel>();
    ASSERT_TRUE(model) << "not a programme";
    EXPECT_EQ(model->title(), ProgramViewModel::initWithProgram(screen_->currentProgram())->title());
    keepPicture(std::string("live-share-") + variant.name);
    sheet->dismissViewControllerAnimated(false, nullptr);
    driver().settle();
  }
  // The shipped theme again for the tests after this one.
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(KLThemeManager::sharedInstance().p_themeConfiguration(), false);
}

// The walk's sharing from the player: paused and played again, the
// programme shared and the sheet put away, the bars (with the running
// recordings beside them) hide by themselves after their time, whenever
// their time ran out: before the share, while the sheet was up, or after.
TEST_F(LivePlayerChannelPanel, TheBarsHideByThemselvesAfterTheShareSheetWhateverWasInFrontWhenTheirTimeRanOut) {
  struct Case {
    const char* name;
    double beforeShare, withSheet;  // seconds of the clock at each
  };
  const Case cases[] = {{"at once", 0, 0}, {"sheet up past their time", 0, 8}, {"sheet up a moment", 0, 1.5},
                        {"share after their time", 8, 0}, {"both", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    usePhone();
    open();
    showBars();
    auto playPause = driver().findByLabel("play pause");
    ASSERT_TRUE(playPause && driver().tap(playPause)) << explain("no pause");
    ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 3; })) << explain("not paused");
    ASSERT_TRUE(waitFor([&] { return !screen_->recordingListView()->isHidden(); }))
        << explain("no running recordings beside the bars");
    ASSERT_TRUE(driver().tap(playPause)) << explain("no play");
    advance(c.beforeShare);
    ASSERT_EQ(headless::tapOn("share"), "");
    ASSERT_TRUE(waitFor([&] { return topScreen<ui::ActivityViewController>() != nullptr; })) << explain("no share sheet");
    advance(c.withSheet);
    ASSERT_EQ(headless::goBack(), "");
    ASSERT_TRUE(waitFor([&] { return !topScreen<ui::ActivityViewController>(); })) << explain("the sheet stayed");
    EXPECT_EQ(headless::waitGone("play pause", 30), "");
    EXPECT_TRUE(screen_->infoBarBottomView()->isHidden() || screen_->infoBarBottomView()->alpha() == 0);
  }
}

// The walk's way to another channel: a tap on its running recording, then
// pause and play at once. Until the channel plays, play and pause would act
// on the channel before it (the pause was lost, or play went back to the
// channel before under bars naming the new one): the button waits, as a
// person waits for it; then the pause holds and play plays the new channel
// live, and the bars go by themselves.
TEST_F(LivePlayerChannelPanel, PlayAndPauseTappedAsAChannelLoadsActOnThatChannel) {
  usePhone();
  open();
  showBars();
  ASSERT_TRUE(waitFor([&] { return !screen_->recordingListView()->isHidden(); }))
      << explain("no running recordings beside the bars");
  auto button = [&] { return screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypePlayPause); };
  auto playing = [&](const char* channel) {
    const auto& resource = screen_->mediaPlayerManager()->currentMediaResource();
    return resource && resource->src().find(std::string("/live/") + channel + "/") != std::string::npos;
  };
  // The channel's stream is slow to come: the taps come while it loads.
  sim_.addFault("GET", "/streams/live/102/playlist.m3u8", sim::Fault::delayed(std::chrono::milliseconds(2500)));
  ASSERT_EQ(headless::tapOn("TV Slovenija 2"), "");
  ASSERT_EQ(headless::waitFor("2. TV Slovenija 2", 30), "");
  if (screen_->playerState() != 1 || !playing("102")) {
    EXPECT_FALSE(button()->isEnabled()) << explain("pause offered before the channel plays");
  }
  // The stream comes in real time: on a busy machine later than the tap's
  // own wait, which counts the app's clock.
  ASSERT_TRUE(waitFor([&] { return button()->isEnabled(); })) << explain("play pause stays disabled");
  ASSERT_EQ(headless::tapOn("play pause"), "");
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 3; })) << explain("not paused");
  EXPECT_TRUE(playing("102"));
  EXPECT_EQ(button()->helperAction(), KLHelperViewActionPlay) << explain("a paused channel's button offers pause");
  ASSERT_EQ(headless::tapOn("play pause"), "");
  EXPECT_TRUE(waitFor([&] { return screen_->playerState() == 1 && playing("102"); })) << explain("not channel 2 live");
  EXPECT_EQ(button()->helperAction(), KLHelperViewActionPause);
  EXPECT_EQ(headless::waitGone("play pause", 30), "");
  EXPECT_TRUE(playing("102"));
}

// A pause tapped at once after a running recording's row, as the switch
// begins: the tab is held from that tap, so the pause reaches neither the
// channel left (whose own pause the switch makes) nor the new one, which
// then plays live under bars that name it.
TEST_F(LivePlayerChannelPanel, APauseTappedAsTheRecordingsRowSwitchesReachesNoChannel) {
  usePhone();
  open();
  showBars();
  auto panel = screen_->recordingListView();
  ASSERT_TRUE(waitFor([&] { return !panel->isHidden() && panel->tableView()->numberOfRowsInSection(0) == 1; }))
      << explain("no running recordings beside the bars");
  auto button = [&] { return screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypePlayPause); };
  ASSERT_TRUE(waitFor([&] { return button()->isEnabled(); })) << explain("no pause on the first channel");
  auto playing = [&](const char* channel) {
    const auto& resource = screen_->mediaPlayerManager()->currentMediaResource();
    return resource && resource->src().find(std::string("/live/") + channel + "/") != std::string::npos;
  };
  sim_.addFault("GET", "/streams/live/102/playlist.m3u8", sim::Fault::delayed(std::chrono::milliseconds(1500)));
  platform::testing::LogCapture log;
  auto row = panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(row && driver().tap(row)) << explain("the recording's row could not be tapped");
  EXPECT_FALSE(button()->isEnabled()) << explain("pause offered as the switch began");
  driver().tap(button());
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && playing("102") && button()->isEnabled(); }))
      << explain("channel 2 did not come live");
  std::size_t pauses = 0;
  for (const auto& line : log.lines()) pauses += line.find("   - Pause") != std::string::npos;
  EXPECT_EQ(pauses, 1u) << "the tapped pause reached the player";
  EXPECT_EQ(button()->helperAction(), KLHelperViewActionPause);
  EXPECT_NE(screen_->infoBarTopView()->titleContainerView()->channelTitleCenter()->text().value_or("").find("TV Slovenija 2"),
            std::string::npos) << explain("the bars name another channel");
}

TEST_F(LivePlayerChannelPanel, TheFlingDataNamesTheChannelLiveAndThePausedPositionInWholeSeconds) {
  usePhone();
  open();
  const auto channelId = screen_->currentChannel()->id();
  // Nothing before the picker opens: its data is looked up as it opens.
  EXPECT_FALSE(screen_->getFlingData());
  // Live.
  std::optional<platform::testing::LogCapture> log(std::in_place);
  openPicker();
  auto live = screen_->getFlingData();
  ASSERT_TRUE(live);
  // The signed address's token is a secret: the fling data's log line masks it.
  const std::string address = live->contentSourceUrl.value_or("");
  const auto tokenAt = address.find("token=");
  ASSERT_NE(tokenAt, std::string::npos) << address;
  const std::string token = address.substr(tokenAt + 6, address.find('&', tokenAt) - tokenAt - 6);
  ASSERT_FALSE(token.empty());
  EXPECT_TRUE(log->contains("token=****"));
  for (const auto& line : log->lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  log.reset();
  EXPECT_EQ(live->contentId.intValue(), channelId.intValue());
  EXPECT_EQ(live->contentType, 1u);
  EXPECT_EQ(live->seekPosition, 0);
  // The address playing, signed: a receiver plays only a signed one.
  ASSERT_TRUE(screen_->mediaPlayerManager()->currentMediaResource());
  EXPECT_EQ(live->contentSourceUrl, screen_->mediaPlayerManager()->currentMediaResource()->src());
  EXPECT_EQ(live->title, ProgramViewModel::initWithProgram(screen_->currentProgram())->title());
  screen_->closeFlingView();
  // Paused: time-shift, the position cut to whole seconds.
  showBars();
  auto playPause = driver().findByLabel("play pause");
  ASSERT_TRUE(playPause && driver().tap(playPause)) << explain("no pause");
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 3 && screen_->playingProgramProgress() > 0; }))
      << explain("not paused");
  advance(2.5);
  openPicker();
  auto paused = screen_->getFlingData();
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->contentType, 1u);
  EXPECT_EQ(paused->contentId.intValue(), channelId.intValue());
  EXPECT_EQ(paused->seekPosition, static_cast<std::int64_t>(screen_->playingProgramProgress()));
  EXPECT_EQ(paused->title, ProgramViewModel::initWithProgram(screen_->currentProgram())->title());
}

// Sharing and flinging look the programme up off the main queue: the sheet
// and the picker come once it is known, also when the guide must ask the
// middleware for it (its programmes taken out of the guide's store first).
TEST_F(LivePlayerChannelPanel, SharingAndFlingOfferTheProgrammeTheGuideLooksUpOffTheMainQueue) {
  usePhone();
  open();
  const auto program = screen_->currentProgram();
  ASSERT_TRUE(program);
  auto forget = [&] {
    SQLiteStore store;
    store.deleteProgramsForDate(program->startDate());
    store.deleteProgramsForDate(platform::base::Clock::currentDate());
  };
  const std::string title = ProgramViewModel::initWithProgram(program)->title();
  showBars();
  forget();
  ASSERT_TRUE(driver().tap(screen_->shareButton())) << explain("no share button");
  ASSERT_TRUE(waitFor([&] { return topScreen<ui::ActivityViewController>() != nullptr; })) << explain("no share sheet");
  auto sheet = topScreen<ui::ActivityViewController>();
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  const auto* item = std::get_if<Any>(&sheet->activityItems().front());
  ASSERT_TRUE(item && item->getObject<ProgramViewModel>());
  EXPECT_EQ(item->getObject<ProgramViewModel>()->title(), title);
  sheet->dismissViewControllerAnimated(false, nullptr);
  driver().settle();

  forget();
  openPicker();
  // A device picked: the picker asks for the data on the main queue, where
  // nothing is looked up any more.
  forget();
  auto data = screen_->getFlingData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->title, title);
}

// Sharing and flinging wait for the guide off the main queue: while the
// middleware holds the programme's lookup (the guide's store emptied of it
// first), a timer on the main queue fires, and the sheet or the picker
// comes once the answer is in.
TEST_F(LivePlayerChannelPanel, WhileSharingAndFlingWaitForTheGuideTheMainQueueTurns) {
  usePhone();
  open();
  const auto program = screen_->currentProgram();
  ASSERT_TRUE(program);
  showBars();
  // Paused, the fling data names the programme by its id: looked up as the
  // share's is.
  auto playPause = driver().findByLabel("play pause");
  ASSERT_TRUE(playPause && driver().tap(playPause)) << explain("no pause");
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 3; })) << explain("not paused");
  const std::vector<std::string> lookups = {"PROGRAM_DETAILS_URL", "EPG_LIST_URL"};
  for (const auto& route : lookups) sim_.addFault("GET", route, sim::Fault::delayed(std::chrono::seconds(2)).everyTime());
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"share", [&] { ASSERT_TRUE(driver().tap(screen_->shareButton())) << explain("no share button"); },
       [&] { return topScreen<ui::ActivityViewController>() != nullptr; }},
      // The picker's data, looked up once the programme's checks let it open.
      {"fling", [&] { screen_->p_openFlingViewWithData(); }, [&] { return screen_->flingView() != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQLiteStore store;
    store.deleteProgramsForDate(program->startDate());
    store.deleteProgramsForDate(platform::base::Clock::currentDate());
    sim_.clearRequests();
    bool turnedWhileHeld = false;
    auto timer = platform::dispatch::Timer::scheduled(0.01, true, [&](platform::dispatch::Timer&) {
      for (const auto& seen : sim_.requests()) {
        if (seen.status == 0 && std::find(lookups.begin(), lookups.end(), seen.route) != lookups.end()) turnedWhileHeld = true;
      }
    });
    c.act();
    EXPECT_TRUE(waitFor([&] { return turnedWhileHeld || c.done(); }));
    EXPECT_TRUE(turnedWhileHeld) << "the main queue waited for the middleware";
    ASSERT_TRUE(waitFor(c.done)) << explain("nothing came");
    timer->invalidate();
    std::string asked;
    for (const auto& seen : sim_.requests()) asked += seen.route + " ";
    SCOPED_TRACE("asked: " + asked);
    EXPECT_TRUE(std::any_of(lookups.begin(), lookups.end(), [&](const auto& route) { return !sim_.requestsTo(route).empty(); }))
        << "the guide did not ask the middleware";
    if (auto sheet = topScreen<ui::ActivityViewController>()) sheet->dismissViewControllerAnimated(false, nullptr);
    driver().settle();
  }
}

// Enough channels for the mosaics, which come after the named channels and
// the radios, with the line-up's last ten (sold by no product) past them.
class LivePlayerMosaic : public LivePlayerPanelOf<160> {
 protected:
  // Down from the top level into `category`, its rows on the shown page.
  void walkInto(const std::string& category) {
    driver().tap(panel()->backButton());
    ASSERT_TRUE(waitFor([&] {
      const auto rows = shownRows();
      return panelTitle() == upper(text("RAZIV_CHANNEL_LIST_TOP_CATEGORY_TITLE")) &&
             std::find(rows.begin(), rows.end(), category) != rows.end();
    })) << explain("no top level with " + category);
    advance(0.5);
    tapRow(category);
    ASSERT_TRUE(waitFor([&] { return panelTitle() == upper(category); })) << explain("not in " + category);
    advance(0.5);
  }

  // The player opened anew on the first mosaic, its grid up: the channels
  // of its tiles, in their order (empty when the grid never came).
  std::vector<std::string> openOnTheFirstMosaic() {
    const auto& mosaics = sim::ChannelCatalogue::shared().mosaics();
    if (mosaics.empty()) return {};
    close();
    KLChannelManager::sharedInstance().setCurrentChannel(Any(mosaics[0]["linkedChannelID"].get<long long>()), Any(11));
    screen_ = show<KLLivePlayerViewController>();
    if (!waitFor([&] { return screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview(); })) return {};
    return screen_->currentChannel()->mosaicData()->channelIds();
  }

  std::optional<std::string> barsTitle() const {
    return screen_->infoBarTopView()->titleContainerView()->channelTitleCenter()->text();
  }
};

TEST_F(LivePlayerMosaic, TheSportMosaicPickedInThePanelLaysItsGridOverThePictureAndATilePlaysItsChannel) {
  // The mosaic's picture tells its size with its first frame, a moment
  // after the player says it plays.
  platform::media::StreamScript mosaic;
  mosaic.presentationSizeDelay = 1.5;
  platform::media::StreamCatalogue::shared().setScriptForPrefix(
      "http://127.0.0.1:" + std::to_string(port_) + "/streams/mosaic/", mosaic);
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    open();
    openPanel();
    walkInto("Mosaics");
    ASSERT_TRUE(waitFor([&] { return !shownRows().empty(); })) << explain("no mosaics");
    ASSERT_EQ(shownRows().front(), "Mozaik Šport");
    // The top level was scrolled down to reach the mosaics; their list
    // starts at its top, the first row in sight.
    auto table = panel()->channelListView()->shownTableView();
    EXPECT_EQ(table->contentOffset().y, 0) << explain("the mosaics' list opened scrolled");
    auto first = table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(first && driver().tap(first)) << explain("Mozaik Šport cannot be tapped where it shows");
    ASSERT_TRUE(waitFor([&] {
      return screen_->currentChannel()->name() == std::optional<std::string>("Mozaik Šport") && screen_->playerState() == 1 &&
             screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview();
    })) << explain("the mosaic played without its grid");
    auto grid = screen_->mosaicMatrixView();
    EXPECT_EQ(grid->frame(), screen_->mediaPlayerManager()->videoFrame()) << "over the picture";
    EXPECT_EQ(grid->subviews().size(), 4u) << "2x2";
    // A bottom tile of a channel this device can play (a stream for phones
    // and tablets), not the one focused first (top right).
    const auto ids = screen_->currentChannel()->mosaicData()->channelIds();
    ASSERT_EQ(ids.size(), 4u);
    long picked = -1;
    for (long i : {3, 2}) {
      auto channel = KLChannelManager::getChannelById(Any(std::stoll(ids[static_cast<std::size_t>(i)])), nullptr);
      if (channel && channel->hasMobileResourcesInHls()) picked = i;
    }
    ASSERT_GE(picked, 0) << "no bottom tile to play";
    auto tileChannel = platform::testing::offMain<std::shared_ptr<KLUserChannel>>([&] {
      return KLChannelManager::getChannelById(Any(std::stoll(ids[static_cast<std::size_t>(picked)])), nullptr);
    });
    ASSERT_TRUE(tileChannel);
    const std::string tileNamed =
        ChannelViewModel::initWithChannel(tileChannel)->channelNumber() + ". " + tileChannel->name().value_or("");
    // Tapped beside the open panel (and above the bar): the first tap
    // focuses the tile and closes the panel, the grid is seen whole.
    const ui::Rect b = grid->bounds();
    const ui::Point inTile(b.width() * (picked == 2 ? 0.42 : 0.58), b.height() * 0.64);
    driver().tapAt(grid, inTile);
    advance(0.6);
    EXPECT_EQ(grid->selectedCellTag(), 140 + picked) << "a first tap focuses";
    EXPECT_TRUE(panel()->view()->isHidden()) << "the focus closes the panel";
    // The bars name the focused tile's channel once its lookup lands.
    EXPECT_TRUE(waitFor([&] { return barsTitle() == tileNamed; }))
        << explain("the bars did not name the focused tile's channel, " + tileNamed + ", but " +
                   barsTitle().value_or(""));
    keepPicture(std::string("live-mosaic-") + variant.name);
    // The second picks it: its channel plays and the grid goes.
    driver().tapAt(grid, inTile);
    ASSERT_TRUE(waitFor([&] {
      return screen_->currentChannel()->id().stringValue() == ids[static_cast<std::size_t>(picked)] &&
             screen_->playerState() == 1 && !screen_->mosaicMatrixView();
    })) << explain("the tile's channel did not play");
  }
}

// While the mosaic's address loads, the channel before it still plays and
// reports its position: its picture (16:9) is not the mosaic's (4:3), and the
// grid lies over the mosaic's own.
TEST_F(LivePlayerMosaic, TheGridLiesOverTheMosaicsOwnPictureNotTheChannelPlayedBefore) {
  platform::media::StreamScript mosaic;
  mosaic.loadDelay = 3;
  mosaic.presentationSize = {1440, 1080};
  mosaic.presentationSizeDelay = 0.5;
  platform::media::StreamCatalogue::shared().setScriptForPrefix(
      "http://127.0.0.1:" + std::to_string(port_) + "/streams/mosaic/", mosaic);
  usePhone();
  open();
  const auto before = screen_->mediaPlayerManager()->videoFrame();
  ASSERT_GT(before.width(), 0);
  // Picked in the panel, the channel before plays on until the mosaic's
  // picture takes its place.
  openPanel();
  walkInto("Mosaics");
  ASSERT_TRUE(waitFor([&] { return !shownRows().empty(); })) << explain("no mosaics");
  tapRow(shownRows().front());
  ASSERT_TRUE(waitFor([&] { return screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview(); }))
      << explain("the mosaic played without its grid");
  const auto grid = screen_->mosaicMatrixView()->frame();
  const auto picture = screen_->mediaPlayerManager()->videoFrame();
  EXPECT_EQ(grid, picture) << "over the mosaic's picture";
  EXPECT_NEAR(grid.width() / grid.height(), 4.0 / 3.0, 0.01) << "the picture played before";
  EXPECT_LT(grid.width(), before.width());
  keepPicture("live-mosaic-own-picture-phone-ltr");
}

// A tile whose channel has no stream for phones and tablets: picked, it
// ends as such a channel ends anywhere in the player, with the failure text
// over the picture, never with the loader turning on.
TEST_F(LivePlayerMosaic, ATileOfAChannelWithoutAPhoneStreamEndsWithTheFailureText) {
  using platform::components::ProgressOverlay;
  // The sport mosaic's first tile shows a channel whose only stream for
  // phones is none (a set-top box's): the middleware names it there.
  const auto& catalogue = sim::ChannelCatalogue::shared();
  std::optional<long long> withoutPhoneStream;
  for (const auto& channel : catalogue.channels()) {
    if (withoutPhoneStream || channel.value("type", "") != "video") continue;
    bool phones = false;
    for (const auto& stream : channel["streams"]) {
      phones = phones || stream.value("profiles", "").find("mobile-device") != std::string::npos;
    }
    if (!phones) withoutPhoneStream = channel["id"].get<long long>();
  }
  ASSERT_TRUE(withoutPhoneStream) << "every channel of the line-up has a stream for phones";
  nlohmann::json mosaics = catalogue.mosaics();
  ASSERT_FALSE(mosaics.empty());
  mosaics[0]["listChannelId"][0] = *withoutPhoneStream;
  const long long mosaicId = mosaics[0]["linkedChannelID"].get<long long>();
  const std::string server = "http://127.0.0.1:" + std::to_string(port_);
  sim_.addFault("GET", "CHANNEL_MOSAICS_URL",
                sim::Fault::withStatus(200, sim::Catalogue::publicView({{"list", mosaics}, {"nextPageLink", "null"}}, server).dump(),
                                       "application/json")
                    .everyTime());

  // The mosaic has no guide: it plays with its grid and no programme.
  KLChannelManager::sharedInstance().setCurrentChannel(Any(mosaicId), Any(11));
  screen_ = show<KLLivePlayerViewController>();
  ASSERT_TRUE(waitFor([&] { return screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview(); }))
      << explain("the mosaic played without its grid");
  auto grid = screen_->mosaicMatrixView();
  auto cell = grid->viewWithTag(KLPlayerMosaicMatrixView::kFirstTileTag);
  ASSERT_TRUE(cell);
  // A first tap focuses the tile, the second chooses it.
  driver().tap(cell);
  advance(0.6);
  ASSERT_EQ(grid->selectedCellTag(), KLPlayerMosaicMatrixView::kFirstTileTag);
  driver().tap(cell);
  ASSERT_TRUE(waitFor([&] {
    return !ProgressOverlay::isVisible() && screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden();
  }, 30)) << explain("the tile's channel left the loader on, or no failure text");
  EXPECT_EQ(screen_->playbackErrorLabel()->text(), text("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR"));
  EXPECT_EQ(screen_->currentChannel()->id().intValue(), *withoutPhoneStream);
  // And so it stays: no loader comes back, no tile of the mosaic is left over the text.
  advance(10);
  EXPECT_FALSE(ProgressOverlay::isVisible()) << explain("the loader came back");
  EXPECT_FALSE(screen_->playbackErrorView()->isHidden());
  EXPECT_FALSE(screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview()) << explain("the mosaic's tiles stayed");
  keepPicture("live-mosaic-tile-without-phone-stream");
}

TEST_F(LivePlayerMosaic, AnotherMosaicGetsItsOwnGridAndTheFirstOnesGoes) {
  const auto& mosaics = sim::ChannelCatalogue::shared().mosaics();
  ASSERT_GE(mosaics.size(), 2u);
  const long long first = mosaics[0]["linkedChannelID"].get<long long>();
  const long long second = mosaics[1]["linkedChannelID"].get<long long>();
  usePhone();
  KLChannelManager::sharedInstance().setCurrentChannel(Any(first), Any(11));
  screen_ = show<KLLivePlayerViewController>();
  ASSERT_TRUE(waitFor([&] { return screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview(); }))
      << explain("the first mosaic played without its grid");
  auto before = screen_->mosaicMatrixView();
  screen_->contentOptionActionWatchLiveWithChannelId(Any(second), Any());
  ASSERT_TRUE(waitFor([&] {
    return screen_->mediaPlayerManager()->contentId().intValue() == second && screen_->mosaicMatrixView() &&
           screen_->mosaicMatrixView()->superview();
  })) << explain("the second mosaic played without a grid");
  EXPECT_NE(screen_->mosaicMatrixView(), before) << "the first mosaic's grid stayed";
  EXPECT_FALSE(before->superview());
}

// A tile's channel and its programme are looked up off the main queue as
// the tile is picked; another channel asked for at once (a running
// recording's jump) is the one that plays and that the bars name, whichever
// of the lookups lands last. Both go out in one turn of the main queue, so
// either may: a few rounds meet both orders.
TEST_F(LivePlayerMosaic, ATilesLookupsLandingAfterAnotherChannelWasAskedForLeaveThatChannelPlayingAndNamed) {
  const long long otherId = sim::ChannelCatalogue::kFirstChannelId + 1;
  auto other = platform::testing::offMain<std::shared_ptr<KLUserChannel>>(
      [&] { return KLChannelManager::getChannelById(Any(otherId), nullptr); });
  ASSERT_TRUE(other);
  const std::string named = ChannelViewModel::initWithChannel(other)->channelNumber() + ". " + other->name().value_or("");
  auto title = [&] { return barsTitle(); };
  usePhone();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto tiles = openOnTheFirstMosaic();
    ASSERT_EQ(tiles.size(), 4u) << explain("no mosaic with its grid of four");
    const Any tile(std::stoll(tiles[3]));
    screen_->mosaicMatrixViewDidSelectAtIndex(3);
    screen_->contentOptionActionSwitchToChannelWithChannelId(Any(otherId), Any());
    ASSERT_TRUE(waitFor([&] {
      return screen_->currentChannel()->id().intValue() == otherId && screen_->playerState() == 1 &&
             screen_->mediaPlayerManager()->contentId().intValue() == otherId && title() == named;
    })) << explain("the channel asked for last did not play under its name");
    // The tile's lookups wait for the same day of the guide as one made
    // now: once it has answered, theirs have landed too.
    platform::testing::offMain<bool>([&] { return KLEpgManager::getCurrentProgramForChannelId(tile) != nullptr; });
    driver().settle();
    EXPECT_EQ(title(), named) << "a tile's lookup renamed the bars";
    EXPECT_EQ(screen_->currentChannel()->id().intValue(), otherId);
    EXPECT_EQ(screen_->mediaPlayerManager()->contentId().intValue(), otherId) << "the tile's channel played instead";
    EXPECT_FALSE(screen_->mosaicMatrixView() && screen_->mosaicMatrixView()->superview()) << "the grid stayed";
  }
}

// Each focus on the grid looks its tile up off the main queue, and the
// lookups run side by side: an earlier focus's may land last. The bars name
// the tile focused last whichever lands last; a few rounds meet both orders.
TEST_F(LivePlayerMosaic, TheBarsNameTheTileFocusedLastWhicheverLookupLandsLast) {
  auto title = [&] { return barsTitle(); };
  usePhone();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto ids = openOnTheFirstMosaic();
    ASSERT_EQ(ids.size(), 4u) << explain("no mosaic with its grid of four");
    const long earlier = round % 2 ? 2 : 3, last = round % 2 ? 3 : 2;
    auto lastChannel = platform::testing::offMain<std::shared_ptr<KLUserChannel>>([&] {
      return KLChannelManager::getChannelById(Any(std::stoll(ids[static_cast<std::size_t>(last)])), nullptr);
    });
    ASSERT_TRUE(lastChannel);
    const std::string named =
        ChannelViewModel::initWithChannel(lastChannel)->channelNumber() + ". " + lastChannel->name().value_or("");
    screen_->mosaicMatrixViewDidFocusItemAtIndex(earlier);
    screen_->mosaicMatrixViewDidFocusItemAtIndex(last);
    ASSERT_TRUE(waitFor([&] { return title() == named; })) << explain("the bars never named the tile focused last");
    // Every tile's lookup waits for the same day of the guide as one made
    // now: once these have answered, the focuses' have landed too.
    for (const auto& id : ids) {
      platform::testing::offMain<bool>(
          [&] { return KLEpgManager::getCurrentProgramForChannelId(Any(std::stoll(id))) != nullptr; });
    }
    driver().settle();
    EXPECT_EQ(title(), named) << "an earlier focus's lookup renamed the bars";
  }
}

// The walk's clock step on the live player: the app's time moves on to
// half a minute before the playing channel's next programme, and with
// next-programme information on (reminders a minute ahead) the banner
// names that programme.
class LivePlayerNextProgramme : public LivePlayerPanelOf<160> {
 protected:
  // Next-programme information on, reminders a minute ahead; the app's time
  // today at noon whatever the hour the test runs at, `into` seconds into
  // the programme then on air on the first channel (negative: before its end).
  std::shared_ptr<KLProgram> startAtNoon(double into) {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    EXPECT_TRUE(user);
    if (!user) return nullptr;
    user->setAutoReminderTime(1);
    KLUserStorage::persistNextProgramInfoEnabled(true, user->id());
    // The channels play as live streams, which never end: the clock moved
    // past an hour would otherwise end the default hour of video, and with
    // it the ticks that roll the bar on.
    platform::media::StreamScript live;
    live.live = true;
    platform::media::StreamCatalogue::shared().setScriptForPrefix(
        "http://127.0.0.1:" + std::to_string(port_) + "/streams/", live);
    // The household's reminders lie around the middleware's own time, the
    // wall clock's: run near noon, one would be due with the programme the
    // step aims at and take the banner's place. None here.
    platform::testing::offMain<bool>([] {
      for (const auto& reminder : KLEpgManager::getReminders(nullptr)) {
        if (reminder) KLEpgManager::removeReminderForProgramId(reminder->programId(), nullptr);
      }
      return true;
    });
    const double now = platform::base::SystemClock().now().timeIntervalSince1970();
    clock()->set(platform::base::Date::fromTimeIntervalSince1970(std::floor(now / 86400) * 86400 + 12 * 3600));
    auto onAir = KLEpgManager::getCurrentProgramForChannelId(Any(sim::ChannelCatalogue::kFirstChannelId));
    EXPECT_TRUE(onAir);
    if (!onAir) return nullptr;
    clock()->set(into >= 0 ? onAir->startDate().dateByAddingTimeInterval(into)
                           : onAir->endDate().dateByAddingTimeInterval(into));
    return onAir;
  }
  // Plays the walk's step; its output.
  std::string playClockStep() {
    std::vector<std::string> problems;
    auto steps = headless::checkScript({"clock-to-next-programme 30", "quit"}, "clock.script", &problems);
    EXPECT_TRUE(steps) << (problems.empty() ? "" : problems[0]);
    if (!steps) return {};
    auto status = std::make_shared<std::optional<int>>();
    ::testing::internal::CaptureStdout();
    headless::playScript(std::move(*steps), [status](int s) { *status = s; });
    const bool ended = waitFor([&] { return status->has_value(); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended && *status == 0) << out;
    return out;
  }
  // The step after the banner named the programme that follows the one on
  // air, `secondsBeforeEnd` before that one's end.
  void passOverTheProgrammeAnnounced(double secondsBeforeEnd);
  bool bannerNames(const std::string& title, double clockAtMost = std::numeric_limits<double>::infinity()) {
    return waitFor([&] {
      auto label = std::dynamic_pointer_cast<ui::Label>(driver().findByLabel("next programme title"));
      return label && label->text() == std::optional<std::string>(title);
    }, 120, clockAtMost);
  }
  // The programme the bottom bar shows, by its times.
  bool barShows(const std::shared_ptr<KLProgram>& program) {
    return waitFor([&] {
      const auto& shown = screen_->infoBarBottomView()->contentData();
      return shown.startDate == std::optional(program->startDate()) && shown.endDate == std::optional(program->endDate());
    }, 120);
  }
};

TEST_F(LivePlayerNextProgramme, TheClockStepMovesToJustBeforeTheNextProgrammeWhichTheBannerNames) {
  // A minute into the programme on air, so that its banner does not show on its own.
  ASSERT_TRUE(startAtNoon(60));
  open();
  auto onAir = KLEpgManager::getCurrentProgramForChannelId(screen_->currentChannel()->id());
  ASSERT_TRUE(onAir);
  auto next = KLEpgManager::getNextProgramFrom(onAir, nullptr);
  ASSERT_TRUE(next);

  const std::string out = playClockStep();
  EXPECT_NEAR(clock()->now().timeIntervalSinceDate(next->startDate()), -30, 2) << out;
  EXPECT_NE(out.find("before \"" + next->title() + "\" begins."), std::string::npos) << out;
  ASSERT_TRUE(bannerNames(next->title())) << explain("no banner for " + next->title());
}

// As the programme on air ends the banner names the next one; the step then
// passes over it (it begins too soon, or within the minute its banner shows
// in) to the one after, past the end of the programme the bar showed: the
// bar rolls on to the programme on air, and the banner, shown once already
// since the channel was opened, names the one after it without showing again.
TEST_F(LivePlayerNextProgramme, PastAProgrammesEndTheBarRollsOnAndTheBannerNamesTheOneAfterIt) {
  passOverTheProgrammeAnnounced(20);
}

TEST_F(LivePlayerNextProgramme, AProgrammeWhoseBannerHasShownIsPassedOverThoughItBeginsLaterThanTheStepsLead) {
  passOverTheProgrammeAnnounced(50);
}

void LivePlayerNextProgramme::passOverTheProgrammeAnnounced(double secondsBeforeEnd) {
  auto ending = startAtNoon(60);
  ASSERT_TRUE(ending);
  auto next = KLEpgManager::getNextProgramFrom(ending, nullptr);
  ASSERT_TRUE(next);
  auto afterNext = KLEpgManager::getNextProgramFrom(next, nullptr);
  ASSERT_TRUE(afterNext);
  // Playing first, then shortly before the end: the player's start, slow
  // on a busy machine, moves the clock on at each look and must not carry
  // it past the end before the banner is looked for.
  open();
  clock()->set(ending->endDate().dateByAddingTimeInterval(-secondsBeforeEnd));
  ASSERT_TRUE(bannerNames(next->title(), secondsBeforeEnd - 5)) << explain("no banner for " + next->title());

  const std::string out = playClockStep();
  EXPECT_NEAR(clock()->now().timeIntervalSinceDate(afterNext->startDate()), -30, 2) << out;
  EXPECT_NE(out.find("before \"" + afterNext->title() + "\" begins."), std::string::npos) << out;
  EXPECT_TRUE(barShows(next)) << explain("the bar did not roll on to " + next->title());
  auto panel = screen_->reminderListView();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(waitFor([&] {
    auto banner = panel->automaticReminderView();
    return panel->remindersMode() == 1 && banner && banner->titleLabel()->text() == std::optional(afterNext->title());
  }, 120)) << explain("the banner does not name " + afterNext->title());
  driver().settle();
  EXPECT_FALSE(!panel->isHidden() && panel->alpha() > 0.01) << explain("the banner showed twice for one channel opened");
}

// The device's time jumps hours on (a sleep, a clock set right): the bar
// shows the programme on air then, not the one after the one it showed.
TEST_F(LivePlayerNextProgramme, AfterTheTimeJumpsHoursOnTheBarShowsTheProgrammeOnAirThen) {
  ASSERT_TRUE(startAtNoon(60));
  open();
  clock()->advance(5 * 3600);
  auto onAir = KLEpgManager::getCurrentProgramForChannelId(screen_->currentChannel()->id());
  ASSERT_TRUE(onAir);
  EXPECT_TRUE(barShows(onAir)) << explain("the bar did not show " + onAir->title());
}

// The two-page list alone: the scroll callbacks in the order a pager sends
// them, and what each script leaves.
class PlayerChannelListScroll : public platform::testing::ScreenTest {};

struct ParentCounter : KLPlayerChannelListViewDelegate {
  int parents = 0;
  void loadParentChannelCategories() override { ++parents; }
};

TEST_F(PlayerChannelListScroll, AScrollTowardsTheParentAsksOnceAndLandingThereSwapsThePages) {
  struct Step {
    char kind;  // 'b' begins a drag, 's' moves to the offset, 'e' ends decelerating (each at the offset)
    double x;
  };
  struct Case {
    const char* name;
    bool listed, topLevel;
    std::vector<Step> steps;
    int parents;
    bool swapped;
  };
  const double W = 212;
  const Case cases[] = {
      {"to the parent", true, false, {{'b', W}, {'s', W - 40}, {'s', W - 120}, {'s', 0}, {'e', 0}}, 1, true},
      // The parent asked for at the start still comes; the pages stay.
      {"turned back", true, false, {{'b', W}, {'s', W - 40}, {'s', W - 10}, {'s', W}, {'e', W}}, 1, false},
      // The jump back to the right page after landing is no turn: the next
      // swipe lands too (two exchanges bring the first table back).
      {"twice to the parent", true, false,
       {{'b', W}, {'s', W - 40}, {'s', 0}, {'e', 0}, {'b', W}, {'s', W - 40}, {'s', 0}, {'e', 0}}, 2, false},
      {"at the top level", true, true, {{'b', W}, {'s', W - 60}, {'s', 0}, {'e', 0}}, 0, false},
      {"before any list", false, false, {{'b', W}, {'s', W - 60}, {'s', 0}, {'e', 0}}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    usePhone();
    auto list = KLPlayerChannelListView::make(ui::Rect(0, 0, W, 230), 100);
    auto delegate = std::make_shared<ParentCounter>();
    list->setDelegate(delegate);
    if (c.listed) {
      list->setData(KLPlayerChannelListView::Rows(3), false, c.topLevel, Any());
      list->setData(KLPlayerChannelListView::Rows(2), true, c.topLevel, Any());  // the level above, on the left page
    }
    auto pager = list->contentScrollView();
    const auto rightBefore = list->tableView1()->frame().minX() == 0 ? list->tableView2() : list->tableView1();
    // The pager itself reports each move of its offset (scrollViewDidScroll).
    for (const auto& step : c.steps) {
      pager->setContentOffset(ui::Point(step.x, 0), false);
      if (step.kind == 'b') list->scrollViewWillBeginDragging(*pager);
      if (step.kind == 'e') list->scrollViewDidEndDecelerating(*pager);
    }
    EXPECT_EQ(delegate->parents, c.parents);
    const auto rightAfter = list->tableView1()->frame().minX() == 0 ? list->tableView2() : list->tableView1();
    EXPECT_EQ(rightAfter != rightBefore, c.swapped) << "the table landed on is on the right page again";
    if (c.swapped) {
      EXPECT_EQ(pager->contentOffset().x, W) << "the right page shows";
      const auto& left = rightAfter == list->tableView1() ? list->bufferData2() : list->bufferData1();
      EXPECT_TRUE(left.empty()) << "the page left is emptied";
    }
  }
}

}  // namespace
}  // namespace lumidor
