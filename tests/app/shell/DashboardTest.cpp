// The home screen against the simulated middleware: its widgets on the
// canvas (sizes by device, film tab and direction), their data (favourites
// with what is on now and next, the most-watched channels and films, the
// promotions), the taps, events and timers, the help tips, and its picture.
#include <ctime>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "HomeScreenTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/records/KLFavouriteChannel.h"
#include "middleware/records/KLProgram.h"
#include "channeldata/ProgramViewModel.h"
#include "middleware/records/KLFavouriteChannel.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Promotion.h"
#include "platform/base/Clock.h"
#include "platform/components/ProgressBar.h"
#include "platform/components/SwipeView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "shell/help/KLHelpDataObject.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/ScrollView.h"
#include "shell/home/KLDashboardViewController.h"
#include "model/KLProductProtocol.h"
#include "shell/home/KLFavouriteChannelsWidget.h"
#include "core/KLImageHelper.h"
#include "shell/home/KLPromotionWidget.h"
#include "shell/home/KLTopWatchedWidgets.h"
#include "sim/ChannelCatalogue.h"
#include "sim/FilmCatalogue.h"
#ifdef LUMIDOR_TESTS_DRAW
#include <cstdlib>

#include "../../support/SourceTree.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#endif

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;
using shelltest::ContainerDouble;
using shelltest::RoutedScreenDouble;

// Opens the home screen on a simulated middleware and checks what its widgets load, where they
// lie, and what taps, timers and events do to them. A test picks the device, the faults and the
// film tab before it calls open(), because the screen builds its widgets and starts loading there,
// and then usually waits on loaded() before it looks at anything. The source of the most-watched
// films and the theme's film tab are process-wide, so the fixture sets both before each test.
// Opened screens are recorded by a container double, which the tap tests read back. The drawing
// tests render the window and inspect its pixels.
class Dashboard : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // With no source of its own installed, the dashboard asks the store for the films. Tests that
    // count or fail that load install one afterwards.
    KLDashboardViewController::setMostWatchedProductsSource(nullptr);
    setFilmTab(true);
  }
  void TearDown() override {
    // The source is static and outlives the test. Clearing it here also covers a test that an
    // ASSERT ended early, whose lambda may refer to a local that is gone.
    KLDashboardViewController::setMostWatchedProductsSource(nullptr);
    ShellScreenTest::TearDown();
  }
  // Feeds the theme manager a config holding just the tab's flag, 1 or 0. It has to run before
  // open(), since the tab decides whether the dashboard has a films widget at all.
  static void setFilmTab(bool on) {
    Dictionary theme;
    theme["tab-video"] = Any(on ? 1 : 0);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(theme, false);
  }
  std::shared_ptr<KLDashboardViewController> open() { return openScreen<KLDashboardViewController>(); }
  template <class T>
  std::shared_ptr<T> widget(const KLDashboardViewController& dashboard, std::uint64_t type) const {
    // Types used here are 0 for the favourites, 1 for the most-watched channels, 2 for the films
    // and 3 for a promotion. The result is null both when there is no widget of that type and when
    // it is of another class, so callers assert it before use.
    return std::dynamic_pointer_cast<T>(dashboard.getWidgetByType(type));
  }
  // Every widget has its data (or its no-content message) and every picture arrived.
  bool loaded(const KLDashboardViewController& dashboard) const {
    auto favourites = widget<KLWidget>(dashboard, 0);
    auto channels = widget<KLWidget>(dashboard, 1);
    if (!favourites || !channels) return false;
    // A no-content label counts as done too. That lets the tests with failed loads wait on the
    // same condition instead of running into the timeout.
    auto done = [](const KLWidget& w) { return w.recordCount() > 0 || w.noContentLabel(); };
    if (!done(*favourites) || !done(*channels)) return false;
    // The films widget is absent while the film tab is off, so a missing one does not hold the
    // wait back.
    if (auto films = widget<KLWidget>(dashboard, 2); films && !done(*films)) return false;
    for (const auto& w : dashboard.widgets()) {
      // A promotion slot may end up with no record and no message, so its loader tells instead:
      // while that still sits in a superview, the slot is loading.
      if (w->widgetType() == 3 && w->contentLoaderView() && w->contentLoaderView()->superview()) return false;
    }
    // Records alone are not enough for the favourites: the row of cards must have been built from
    // them, or the message shown, before a test can ask for a card.
    return favourites->swipeView() != nullptr || favourites->noContentLabel() != nullptr;
  }
};

