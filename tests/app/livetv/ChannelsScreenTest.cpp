// The channels screen as a user sees it: the category titles over pages of
// channel rows, swiping and tapping titles, a tap that plays a channel, a
// long press that opens the programme's options, the minute tick, and its
// pictures. The presenter's sources answer from a small guide of one day.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "../shell/BaseScreenDoubles.h"
#include "ChannelsTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "livetv/ChannelProgramsTableViewCell.h"
#include "livetv/ChannelsCollectionViewController.h"
#include "livetv/KLChannelsViewController.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/controls/KLLoadFailureView.h"
#include "platform/ui/Button.h"
#include "support/ScreenTest.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace lumidor {
namespace {

namespace ui = platform::ui;
using livetvtest::at;
using livetvtest::FakeSources;
using platform::base::Any;
using shelltest::ContainerDouble;
using shelltest::RoutedScreenDouble;

class ChannelsScreen : public platform::testing::ScreenTest {
 protected:
  // The base is set up first because it provides the clock that is moved here. The player and the
  // options are registered as doubles, so opening them leaves a record of the calls instead of
  // running the real screens.
  void SetUp() override {
    ScreenTest::SetUp();
    clock()->set(at("10:30:00"));
    sources_ = std::make_shared<FakeSources>();
    ChannelsModule::setSources(sources_->sources());
    shelltest::registerRoutedScreenDoubles();
    KLChannelsViewController::registerScreen();
  }
  // The reverse order of the setup: the base goes first, so whatever the screen does on its way
  // down still finds its sources and registered classes.
  void TearDown() override {
    ScreenTest::TearDown();
    ChannelsModule::setSources(std::nullopt);
    ui::ClassRegistry::reset();
    ui::Storyboard::reset();
  }

  // Shows the screen and returns once channel 1's row is visible, which takes categories, channels
  // and programmes. A test in which the load fails has to build the screen itself, since that row
  // would never come.
  std::shared_ptr<KLChannelsViewController> open() {
    container_ = std::make_shared<ContainerDouble>();
    auto screen = std::make_shared<KLChannelsViewController>();
    screen->setDelegate(container_);
    show(screen);
    EXPECT_TRUE(driver().runUntil([&] { return rowOf("Channel 1") != nullptr; }, 30)) << explain("no rows");
    return screen;
  }

  // The row showing that channel name, on the page on screen.
  std::shared_ptr<ChannelProgramsTableViewCell> rowOf(const std::string& channelName) {
    // The same name can stand on more than one page, because channels 1 and 2 belong to both All
    // and Sport. From each matching label the search climbs to the enclosing cell and takes the
    // first that is visible; null means no such row is on screen, which tests use both to wait and
    // to check an absence.
    for (const auto& label : driver().findAllByText(channelName)) {
      for (auto view = label->superview(); view; view = view->superview()) {
        if (auto row = std::dynamic_pointer_cast<ChannelProgramsTableViewCell>(view)) {
          if (driver().isVisible(*row)) return row;
        }
      }
    }
    return nullptr;
  }
  // Collects the buttons in the order of the bar's subviews, which the tests take as the category
  // index. Subviews of another type are skipped.
  std::vector<std::shared_ptr<KLCategoryMenuButton>> titles(const KLChannelsViewController& screen) const {
    std::vector<std::shared_ptr<KLCategoryMenuButton>> found;
    for (const auto& view : screen.categoriesTitleScrollView()->subviews()) {
      if (auto button = std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) found.push_back(button);
    }
    return found;
  }
  // Selection is read from the highlight colour, as a user would see it. The result is empty when
  // no title is highlighted, and the first one in bar order when several are.
  std::string selectedTitle(const KLChannelsViewController& screen) const {
    const auto focus = KLThemeManager::sharedInstance().colorFocusBackground();
    for (const auto& button : titles(screen)) {
      if (button->backgroundColor() == focus) return button->textLabel()->text().value_or("");
    }
    return "";
  }
  std::shared_ptr<ui::CollectionView> pages(const KLChannelsViewController& screen) const {
    return screen.channelsCollectionViewController()->collectionView();
  }
  // The overlay is asked through a static call and not through the screen, so a loader left behind
  // by any part of it is noticed.
  static bool loaderShown() { return platform::components::ProgressOverlay::isVisible(); }