// Follows one full load on a phone from the records to the labels that show them. It compares the
// cards with the widget's own records, so a change to the simulated guide does not break it.
TEST_F(Dashboard, ShowsTheFavouritesWithTheirProgrammesTheMostWatchedAndThePromotions) {
  usePhone();
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  EXPECT_EQ(dashboard->screenName(), "Dashboard");

  auto favourites = widget<KLFavouriteChannelsWidget>(*dashboard, 0);
  ASSERT_TRUE(favourites);
  EXPECT_EQ(favourites, dashboard->favouriteChannelsWidget());
  ASSERT_GT(favourites->recordCount(), 0u);
  EXPECT_EQ(favourites->recordCount(), dashboard->favouriteChannels().size());
  auto first = favourites->recordAt<KLFavouriteChannel>(0);
  ASSERT_TRUE(first && first->channel());
  ASSERT_TRUE(first->currentProgram()) << "the programme on air";
  EXPECT_TRUE(first->nextProgram()) << "and the one after it";
  EXPECT_FALSE(favourites->contentLoaderView()->superview());
  // The card shows the channel and the programme on air.
  ASSERT_TRUE(waitFor([&] { return favourites->getViewForIndex(0) != nullptr; }));
  // getViewForIndex gives a plain view. The cast reaches the card's labels and also proves that
  // the row built the right kind of card.
  auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(favourites->getViewForIndex(0));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->currentChannelNameLabel->text(), first->channel()->name());
  EXPECT_EQ(card->currentChannelTitleLabel->text(), first->currentProgram()->title());
  EXPECT_FALSE(card->nextChannelTitleLabel->text().value_or("").empty());
  // Progress above 0 also shows that the card worked out a position within the programme, and did
  // not just copy its title.
  EXPECT_GT(card->progressView->progress(), 0) << "the programme on air has begun";

  auto channels = widget<KLTopWatchedChannelsWidget>(*dashboard, 1);
  ASSERT_TRUE(channels);
  EXPECT_EQ(channels->recordCount(), 3u) << "three most-watched channels on a phone";
  EXPECT_EQ(channels->widgetHeight(), 320u);

  // Three promotion slots: the wide one first, each with its banner.
  std::vector<std::shared_ptr<KLPromotionWidget>> promotions;
  // Promotions share one type number, so getWidgetByType cannot tell the three apart. They are
  // collected by class, in the order the dashboard keeps them.
  for (const auto& w : dashboard->widgets()) {
    if (auto p = std::dynamic_pointer_cast<KLPromotionWidget>(w)) promotions.push_back(p);
  }
  ASSERT_EQ(promotions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(promotions[i]->accessibilityLabel(), "promotion widget " + std::to_string(i));
    auto promotion = promotions[i]->recordAt<Promotion>(0);
    ASSERT_TRUE(promotion);
    // The ids run 1, 2, 3 in slot order, so slot 0 must hold promotion 1. A mix-up between slots
    // fails here even when every banner has loaded.
    EXPECT_EQ(promotion->id, static_cast<std::int64_t>(i + 1));
  }
  // widgetWidth is a divisor, not a length: 1 takes the whole canvas width and 2 takes half of it.
  EXPECT_EQ(promotions[0]->widgetWidth(), 1u);
  EXPECT_EQ(promotions[1]->widgetWidth(), 2u);
  // The films have finished loading by now as well, yet the expected count stays at 5: their load
  // is not part of this number.
  EXPECT_EQ(dashboard->numberOfWidgetsLoaded(), 3 + 2) << "the promotions and both channel loads";

  // The most-watched films from the store, each with its poster.
  auto films = widget<KLTopWatchedMoviesWidget>(*dashboard, 2);
  ASSERT_TRUE(films);
  EXPECT_GT(films->recordCount(), 0u);
  EXPECT_EQ(dashboard->mostWatchedContent().size(), films->recordCount());
  EXPECT_TRUE(driver().findByLabel("widget top watched movies item", true)) << "a poster card";
  // They are the store's most watched: available to the profile, each with
  // its films, favourites marked (Marko likes pg-film-5001 and pg-film-5004).
  for (const auto& product : dashboard->mostWatchedContent()) {
    ASSERT_TRUE(product);
    const std::string id = product->purchaseGroupId().value_or("?");
    EXPECT_FALSE(product->contentItems().empty()) << id;
    // Checks the flag both ways: the two liked films must carry it, and any other film must not.
    EXPECT_EQ(product->isFavourited(), id == "pg-film-5001" || id == "pg-film-5004") << id;
  }
}

// Pins the tablet canvas, 1024 points wide. Heights add up from the top: the favourites take 280,
// the row below starts at 280 and is 320 high, so the promotions start at 600. Right to left
// mirrors x as 1024 - x - width, which moves the channels from 0 to 1024 - 0 - 512 = 512 and
// leaves the full-width favourites at 0.
TEST_F(Dashboard, CanvasFramesOnATabletFollowTheDirection) {
  struct Case {
    bool rtl;
    ui::Rect favourites, channels, films, wide;
  };
  const Case cases[] = {
      {false, {0, 0, 1024, 280}, {0, 280, 512, 320}, {512, 280, 512, 320}, {0, 600, 512, 90}},
      {true, {0, 0, 1024, 280}, {512, 280, 512, 320}, {0, 280, 512, 320}, {512, 600, 512, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtl ? "RTL" : "LTR");
    // The direction is set before open(), so the frames come from a first layout in that direction
    // and not from a later change.
    use({"tablet", true, c.rtl});
    auto dashboard = open();
    ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
    EXPECT_EQ(dashboard->getWidgetByType(0)->frame(), c.favourites);
    EXPECT_EQ(dashboard->getWidgetByType(1)->frame(), c.channels);
    EXPECT_EQ(dashboard->getWidgetByType(2)->frame(), c.films);
    std::shared_ptr<KLWidget> wide;
    for (const auto& w : dashboard->widgets()) {
      // Picks the promotion that takes half the canvas. The loop does not stop at a match, so if
      // several fitted, the last one would be kept.
      if (w->widgetType() == 3 && w->widgetWidth() == 2) wide = w;
    }
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->frame(), c.wide);
  }
}

// Without the films the channels widget has the whole width to itself, hence a widgetWidth of 1. A
// tablet then has room for six cards at the usual height of 320, while a phone keeps three and
// drops from 320 to 260.
TEST_F(Dashboard, WithoutTheFilmTabSixChannelsSpanATabletAndAPhoneRowIs260High) {
  setFilmTab(false);
  for (bool tablet : {true, false}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    tablet ? useTablet() : usePhone();
    auto dashboard = open();
    ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
    EXPECT_FALSE(dashboard->getWidgetByType(2)) << "no films widget";
    auto channels = dashboard->getWidgetByType(1);
    EXPECT_EQ(channels->widgetWidth(), 1u);
    EXPECT_EQ(channels->widgetHeight(), tablet ? 320u : 260u);
    EXPECT_EQ(dashboard->p_numberOfMostWatchedChannels(), tablet ? 6u : 3u);
    // A refresh (the hourly one, or the app coming back) still asks for the
    // films; without a widget nothing shows them.
    int filmsAsked = 0;
    // Installed after the first load has finished, so the count starts at the refresh and not at
    // the opening of the screen.
    KLDashboardViewController::setMostWatchedProductsSource(
        [&filmsAsked](std::uint64_t,
                      std::function<void(std::optional<KLDashboardViewController::ProductList>, platform::ErrorPtr)> done) {
          ++filmsAsked;
          // Answers through the main queue, after the call has returned, as a real load would. An
          // empty list with no error stands for a load that worked and found nothing.
          platform::dispatch::main()->async([done] { done(KLDashboardViewController::ProductList{}, nullptr); });
        });
    dashboard->refreshDataOnApplicationResume();
    EXPECT_TRUE(waitFor([&] { return filmsAsked > 0; })) << "the most-watched films are fetched with the film tab off";
    // The lambda holds a reference to filmsAsked, which ends with this pass of the loop, so the
    // source has to go before then.
    KLDashboardViewController::setMostWatchedProductsSource(nullptr);
    sim_.clearRequests();
  }
}

// Makes two loads end badly at once: the promotions get a 500 and the films an error. The screen
// must still settle, with a message in the films widget and no loader left in any of the widgets
// checked.
TEST_F(Dashboard, NoLoaderSpinsWhenALoadFailsOrFindsNothing) {
  usePhone();
  sim_.addFault("GET", "PROMOTIONS_LIST_URL", sim::Fault::withStatus(500));
  KLDashboardViewController::setMostWatchedProductsSource(
      [](std::uint64_t, std::function<void(std::optional<KLDashboardViewController::ProductList>, platform::ErrorPtr)> done) {
        // No list together with an error means failure, unlike the empty list without an error
        // that the film tab test hands back.
        platform::dispatch::main()->async([done] { done(std::nullopt, platform::base::Error::make("kol", -1, "down")); });
      });
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto films = dashboard->getWidgetByType(2);
  ASSERT_TRUE(films->noContentLabel()) << "a failed films load ends in the no-content text";
  EXPECT_FALSE(films->contentLoaderView()->superview());
  for (const auto& w : dashboard->widgets()) {
    if (w->widgetType() != 3) continue;
    // No record and no loader in the view tree: the slot has given up waiting and stays empty,
    // without a text of its own being demanded here.
    EXPECT_EQ(w->recordCount(), 0u);
    EXPECT_FALSE(w->contentLoaderView()->superview()) << "a promotion slot without a promotion stops its loader";
  }
}

// A failed fetch of the favourites says so; "You have no favourites yet."
// would tell the user something false.
TEST_F(Dashboard, AFailedFavouritesFetchSaysItFailedNotThatThereAreNone) {
  usePhone();
  // The fault answers each request for the list, so a second attempt cannot bring the favourites
  // after all and hide the message.
  sim_.addFault("GET", "USER_CATEGORIES_LIST_URL", sim::Fault::withStatus(500).everyTime());
  auto dashboard = open();
  // Holds here because loaded() accepts a no-content label in place of records.
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto favourites = widget<KLFavouriteChannelsWidget>(*dashboard, 0);
  ASSERT_TRUE(favourites);
  ASSERT_TRUE(favourites->noContentLabel()) << explain("no message");
  // Looks the expected text up by its key, so the check does not depend on the language the test
  // runs in.
  EXPECT_EQ(favourites->noContentLabel()->text(),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt))
      << explain("the failure is not said");
  EXPECT_FALSE(favourites->contentLoaderView()->superview());
}

// A minute before midnight every favourite's programme on air is the day's
// last: the next ones are in tomorrow's guide, and their look-ups wait for
// its one download together (slow here, so none comes after it ended).
TEST_F(Dashboard, LateInTheDayTheFavouritesFindTheirNextProgrammesInTomorrowsGuideDownloadedOnce) {
  using platform::base::Clock;
  using platform::base::Date;
  constexpr double kDay = 86400;
  // Rounds the present time down to midnight UTC. At 1,700,000,000 seconds the division gives
  // 19,675.9 days, the floor 19,675, and today becomes 1,699,920,000. The clock is then set to
  // that plus 86,400 - 60, one minute before the next midnight.
  const double today = std::floor(Clock::currentDate().timeIntervalSince1970() / kDay) * kDay;
  // Sets the clock and the time zone for the length of the test and puts both back in its
  // destructor, so a failed ASSERT, which returns early, does not leave them changed for later
  // tests.
  struct LateClock {
    LateClock(double at) {
      // UTC makes the app's day end at the midnight computed above. In another zone, one minute
      // before that midnight could fall in the middle of the local day.
      platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::utc());
      Clock::setCurrent(std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(at)));
    }
    ~LateClock() {
      Clock::setCurrent(nullptr);
      platform::foundation::TimeZone::setDefault(std::nullopt);
    }
  } late(today + kDay - 60);
  usePhone();
  // Today's guide is stored first; the guide may still ask whether today's
  // changed, but tomorrow's is downloaded once.
  ASSERT_TRUE(KLEpgManager::programListForDate(Clock::currentDate(), nullptr));
  // Forgets the request that stored today's guide, so the count at the end covers what the
  // dashboard itself asks for.
  sim_.clearRequests();
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(500)));

  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto favourites = widget<KLFavouriteChannelsWidget>(*dashboard, 0);
  ASSERT_TRUE(favourites);
  // With a single favourite there would be one look-up and nothing to share, and the test would
  // prove nothing.
  ASSERT_GT(favourites->recordCount(), 1u);
  for (std::size_t i = 0; i < favourites->recordCount(); ++i) {
    auto record = favourites->recordAt<KLFavouriteChannel>(i);
    ASSERT_TRUE(record && record->currentProgram()) << "favourite " << i;
    ASSERT_TRUE(record->nextProgram()) << "favourite " << i;
    // A start at or after midnight shows that the programme came out of tomorrow's guide and not
    // out of the one already stored.
    EXPECT_GE(record->nextProgram()->startDate().timeIntervalSince1970(), today + kDay) << "favourite " << i;
  }
  const std::time_t tomorrowAt = static_cast<std::time_t>(today + kDay);
  std::tm tomorrowUtc{};
  // The day is formatted in UTC like the clock above, because it is compared as text with the date
  // in the requests. Ten characters and the closing zero fit the buffer of 16.
  gmtime_r(&tomorrowAt, &tomorrowUtc);
  char tomorrow[16];
  std::strftime(tomorrow, sizeof tomorrow, "%Y-%m-%d", &tomorrowUtc);
  std::size_t tomorrowRequests = 0;
  for (const auto& request : sim_.requestsTo("EPG_LIST_URL")) {
    // A request for a single channel would mean that a favourite fetched its own next programme
    // instead of waiting for the day's guide.
    EXPECT_FALSE(request.queryParams().count("channel_id")) << "a whole day";
    const auto params = request.queryParams();
    if (auto date = params.find("date"); date != params.end() && date->second == tomorrow) ++tomorrowRequests;
  }
  // Exactly one: two or more would mean that look-ups running at the same time each started a
  // download, and none that the guide came from somewhere else.
  EXPECT_EQ(tomorrowRequests, 1u) << tomorrow;
}