  std::shared_ptr<FakeSources> sources_;
  std::shared_ptr<ContainerDouble> container_;
};

TEST_F(ChannelsScreen, ShowsTheCategoryTitlesOverTheRowsOfTheFirstCategory) {
  auto screen = open();
  auto names = titles(*screen);
  ASSERT_EQ(names.size(), 3u);
  // The category is called "All" in the data; the capitals are made by the title bar.
  EXPECT_EQ(names[0]->textLabel()->text(), "ALL");
  EXPECT_EQ(names[1]->textLabel()->text(), "SPORT");
  EXPECT_EQ(names[2]->textLabel()->text(), "FAVOURITES");
  EXPECT_EQ(selectedTitle(*screen), "ALL");
  EXPECT_DOUBLE_EQ(screen->categoriesTitleScrollView()->frame().size.height, 30);

  auto one = rowOf("Channel 1");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->channelNumber()->text(), "1");
  EXPECT_EQ(one->currentProgramTitle()->text(), "Programme 11");
  EXPECT_EQ(one->currentProgramGenres()->text(), "detailed") << "a \"nil\" description is completed";
  EXPECT_EQ(one->nextProgramTitle()->text(), "Programme 12");
  // At 10:30 half of programme 11 has run, hence 0.5. The tolerance leaves room for the little
  // time that passes while the screen opens.
  EXPECT_NEAR(one->programProgress()->progress(), 0.5, 1e-2);
  // Between programmes: nothing on air, nothing next.
  auto two = rowOf("Channel 2");
  ASSERT_TRUE(two);
  // With neither slot filled, both titles show the same placeholder, the times show dashes and the
  // bar is empty.
  EXPECT_EQ(two->currentProgramTitle()->text(), "No programme information available");
  EXPECT_EQ(two->nextProgramTitle()->text(), "No programme information available");
  EXPECT_EQ(two->startTime()->text(), "-- : --");
  EXPECT_EQ(two->endTime()->text(), "-- : --");
  EXPECT_DOUBLE_EQ(two->programProgress()->progress(), 0);
  EXPECT_FALSE(loaderShown()) << explain("the loader stayed up");
}

TEST_F(ChannelsScreen, AProgrammeWithoutASuccessorIsNotShownTwice) {
  // Added before the screen opens, so the first load delivers it. It covers 10:30 and nothing on
  // channel 3 starts at 12:00, so the next slot has to show the placeholder and not the film
  // again.
  sources_->guide.push_back(livetvtest::programme(31, 3, "10:00:00", "12:00:00", "The long film"));
  auto screen = open();
  auto three = rowOf("Channel 3");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->currentProgramTitle()->text(), "The long film");
  EXPECT_EQ(three->nextProgramTitle()->text(), "No programme information available");
}

TEST_F(ChannelsScreen, SwipingAndTappingTitlesKeepTitlesAndPagesTogether) {
  auto screen = open();
  auto collection = pages(*screen);
  // A page is as wide as the collection, so category n lies at offset n times this width.
  const double width = collection->frame().size.width;
  driver().dragScrollView(collection, {width, 0}, {1, 0});
  driver().finishGestures();
  ASSERT_TRUE(driver().runUntil([&] { return selectedTitle(*screen) == "SPORT"; }))
      << explain("swipe") << " offset " << collection->contentOffset().x << " direction "
      << static_cast<int>(screen->channelsCollectionViewController()->lastScrollDirection());
  // Channel 1 is on both pages, so its row alone would prove nothing; the absence of channel 3
  // shows that All has gone.
  EXPECT_TRUE(driver().runUntil([&] { return rowOf("Channel 1") && !rowOf("Channel 3"); }))
      << explain("the Sport page shows channels 1 and 2");
  driver().tap(titles(*screen)[0]);
  ASSERT_TRUE(driver().runUntil([&] { return collection->contentOffset().x == 0; })) << explain("title tap");
  EXPECT_EQ(selectedTitle(*screen), "ALL");
  // Dragging back to the left page reports it; a drag released where it began reports nothing.
  driver().tap(titles(*screen)[2]);
  // Title 2 goes straight to twice the width, past the Sport page between.
  ASSERT_TRUE(driver().runUntil([&] { return collection->contentOffset().x == 2 * width; }));
  EXPECT_EQ(selectedTitle(*screen), "FAVOURITES");
  EXPECT_FALSE(loaderShown()) << explain("favourites without ids leave no loader up");
}

TEST_F(ChannelsScreen, ATapOnAChannelPlaysItLive) {
  auto screen = open();
  ASSERT_TRUE(driver().tap(rowOf("Channel 2")));
  // The container double records what it is asked to present, so the list filling up is the sign
  // that the tap was routed.
  ASSERT_TRUE(driver().runUntil([&] { return !container_->presented.empty(); })) << explain("no player");
  auto player = container_->lastPresented();
  ASSERT_TRUE(player);
  // The nib's name tells which screen was opened, since a double stands in its place.
  EXPECT_EQ(player->nib, "KLLivePlayerViewController~iPhone");
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId().intValue(), 2);
  // This is a category's id, not a page index: the tap was made on the first page, which has index
  // 0.
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelCategoryId().intValue(), 6);
}