// The screen appears again (back from another screen) while its first load
// still waits for the middleware: the refresh that brings must not drop that
// load, or "Most watched" stays empty until the app restarts.
TEST_F(Dashboard, ARefreshDuringTheFirstLoadKeepsIt) {
  usePhone();
  // The delay of 1.5 s keeps the first load open while the screen goes and comes back below.
  // Without it the answer could arrive first, and there would be no load left to lose.
  sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", sim::Fault::delayed(std::chrono::milliseconds(1500)));
  auto dashboard = open();
  // Each begin is paired with its end: the first pair takes the screen away, the second brings it
  // back, and that return sets off the refresh.
  dashboard->beginAppearanceTransition(false, false);
  dashboard->endAppearanceTransition();
  dashboard->beginAppearanceTransition(true, false);
  dashboard->endAppearanceTransition();
  // The widgets exist before their data does, so they can be fetched now and watched while they
  // fill.
  auto channels = widget<KLTopWatchedChannelsWidget>(*dashboard, 1);
  auto favourites = widget<KLFavouriteChannelsWidget>(*dashboard, 0);
  ASSERT_TRUE(channels && favourites);
  EXPECT_TRUE(waitFor([&] { return channels->recordCount() == 3; })) << explain("the most watched were lost");
  EXPECT_TRUE(waitFor([&] { return favourites->recordCount() > 0; })) << explain("the favourites were lost");
  // One request in all proves that the records came from the first load. Had the refresh dropped
  // it and asked again, the cards would fill too, but the count would be 2.
  EXPECT_EQ(sim_.requestsTo("TOP_PLAYED_CHANNELS_URL").size(), 1u);
}

// Goes through the screen's gestures in turn on a phone. The container double keeps each screen
// opened, with its nib and the calls made on it, so the checks read which screen came up and what
// it was given.
TEST_F(Dashboard, TapsPlayChannelsAndOpenPromotionsAndLongPressesOpenTheProgramme) {
  usePhone();
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto favourites = widget<KLFavouriteChannelsWidget>(*dashboard, 0);
  // The category's id can arrive later than the cards. A tap before that would have no category to
  // hand to the channel manager, which is compared below.
  ASSERT_TRUE(waitFor([&] { return !favourites->widgetCategoryId().isNull(); }));
  auto record = favourites->recordAt<KLFavouriteChannel>(0);
  ASSERT_TRUE(driver().tap(favourites->getViewForIndex(0)));
  auto player = container->lastPresented();
  ASSERT_TRUE(player) << explain("no live player");
  EXPECT_EQ(player->nib, "KLLivePlayerViewController~iPhone");
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId(), record->channel()->id());
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelCategoryId(), favourites->widgetCategoryId());

  // A long press opens the options of the programme on air (the guide's day
  // is read first, so the press finds it).
  const Any channelId = record->channel()->id();
  ASSERT_TRUE(waitFor([&] {
    // Reads the guide off the main thread, as the look-up may have to wait for it. The channel's
    // id is captured by value because the lambda runs on another thread.
    return testing::offMain<bool>([channelId] { return KLEpgManager::getCurrentProgramForChannelId(channelId) != nullptr; });
  }));
  container->presented.clear();
  // The row holds a touch back 0.15 s before the card sees it; then the card
  // counts its half second.
  auto pressed = favourites->getViewForIndex(0);
  // The middle of the card in window coordinates: passing no target view to the conversion means
  // the window.
  auto touch = driver().touchDown(pressed->convertPointToView(
      {pressed->bounds().size.width / 2, pressed->bounds().size.height / 2}, nullptr));
  // Two steps, not one of 0.8 s: the first passes the row's 0.15 s so that the card receives the
  // touch, and the second then passes the half second the card itself counts.
  advance(0.2);
  advance(0.6);
  driver().touchUp(touch);
  // An alert ends the wait as well. If the press fails with a message, the next line reports it at
  // once instead of after a timeout.
  ASSERT_TRUE(waitFor([&] { return !container->presented.empty() || !alertTitle().empty(); }));
  ASSERT_FALSE(container->presented.empty()) << explain("no options screen");
  auto options = container->lastPresented();
  EXPECT_EQ(options->nib, "KLContentOptionsProgramViewController");
  ASSERT_FALSE(options->calls.empty());

  // Promotions: the first has a web page, the second opens its options as the only item.
  std::vector<std::shared_ptr<KLPromotionWidget>> promotions;
  for (const auto& w : dashboard->widgets()) {
    if (auto p = std::dynamic_pointer_cast<KLPromotionWidget>(w)) promotions.push_back(p);
  }
  container->presented.clear();
  // The banners lie below the fold of a phone: the canvas scrolls to them.
  driver().dragScrollView(dashboard->scrollView(), {0, dashboard->scrollView()->contentSize().height -
                                                          dashboard->scrollView()->bounds().size.height});
  // A banner still gliding would move away from the point of the tap, so the scroll view must come
  // to rest first.
  driver().runUntil([&] { return !dashboard->scrollView()->isDecelerating(); });
  ASSERT_TRUE(driver().tap(promotions[0]->widgetImageView()->superview())) << explain("banner out of reach");
  ASSERT_TRUE(container->lastPresented());
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsWebViewController");
  EXPECT_EQ(container->lastPresented()->calls.back(), "contentUrl " + sim_.baseUrl() + "/pages/football");
  ASSERT_TRUE(driver().tap(promotions[1]->widgetImageView()->superview()));
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsViewController~iPhone");
  const auto& calls = container->lastPresented()->calls;
  // Searches all the calls, because the presenter may make others after this one and their order
  // does not matter here.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "setContentId 2 nil 5"), calls.end());
}

// A refresh gives the first card a record with less than it showed: the
// card, reused, shows nothing of the programmes it showed before.
TEST_F(Dashboard, AReusedFavouritesCardShowsNothingItsNewRecordDoesNotHave) {
  usePhone();
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto favourites = widget<KLFavouriteChannelsWidget>(*dashboard, 0);
  ASSERT_TRUE(waitFor([&] {
    auto first = favourites->recordAt<KLFavouriteChannel>(0);
    auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(favourites->getViewForIndex(0));
    return first && first->currentProgram() && first->nextProgram() && card &&
           !card->nextChannelTitleLabel->text().value_or("").empty();
  })) << explain("the first favourite shows no programme and next");
  // Keeps the old record alive after the widget's data is replaced. Its channel and programme go
  // into the new records, and its next programme is the text that must vanish.
  auto shown = favourites->recordAt<KLFavouriteChannel>(0);
  struct Case {
    const char* name;
    bool current, next;
  };
  // The cases run one after the other on the same widget, each leaving out more: first the next
  // programme is missing, then the current one too.
  for (const Case c : {Case{"nothing next", true, false}, Case{"nothing on", false, false}}) {
    SCOPED_TRACE(c.name);
    auto record = std::make_shared<KLFavouriteChannel>();
    // The channel stays the same, so whatever disappears from the card does so because of the
    // missing programmes and not because of a change of channel.
    record->setChannel(shown->channel());
    if (c.current) record->setCurrentProgram(shown->currentProgram());
    platform::base::Array records{Any::object(record)};
    // The other favourites go back in unchanged and in order. The row keeps its length, and the
    // first card is the one whose content differs.
    for (std::size_t i = 1; i < favourites->recordCount(); ++i)
      records.push_back(Any::object(favourites->recordAt<KLFavouriteChannel>(i)));
    // As the dashboard's refresh hands the widget its new records.
    favourites->setWidgetData(Any(records));
    // Gives the row time to put the new record on the card before the labels are read.
    advance(0.1);
    auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(favourites->getViewForIndex(0));
    ASSERT_TRUE(card);
    // Takes the title through the view model, so that the comparison uses the form it gives the
    // text and not the raw field.
    const std::string before = ProgramViewModel::initWithProgram(shown->nextProgram())->title();
    EXPECT_NE(card->nextChannelTitleLabel->text().value_or(""), before) << explain("the old next programme stays");
    if (c.current) {
      EXPECT_EQ(card->nextChannelTitleLabel->text().value_or(""), "");
      EXPECT_EQ(card->nextChannelTimeLabel->text().value_or(""), "");
    } else {
      EXPECT_EQ(card->currentChannelTimeLabel->text().value_or(""), "") << explain("the old start time stays");
      EXPECT_EQ(card->nextChannelTimeLabel->text().value_or(""), "");
      EXPECT_EQ(card->currentChannelSubtitleLabel->text().value_or(""), "");
    }
    keepPicture(std::string("dashboard-reused-card-") + (c.current ? "no-next" : "nothing-on"));
  }
}

// A banner given another promotion (as a widget's data can be replaced)
// opens the promotion it shows now when tapped, not its first one.
TEST_F(Dashboard, ABannerTapOpensThePromotionItShowsNow) {
  usePhone();
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  std::vector<std::shared_ptr<KLPromotionWidget>> promotions;
  for (const auto& w : dashboard->widgets())
    if (auto p = std::dynamic_pointer_cast<KLPromotionWidget>(w)) promotions.push_back(p);
  ASSERT_GE(promotions.size(), 2u);
  // Both records must be there before the swap: the second is copied into the first banner, and
  // the first must have shown its own promotion for the test to mean anything.
  ASSERT_TRUE(waitFor([&] { return promotions[0]->recordAt<Promotion>(0) && promotions[1]->recordAt<Promotion>(0); }));
  // The first banner (a web page) is given the second's promotion (its options).
  promotions[0]->setWidgetData(Any(platform::base::Array{Any::object(promotions[1]->recordAt<Promotion>(0))}));
  // Scrolls to the end of the canvas. The distance is the content's height less the visible
  // height, so a canvas of 1000 points in a view of 375 moves by 625.
  driver().dragScrollView(dashboard->scrollView(), {0, dashboard->scrollView()->contentSize().height -
                                                          dashboard->scrollView()->bounds().size.height});
  driver().runUntil([&] { return !dashboard->scrollView()->isDecelerating(); });
  container->presented.clear();
  // The tap goes to the view that holds the banner's picture, the same target as in the test of
  // all the taps, where this slot still opens a web page.
  ASSERT_TRUE(driver().tap(promotions[0]->widgetImageView()->superview())) << explain("banner out of reach");
  ASSERT_TRUE(container->lastPresented());
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsViewController~iPhone") << "the page of the promotion it showed first";
  const auto& calls = container->lastPresented()->calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "setContentId 2 nil 5"), calls.end());
}

// Calls the entry point of the cast summary directly with an id and a kind: here 1 leads to the
// live player and 5 to the film player. A channel opens at once, while a film first needs its
// records.
TEST_F(Dashboard, TheCastSummaryPlaysAChannelOrAFilmReadOffTheMainThreadAndNeverAnEmptyOne) {
  usePhone();
  auto dashboard = open();
  EXPECT_TRUE(dashboard->flingToolbox()) << "the cast toolbox while shown";
  // The third channel of the catalogue, so that the check on the current channel does not pass
  // merely because the first one was already chosen.
  const Any channel(sim::ChannelCatalogue::kFirstChannelId + 2);
  dashboard->showPlayerWithContentId(channel, Any(1));
  ASSERT_TRUE(container->lastPresented());
  EXPECT_EQ(container->lastPresented()->nib, "KLLivePlayerViewController~iPhone");
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId(), channel);

  // A film: its records are read off the main thread, then it plays.
  const sim::Film* film = nullptr;
  for (const auto& f : sim::FilmCatalogue::films()) {
    // Wants a free film with exactly two media, because the second one's id is used below. The
    // loop runs on, so the last film that fits is taken.
    if (f.isFree() && f.media.size() == 2) film = &f;
  }
  ASSERT_TRUE(film);
  container->presented.clear();
  dashboard->showPlayerWithContentId(Any(film->media[1].id), Any(5));
  // Checked straight after the call, without running the main queue: had the read been done in
  // place, the player could already be up.
  EXPECT_TRUE(container->presented.empty()) << "nothing waited on the main thread";
  ASSERT_TRUE(waitFor([&] { return !container->presented.empty(); }, 30));
  // rfind from position 0 compares the start of the name, so any device suffix after it is
  // accepted.
  EXPECT_EQ(container->lastPresented()->nib.rfind("KLMoviePlayerViewController", 0), 0u) << container->lastPresented()->nib;
  // A film that cannot be read opens nothing.
  container->presented.clear();
  // The count before the call lets the next wait recognise the request for the missing film among
  // those already made.
  const std::size_t asked = sim_.requestsTo("CONTENT_MEDIA_URL").size();
  dashboard->showPlayerWithContentId(Any("no-such-film"), Any(5));
  ASSERT_TRUE(waitFor([&] { return sim_.requestsTo("CONTENT_MEDIA_URL").size() > asked; }, 30));
  // Waits a full second for something that must not happen. As the request has been seen by then,
  // the silence means the film was turned down and not that the look-up had yet to start.
  EXPECT_FALSE(waitFor([&] { return !container->presented.empty(); }, 1));
  dashboard->viewWillDisappear(false);
  EXPECT_FALSE(dashboard->flingToolbox());
}