TEST_F(ChannelsScreen, ALongPressOpensTheOptionsOfTheProgrammeOnAir) {
  auto screen = open();
  ASSERT_TRUE(driver().longPress(rowOf("Channel 1")));
  ASSERT_TRUE(driver().runUntil([&] { return !container_->presented.empty(); })) << explain("no options");
  auto options = container_->lastPresented();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->nib, "KLContentOptionsProgramViewController");
  // The list keeps the order of the calls: the action delegate is in place before the content is
  // set. The content is programme 11, the one on air, and not its successor 12.
  EXPECT_EQ(options->calls, (std::vector<std::string>{"setActionDelegate", "setContentId 11 nil 1"}));
  // A long press goes through several states, such as began and ended, so a handler that acted on
  // each of them would present more than once.
  EXPECT_EQ(container_->presented.size(), 1u) << "one report per press";
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId().intValue(), 1);
  // "Watch live" from the options plays the channel made current.
  auto delegate = options->actionDelegate.lock();
  // The options hold their delegate weakly, so this also checks that it is still alive while they
  // are shown.
  ASSERT_TRUE(delegate);
  ASSERT_TRUE(delegate->respondsToAction(KLContentOptionsViewControllerDelegate::Action::watchLiveWithChannelId));
  // Both arguments are empty, so the channel to play can come only from the channel manager, where
  // the long press put it.
  delegate->contentOptionActionWatchLiveWithChannelId(Any(), Any());
  // The player is added after the options, which makes two screens presented and the last one the
  // player.
  ASSERT_EQ(container_->presented.size(), 2u);
  EXPECT_EQ(container_->lastPresented()->nib, "KLLivePlayerViewController~iPhone");
}

TEST_F(ChannelsScreen, ALongPressOnAChannelWithNothingOnAirMakesItCurrent) {
  auto screen = open();
  // Starts from channel 1, so finding channel 2 afterwards must be the work of the press.
  KLChannelManager::sharedInstance().setCurrentChannel(Any(1), Any(6));
  ASSERT_TRUE(driver().longPress(rowOf("Channel 2")));
  // Nothing is expected to open, so there is no event to wait for; the screen is left to come to
  // rest before the check.
  driver().settle();
  EXPECT_TRUE(container_->presented.empty()) << "no programme, no options";
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId().intValue(), 2);
}

TEST_F(ChannelsScreen, TheMinuteTickMovesTheBarsAndRefreshesEndedAndBegunProgrammes) {
  std::atomic<int> ticks{0};
  int observer = 0;
  // The address of the local variable serves as the listener's key. Listening starts before the
  // screen opens, so the tick sent on appearing is counted.
  KLEventManager::listenForEvent(KLEventCurrentProgramUpdateProgressTick, &observer,
                                 [&](const platform::foundation::Notification&) { ++ticks; });
  auto screen = open();
  EXPECT_EQ(ticks.load(), 1) << "one tick when the screen appears";
  auto one = rowOf("Channel 1");
  // A copy of the number, taken before the minute passes, for the comparison after the tick.
  const double before = one->programProgress()->progress();
  // One minute makes the timer fire once, which brings the count from 1 to 2.
  advance(60);
  ASSERT_TRUE(driver().runUntil([&] { return ticks.load() == 2; }, 5));
  EXPECT_GT(one->programProgress()->progress(), before);
  // 11:00:30: channel 1's programme ended, one began on channel 2.
  clock()->set(at("11:00:29"));
  // The clock was set far beyond the time the timer was due, so this last second lets it fire with
  // the clock at 11:00:30. Programme 12 has then been running for thirty seconds.
  advance(1);
  // The row is looked up anew on each try, because it may be missing for a moment while the table
  // replaces it.
  ASSERT_TRUE(driver().runUntil(
      [&] { return rowOf("Channel 1") && rowOf("Channel 1")->currentProgramTitle()->text() == "Programme 12"; }, 30))
      << explain("the ended programme was not replaced");
  ASSERT_TRUE(driver().runUntil(
      [&] { return rowOf("Channel 2") && rowOf("Channel 2")->currentProgramTitle()->text() == "Programme 22"; }, 30))
      << explain("a programme that began in a gap was not shown");
  // The successor moves up together with the current programme: 12 is on air, so 13 is next.
  EXPECT_EQ(rowOf("Channel 1")->nextProgramTitle()->text(), "Programme 13");
  auto table = std::dynamic_pointer_cast<ui::TableView>(driver().findByIdentifier("channels page table"));
  ASSERT_TRUE(table);
  // The animation shows that the changed rows were reloaded one by one; a reload of the whole
  // table would have none.
  EXPECT_EQ(table->lastRowAnimation(), ui::TableViewRowAnimation::left);
  // The listener refers to local variables, so it has to be removed before they go out of scope.
  KLEventManager::removeListener(&observer);
}

TEST_F(ChannelsScreen, AppearingAgainLeavesOneTimer) {
  std::atomic<int> ticks{0};
  int observer = 0;
  KLEventManager::listenForEvent(KLEventCurrentProgramUpdateProgressTick, &observer,
                                 [&](const platform::foundation::Notification&) { ++ticks; });
  auto screen = open();
  // Kept by the test, so the timer can still be asked whether it is valid after the screen has let
  // go of it.
  auto first = screen->progressTimer();
  ASSERT_TRUE(first);
  screen->viewWillDisappear(false);
  EXPECT_FALSE(first->isValid());
  EXPECT_FALSE(screen->progressTimer());
  // Appearing twice with no disappearance between them is the case under test: the second call
  // must not leave the first one's timer running.
  screen->viewDidAppear(false);
  screen->viewDidAppear(false);
  // One tick from opening and one from each of the two calls above make three.
  EXPECT_EQ(ticks.load(), 3);
  advance(60);
  driver().settle();
  // A timer left over would fire in the same minute and bring the count to 5.
  EXPECT_EQ(ticks.load(), 4) << "one running timer";
  KLEventManager::removeListener(&observer);
}

TEST_F(ChannelsScreen, APageThatCannotLoadSaysSoAndLeavesNoLoader) {
  // Set before the screen is shown, so the very first load fails.
  sources_->failProgrammes = true;
  container_ = std::make_shared<ContainerDouble>();
  auto screen = std::make_shared<KLChannelsViewController>();
  screen->setDelegate(container_);
  // Shown directly, because the shared helper would wait for a row that cannot come.
  show(screen);
  // Said as a failure over the pages, with nothing spinning and a way on.
  auto failure = [&] { return screen->channelsCollectionViewController()->loadFailureView(); };
  ASSERT_TRUE(driver().runUntil([&] {
    // The view is looked up on each try and may not exist yet, so the null check has to come
    // before it is dereferenced.
    return failure() && driver().isVisible(*failure()) && driver().findByText("Failed to load data");
  }, 30)) << explain("the failure is not said");
  EXPECT_FALSE(loaderShown()) << explain("a spinner over the failure");
  EXPECT_FALSE(rowOf("Channel 1"));
  ASSERT_TRUE(driver().isVisible(*failure()->retryButton()));
  keepPicture("channels-failed");
  // Retry asks again: once the programmes come, the rows show.
  sources_->failProgrammes = false;
  ASSERT_TRUE(driver().tap(failure()->retryButton())) << explain("cannot tap Retry");
  ASSERT_TRUE(driver().runUntil([&] { return rowOf("Channel 1") != nullptr; }, 30)) << explain("no rows after Retry");
  // The view is dereferenced here, so after a successful retry it must still exist and just be out
  // of sight.
  EXPECT_FALSE(driver().isVisible(*failure()));
  EXPECT_FALSE(loaderShown()) << explain("the loader stayed up");
}

TEST_F(ChannelsScreen, RightToLeftTitlesRunFromTheRightAndEveryOneCanBeReached) {
  // Set before the screen opens, so titles and pages are laid out in this direction from the
  // start.
  ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  sources_->extraCategories = 8;  // titles wider than the bar
  auto screen = open();
  auto bar = screen->categoriesTitleScrollView();
  auto buttons = titles(*screen);
  // The three usual categories and the eight added ones.
  ASSERT_EQ(buttons.size(), 11u);
  double total = 0;
  for (const auto& button : buttons) {
    total += button->frame().size.width;
    // A scroll view cannot come to rest before offset 0, so a title with a negative position could
    // never be reached.
    EXPECT_GE(button->frame().origin.x, 0) << explain("a title lies before the content");
  }
  // A precondition of the test: if all titles fitted in the bar, nothing would have to scroll and
  // the checks below would prove little.
  ASSERT_GT(total, bar->frame().size.width);
  EXPECT_DOUBLE_EQ(bar->contentSize().width, total);
  // Index 0 is rightmost, at the end of the content, and shown.
  EXPECT_DOUBLE_EQ(buttons[0]->frame().origin.x + buttons[0]->frame().size.width, total);
  // The content starts at the left but the first title is at its right end, so the bar has to be
  // scrolled away from 0 to show it.
  EXPECT_GT(bar->contentOffset().x, 0);
  for (std::size_t i = 1; i < buttons.size(); ++i) {
    // Each title lies further left than the one before it, so index order runs from the right.
    EXPECT_LT(buttons[i]->frame().origin.x, buttons[i - 1]->frame().origin.x);
  }
  // The pages are mirrored; a title tap pages at once.
  auto collection = pages(*screen);
  // The factor -1 flips the pages horizontally.
  EXPECT_DOUBLE_EQ(collection->transform().a, -1);
  driver().tap(buttons[1]);
  driver().settle();
  // Mirroring leaves the arithmetic alone: page 1 still lies at plus one width, although it comes
  // in from the other side.
  EXPECT_DOUBLE_EQ(collection->contentOffset().x, collection->frame().size.width);
}