// Covers both sides of going off screen: the refresh timer has to stop, while the event, posted
// after the screen has gone, must still bring up the live player.
TEST_F(Dashboard, TheHourlyRefreshRunsOnlyWhileShownAndEvent25OpensThePlayerLater) {
  usePhone();
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); }));
  // The test holds the timer itself, so it can still see that the timer was invalidated after the
  // dashboard has let go of it. A timer merely dropped could go on firing.
  auto timer = dashboard->contentRefreshTimer();
  ASSERT_TRUE(timer && timer->isValid());
  dashboard->beginAppearanceTransition(false, false);
  dashboard->endAppearanceTransition();
  EXPECT_FALSE(dashboard->contentRefreshTimer());
  EXPECT_FALSE(timer->isValid());

  // From another thread, as the push stream posts.
  std::thread([] { KLEventManager::postEvent(KLEventRecordingRemovedSwitchToLiveChannel); }).join();
  container->presented.clear();
  advance(0.4);
  // Runs whatever is queued on the main thread first. Otherwise the list could be empty just
  // because the work had not had its turn.
  platform::dispatch::drainMain();
  EXPECT_TRUE(container->presented.empty()) << "not before half a second";
  ASSERT_TRUE(waitFor([&] {
    // Each poll moves the time on by 0.1 s, so the half second passes within a few polls, even if
    // it began only when the main thread took up the event.
    advance(0.1);
    return !container->presented.empty();
  }));
  EXPECT_EQ(container->lastPresented()->nib, "KLLivePlayerViewController~iPhone");
}

// Tips depend on where the widgets lie, so the test waits both for the load and for the third tip
// before it reads any position.
TEST_F(Dashboard, HelpTipsAreAddedOnceEachAtTheirWindowPositions) {
  usePhone();
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard) && dashboard->helpItemsAdded() == 3; }))
      << explain("help tips: " + std::to_string(dashboard->helpItemsAdded()));
  const auto& tips = dashboard->helpItems();
  ASSERT_EQ(tips.size(), 3u);
  std::vector<std::int64_t> indexes;
  for (const auto& tip : tips) indexes.push_back(tip->index);
  // The tips stand in the order they were added, not by index. The favourite card's tip, index 0,
  // is therefore the second entry, which is the one compared below.
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{2, 0, 1}));
  auto card = dashboard->favouriteChannelsWidget()->getViewForIndex(0);
  // Tips are placed in window coordinates, so the card's middle is converted to the window before
  // the two are compared.
  const ui::Point centre = card->convertPointToView({card->bounds().size.width / 2, card->bounds().size.height / 2}, nullptr);
  EXPECT_NEAR(tips[1]->centerPoint.x, centre.x, 0.5);
  EXPECT_NEAR(tips[1]->centerPoint.y, centre.y, 0.5);
  // Appearing again adds nothing.
  dashboard->beginAppearanceTransition(false, false);
  dashboard->endAppearanceTransition();
  dashboard->beginAppearanceTransition(true, false);
  dashboard->endAppearanceTransition();
  // Lets work queued by the second appearance run, so that a tip added late would show up in the
  // count.
  platform::dispatch::drainMain();
  EXPECT_EQ(dashboard->helpItems().size(), 3u);
}

#ifdef LUMIDOR_TESTS_DRAW
// A resized window lays the home screen out again: each widget takes its
// share of the new width, the favourites' row and the most-watched cards
// span it, nothing runs off the edge.
TEST_F(Dashboard, AResizedWindowLaysTheWidgetsOutAtTheNewWidth) {
  for (const auto& variant : kVariants) {
    // The checks below measure from the left edge, as with the padded right edge for cards, so the
    // right-to-left variants are left out.
    if (variant.rightToLeft) continue;
    SCOPED_TRACE(variant.name);
    use(variant);
    auto dashboard = open();
    ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
    keepPicture(std::string("dashboard-resize-") + variant.name + "-before");
    const ui::Size first = window()->bounds().size;
    // Both sizes start from the original window, not from each other: 1024 by 768 would become
    // 1224 by 868 and then 904 by 768. The screen has to cope with growing and with shrinking.
    for (const ui::Size size : {ui::Size{first.width + 200, first.height + 100}, ui::Size{first.width - 120, first.height}}) {
      SCOPED_TRACE(size.width);
      driver().resizeWindow(size);
      const double W = dashboard->view()->bounds().size.width;
      ASSERT_EQ(W, size.width);
      for (const auto& w : dashboard->widgets()) {
        // Each widget takes the new width divided by its widgetWidth: in a 904-point window a
        // widget of 2 must be 452 wide, and one of 1 the full 904.
        EXPECT_DOUBLE_EQ(w->frame().size.width, W / static_cast<double>(w->widgetWidth())) << w->description();
        EXPECT_LE(w->frame().maxX(), W + 0.001) << w->description();
        for (const auto& part : w->subviews()) {
          // Titles, loaders and other parts of a widget are skipped; the rule about the edge is
          // for cards.
          if (!std::dynamic_pointer_cast<KLWidgetItem>(part)) continue;
          // A row longer than the widget goes on past its padded edge by
          // design (the widget clips it); what starts inside must end inside.
          if (part->frame().minX() >= w->bounds().size.width - w->contentPadding()) continue;
          EXPECT_LE(part->frame().maxX(), w->bounds().size.width + 0.001) << w->description() << " runs off";
        }
      }
      auto favourites = dashboard->favouriteChannelsWidget();
      ASSERT_TRUE(favourites->swipeView());
      // The row is inset by the padding on both sides, so it loses twice that amount from the
      // widget's full width.
      EXPECT_DOUBLE_EQ(favourites->swipeView()->frame().size.width, W - 2 * favourites->contentPadding());
      // The most-watched channels: three (or six) cards across the new width.
      auto channels = widget<KLWidget>(*dashboard, 1);
      ASSERT_TRUE(channels);
      std::vector<std::shared_ptr<ui::View>> cards;
      for (const auto& part : channels->subviews()) {
        if (std::dynamic_pointer_cast<KLWidgetItem>(part)) cards.push_back(part);
      }
      ASSERT_FALSE(cards.empty());
      const double slots = cards.size() > 5 ? 6 : 3, p = channels->contentPadding();
      // Card width is what the paddings and the 10-point gaps leave, divided by the slots. A
      // widget of 612 with a padding of 20 and three slots gives (612 - 40 - 20) / 3 = 184. Fewer
      // than three cards get 4 points more.
      EXPECT_NEAR(cards.front()->frame().size.width,
                  (channels->bounds().size.width - 2 * p - (slots - 1) * 10) / slots + (cards.size() < 3 ? 4 : 0), 0.01);
      keepPicture(std::string("dashboard-resize-") + variant.name + "-" + std::to_string(int(size.width)));
    }
  }
}