TEST_F(ChannelsScreen, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    // The variant is applied before the screen is built, as the layout depends on its direction.
    use(variant);
    auto screen = open();
    advance(0.3);
    driver().settle();
    auto one = rowOf("Channel 1");
    ASSERT_TRUE(one);
    // The row's texts sit inside the row and do not overlap.
    const auto title = one->currentProgramTitle()->frame();
    const auto next = one->nextProgramTitle()->frame();
    // Either text may be the left one, so the check holds in both directions: one of them has to
    // end before the other begins.
    EXPECT_TRUE(title.origin.x + title.size.width <= next.origin.x || next.origin.x + next.size.width <= title.origin.x);
    if (variant.rightToLeft) {
      EXPECT_GT(one->channelName()->frame().origin.x, title.origin.x) << "the channel on the leading side";
    } else {
      EXPECT_LT(one->channelName()->frame().origin.x, title.origin.x);
    }
    keepPicture(std::string("channels-") + variant.name);
#ifdef LUMIDOR_TESTS_DRAW
    // Half the programme has run: the bar is filled on the half next to the
    // start time, which stands on the leading side.
    auto bar = one->programProgress();
    // The samples below assume a bar about half full, so this has to hold before their colours
    // mean anything.
    ASSERT_NEAR(bar->progress(), 0.5, 0.05);
    // The picture is drawn from the window, so the bar and the start time are converted from their
    // own coordinates to the window's.
    const ui::Rect track = bar->convertRectToView(bar->bounds(), nullptr);
    const ui::Rect start = one->startTime()->convertRectToView(one->startTime()->bounds(), nullptr);
    EXPECT_EQ(start.midX() > track.midX(), variant.rightToLeft) << "the start time on the leading side";
    // Both samples lie a quarter of the track in from an end, far from the edge of the fill at the
    // middle. On a track from 0 to 200 with the start time at the left, the fill ends at 100 and
    // the samples are at 50 and 150; with the start time at the right they change places.
    const double startSide = start.midX() > track.midX() ? track.maxX() - track.width() / 4 : track.minX() + track.width() / 4;
    const double endSide = start.midX() > track.midX() ? track.minX() + track.width() / 4 : track.maxX() - track.width() / 4;
    auto picture = platform::render::Renderer().render(*window());
    const auto tintColor = KLThemeManager::sharedInstance().colorProgress();
    // The theme's colour is optional and is dereferenced next.
    ASSERT_TRUE(tintColor);
    const ui::Color tint = *tintColor;
    auto filled = picture.colorAt({startSide, track.midY()});
    auto empty = picture.colorAt({endSide, track.midY()});
    ASSERT_TRUE(filled && empty);
    // Adds up the differences of the three colour channels and allows a little for blending; the
    // alpha value is not compared.
    auto near = [](const ui::Color& a, const ui::Color& b) {
      return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 0.1;
    };
    EXPECT_TRUE(near(*filled, tint)) << "the bar fills from the start time's side";
    EXPECT_FALSE(near(*empty, tint)) << "the later half is not filled";
#endif
    // Rebuilds the base between variants, so the next screen does not open over the last one. The
    // calls name the base class, which leaves this fixture's sources and registrations in place.
    // After the last pass the base is set up once more, ready for the fixture's own teardown.
    ScreenTest::TearDown();
    ScreenTest::SetUp();
    // The base has just been set up again, so the time is put back to 10:30; the half-filled bar
    // depends on it.
    clock()->set(at("10:30:00"));
  }
}

}  // namespace
}  // namespace lumidor