// Keeps a picture for each variant and makes one check on the pixels themselves, since a title can
// have the right text and frame and still not be visible.
TEST_F(Dashboard, ItsPictureOnPhoneAndTabletLeftToRightAndRightToLeft) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto dashboard = open();
    ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
    // The pictures arrive from the middleware a moment later.
    auto card0 = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(dashboard->favouriteChannelsWidget()->getViewForIndex(0));
    ASSERT_TRUE(card0);
    auto shown = card0->currentChannelImageView->image();
    // The result is ignored on purpose: if the logo had arrived before it was first read, it will
    // not change again, and that is no failure.
    waitFor([&] { return card0->currentChannelImageView->image() != shown; }, 10);
    // Waits for the remaining pictures as well, so the kept picture does not depend on which of
    // them happened to be quick.
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    keepPicture(std::string("dashboard-") + variant.name);
    auto picture = platform::render::Renderer().render(*window());
    // The favourite card's title has ink on its dark band.
    auto favourites = dashboard->favouriteChannelsWidget();
    auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(favourites->getViewForIndex(0));
    ASSERT_TRUE(card);
    // The rendered picture is of the window, so the label's own bounds must be converted to window
    // coordinates first.
    const ui::Rect title = card->currentChannelTitleLabel->convertRectToView(card->currentChannelTitleLabel->bounds(), window().get());
    // The colour one point inside the label's corner is taken as the background, and anything in
    // the frame that stands out from it counts as ink. Black is the fallback if that point has no
    // colour.
    EXPECT_GT(picture.inkIn(title, picture.colorAt({title.origin.x + 1, title.origin.y + 1}).value_or(ui::Color::blackColor())), 0);
  }
}

// Right to left the favourite card's bubble (the channel's name and the
// programme's start) sits against the card's leading edge, inside the card.
TEST_F(Dashboard, RightToLeftTheFavouriteCardsNameAndTimeStayInsideTheCard) {
  for (const auto& variant : kVariants) {
    if (!variant.rightToLeft) continue;
    SCOPED_TRACE(variant.name);
    use(variant);
    auto dashboard = open();
    ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
    auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(dashboard->favouriteChannelsWidget()->getViewForIndex(0));
    ASSERT_TRUE(card);
    const ui::Rect inside = card->bounds();
    // An empty name would fit inside any card and make the checks below pass for nothing.
    ASSERT_FALSE(card->currentChannelNameLabel->text().value_or("").empty());
    for (const auto& label : {card->currentChannelNameLabel, card->currentChannelTimeLabel}) {
      // Brings each label into the card's coordinates. The labels may sit inside other views,
      // whose offsets their own frames would not show.
      const ui::Rect at = label->convertRectToView(label->bounds(), card.get());
      EXPECT_GE(at.origin.x, inside.origin.x) << explain("");
      EXPECT_LE(at.origin.x + at.size.width, inside.origin.x + inside.size.width + 0.001)
          << explain(label->text().value_or("") + " runs off the card");
    }
    const ui::Rect bubble = card->currentChannelBubbleView->frame();
    // Right to left the leading edge is the right one, so the bubble's far side must meet the
    // card's width: a bubble of 100 in a card of 300 starts at 200.
    EXPECT_DOUBLE_EQ(bubble.origin.x + bubble.size.width, inside.size.width) << "against the card's edge";
    keepPicture(std::string("dashboard-card-") + variant.name);
  }
}

// The whole canvas of a phone in one picture: a phone's width, as tall as
// the widgets. LUMIDOR_UPDATE_DOC_PICTURES=1 refreshes the picture
// docs/UI.md shows.
TEST_F(Dashboard, ItsWholeCanvasOnAPhone) {
  usePhone();
  // Set after the phone is chosen and before the screen opens, so that the first layout already
  // has the full height and nothing needs scrolling.
  ui::Screen::mainScreen().setBoundsSize({667, 940});
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto films = dashboard->getWidgetByType(2);
  ASSERT_TRUE(waitFor([&] {
    auto poster = driver().findByLabel("widget top watched movies item");
    if (!poster || poster->subviews().empty()) return false;
    auto image = std::dynamic_pointer_cast<ui::ImageView>(poster->subviews().front());
    // Asks for a picture wider than 40 points, so a small image standing in the card does not pass
    // for a poster.
    return image && image->image() && image->image()->size().width > 40;
  }, 20)) << explain("no film posters");
  EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
  keepPicture("dashboard-phone-whole");
  auto picture = platform::render::Renderer().render(*window());
  // Every widget drew something in its frame.
  for (const auto& widget : dashboard->widgets()) {
    const ui::Rect frame = widget->convertRectToView(widget->bounds(), window().get());
    // The picture's corner gives the background colour. More than 100 is asked for, not just any
    // ink, so a few stray pixels do not count as content.
    EXPECT_GT(picture.inkIn(frame, picture.colorAt({1, 1}).value_or(ui::Color::blackColor())), 100)
        << widget->description() << " is empty";
  }
  // Any value that is not empty turns the update on. Without the variable the test writes nothing
  // into the source tree.
  if (const char* update = std::getenv("LUMIDOR_UPDATE_DOC_PICTURES"); update && *update) {
    ASSERT_TRUE(picture.writePNG(lumidor_test::sourcePath("docs/dashboard.png")));
  }
}
#endif

}  // namespace
}  // namespace lumidor

namespace lumidor {
namespace {

// The cards of the most-watched channels: a row of three slots (six beyond
// five records) with 10-point gaps; one or two cards are 4 points wider, two
// also 30 higher. The films' row shows a locked film's lock picture.
TEST_F(Dashboard, TopWatchedCardFramesAndALockedFilmsPoster) {
  // For n records, slots is the number the width is divided by, which differs from n for one or
  // two cards. The extras are the points added to each card's width and height.
  struct Case {
    std::size_t n;
    double slots, extraWidth, extraHeight;
  };
  const Case cases[] = {{1, 3, 4, 0}, {2, 3, 4, 30}, {3, 3, 0, 0}, {6, 6, 0, 0}};
  useTablet();
  // A profile rated 12: the films rated above it are locked.
  users().getCurrentUser()->setAgeRating(Any(12));
  KolvaneSdk::sharedInstance().setUserDataWithUserManager(users(), KLDeviceManager::sharedInstance());
  auto dashboard = open();
  ASSERT_TRUE(waitFor([&] { return loaded(*dashboard); })) << explain("dashboard not loaded");
  auto channels = widget<KLTopWatchedChannelsWidget>(*dashboard, 1);
  ASSERT_TRUE(channels);
  const auto* loadedRecords = channels->widgetData().getArray();
  ASSERT_TRUE(loadedRecords && !loadedRecords->empty());
  // A copy, because setWidgetData below replaces the array that loadedRecords points into.
  const std::vector<Any> records = *loadedRecords;
  const double W = channels->bounds().size.width, H = channels->bounds().size.height;
  const double p = channels->contentPadding(), top = channels->itemsPadding();
  // The padding and the top offset are pinned first, so a change to either fails here with a clear
  // number and not in every frame below.
  ASSERT_EQ(p, 20);
  ASSERT_EQ(top, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<Any> data;
    // Starts again from the first record when a case needs more than were loaded. Repeated records
    // do no harm, as only the frames are examined.
    for (std::size_t i = 0; i < c.n; ++i) data.push_back(records[i % records.size()]);
    channels->setWidgetData(Any(data));
    std::vector<std::shared_ptr<ui::View>> cards;
    for (const auto& view : channels->subviews()) {
      if (std::dynamic_pointer_cast<KLWidgetItem>(view)) cards.push_back(view);
    }
    ASSERT_EQ(cards.size(), c.n);
    // In a widget of 512, three cards are (512 - 40 - 20) / 3 = 150.67 wide and six are (512 - 40
    // - 50) / 6 = 70.33. Two cards still divide by three slots and add 4, which makes 154.67.
    const double width = (W - 2 * p - (c.slots - 1) * 10) / c.slots + c.extraWidth;
    for (std::size_t i = 0; i < c.n; ++i) {
      SCOPED_TRACE(i);
      const ui::Rect frame = cards[i]->frame();
      // Each card starts one width and one gap after the last: with two cards the first is at 20
      // and the second at 20 + 154.67 + 10 = 184.67.
      EXPECT_NEAR(frame.origin.x, p + static_cast<double>(i) * (width + 10), 1e-9);
      EXPECT_EQ(frame.origin.y, top);
      EXPECT_NEAR(frame.size.width, width, 1e-9);
      // The height is what the top offset and two paddings leave: 320 - 60 - 40 = 220, or 250 when
      // there are two cards.
      EXPECT_EQ(frame.size.height, H - top - 2 * p + c.extraHeight);
    }
    // Three cards end at 20 + 3 * 150.67 + 2 * 10 = 492, which is 512 - 20. One or two cards leave
    // slots empty, so this cannot hold for them.
    if (c.n == 3 || c.n == 6) {
      // Full rows share the widget's width exactly: the last card ends at the padding.
      EXPECT_NEAR(cards.back()->frame().origin.x + cards.back()->frame().size.width, W - p, 1e-9);
    }
    if (c.n == 1) {
      EXPECT_EQ(H - top - 2 * p, 220) << "the 320-high tablet widget";
    }
  }

  // A locked film shows the lock picture in place of its poster.
  auto films = widget<KLTopWatchedMoviesWidget>(*dashboard, 2);
  ASSERT_TRUE(films);
  const auto lockPicture = ui::imageNamed(KLImageHelper::kParentalLockVodImage);
  ASSERT_TRUE(lockPicture);
  std::size_t locked = 0, open = 0;
  std::size_t index = 0;
  for (const auto& view : films->subviews()) {
    if (!std::dynamic_pointer_cast<KLWidgetItem>(view)) continue;
    // The index moves on for cards alone, after the cast above. Counting the widget's other
    // subviews would pair a card with the wrong film.
    auto product = films->recordAt<KLProductProtocol>(index++);
    ASSERT_TRUE(product);
    ASSERT_FALSE(view->subviews().empty());
    auto poster = std::dynamic_pointer_cast<ui::ImageView>(view->subviews().front());
    ASSERT_TRUE(poster);
    ASSERT_TRUE(waitFor([&] { return poster->image() != nullptr; }));
    // Compares the pictures' data, so it does not matter whether the card holds the same image
    // object as the one loaded here.
    const bool showsLock = poster->image()->data() == lockPicture->data();
    // Tests both directions: a locked film must show the lock, and an open one must not.
    EXPECT_EQ(showsLock, product->isParentallyLocked()) << product->purchaseGroupId().value_or("?");
    (product->isParentallyLocked() ? locked : open)++;
  }
  // Both kinds must turn up. With all films open, or all locked, the comparison above would pass
  // without having tested the other case.
  EXPECT_GT(locked, 0u) << "a film the profile's rating locks";
  EXPECT_GT(open, 0u);
}

}  // namespace
}  // namespace lumidor
