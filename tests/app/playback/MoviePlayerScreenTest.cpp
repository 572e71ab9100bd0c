// The film player against the simulated middleware and the scripted player:
// resume from the automatic bookmark, a break's ad played once in the
// advertising screen with the film going on from the break, the automatic
// bookmark of a recording, the restrictions, the replay after the end and
// the watch actions. Pictures of the film with its bar and of the ad.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/ConsoleCapture.h"
#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLBookmarkManager.h"
#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "channeldata/KLStatisticsManager.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "model/KLFlingData.h"
#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/net/NetworkReachability.h"
#include "sim/Fault.h"
#include "platform/services/QoEAnalytics.h"
#include "playback/KLMediaPlayerManager.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "details/KLContentOptionsViewController.h"
#include "playback/KLMoviePlayerViewController.h"
#include "playback/KLNativeMediaPlayer.h"
#include "platform/media/Player.h"
#include "details/VodViewModel.h"
#include "playback/KOLAdvertisingViewController.h"
#include "shell/KLBaseViewControllerDelegate.h"
#include "sim/FilmCatalogue.h"
#include "sim/Playback.h"
#include "sim/RecordingCatalogue.h"
#include "sim/StoreCatalogue.h"
#include "store/KOLStore.h"
#include "middleware/records/KLMovie.h"
#include "support/LogCapture.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;

// Presents the screens the film player opens over it, as the container does.
class Presenter : public KLBaseViewControllerDelegate {
 public:
  // The player can ask before it calls, so just the two operations implemented here are announced.
  bool respondsTo(Operation operation) const override {
    return operation == Operation::presentViewController || operation == Operation::dismissViewController;
  }
  // The opened screen gets this same presenter as its delegate, so it can ask to be closed through
  // it. Nothing is animated, so a test need not wait for a transition.
  void presentViewController(const ScreenPtr& screen) override {
    if (auto base = std::dynamic_pointer_cast<KLBaseViewController>(screen)) base->setDelegate(self.lock());
    if (auto on = host.lock()) on->presentViewController(screen, false, nullptr);
    presented.push_back(screen);
  }
  // Takes the screen down if it is still presented. The request is recorded either way, so a test
  // sees it even for a screen that had already gone.
  void dismissViewController(const ScreenPtr& screen) override {
    if (screen->presentingViewController()) {
      screen->dismissViewControllerAnimated(false);
    }
    dismissed.push_back(screen);
  }
  // Weak, so the presenter does not keep a player alive that the test has let go. open() points it
  // at the newest player.
  std::weak_ptr<ui::ViewController> host;
  // A pointer to the presenter itself, needed because setDelegate takes a shared pointer. SetUp
  // fills it; until then lock() gives null and opened screens would have no delegate.
  std::weak_ptr<Presenter> self;
  std::vector<ScreenPtr> presented, dismissed;
};

// Runs the real film player against a simulated middleware, signed in as subscriber 1001. Tests
// open a film with open() or openFilm(), move on with waitFor() or waitStill(), and look at the
// player, at the screens the presenter recorded and at what the middleware holds.
class MoviePlayerScreen : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock()->set(platform::base::SystemClock().now());
    port_ = sim_.start();
    // The port is known once the simulated middleware has started, so the address can be
    // configured only after start().
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    auto access = sim_.signIn(1001);
    auto user = std::make_shared<KLUser>(Any(1001), Any(1));
    // The token goes into the user before it is activated, so whatever activation sets off already
    // finds the user signed in.
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    KLUserManager::sharedInstance().activateUser(user);
    platform::media::StreamCatalogue::shared().reset();
    presenter_->self = presenter_;
    KOLAdvertisingViewController::registerClass();
    KLContentOptionsViewController::registerScreen();
  }
  void TearDown() override {
    // The player is stopped first, while its screen and the middleware still exist; the steps
    // after it then deal with a player that no longer runs.
    if (screen_ && screen_->mediaPlayerManager()) screen_->mediaPlayerManager()->destroy();
    // The screen goes while the middleware still answers: the resume point it
    // writes as it goes lands, not kept in memory (for this run of the app)
    // for the next test's film to resume at.
    if (window()) window()->setRootViewController(std::make_shared<ui::ViewController>());
    // The fixture's own reference goes too; while it is held, replacing the root controller is not
    // enough to destroy the screen.
    screen_.reset();
    platform::dispatch::drainMain();
    for (const auto& film : sim::FilmCatalogue::films()) {
      // An empty block run synchronously on a film's bookmark queue waits for the writes queued
      // there before it. The drain after the loop then runs what those writes posted to the main
      // queue.
      for (const auto& media : film.media) KLBookmarkManager::queueForContentUid(media.id)->sync([] {});
    }
    platform::dispatch::drainMain();
    ScreenTest::TearDown();
    platform::media::StreamCatalogue::shared().reset();
    // The lifetime is a setting of the simulator as a whole, not of sim_, so a test that shortened
    // it would otherwise change the tests after it.
    sim::setSignatureLifetime(3600);
  }

  // The content record of the catalogue's film `index`, as the store makes it.
  // Film 2 has no pre-roll: only the break 20 s in.
  std::shared_ptr<KOLContent> film(std::size_t index = 2) {
    // The info and the variants come from two blocking calls to the store, the second needing the
    // result of the first. A null info or missing variants would crash the lines after, so both
    // are expected to be there.
    auto store = KOLSdk::sharedInstance().store();
    auto info = store->syncContentInfoForId(sim::FilmCatalogue::films().at(index).contentInfoId, nullptr);
    EXPECT_TRUE(info);
    auto medias = store->syncContentMediasForContentInfo(*info, nullptr);
    EXPECT_TRUE(medias);
    KOLContent::ContentMediaItems items(medias->begin(), medias->end());
    auto content = KOLContent::initWithContentInfo(info, items);
    // Variant 0 is the one mediaId() names, so bookmarks a test stores under mediaId() belong to
    // the film as opened here.
    content->setSelectedContentMediaIdx(Any(0));
    return content;
  }
  // The id of the film's first variant. Resume points and bookmarks are kept under this id, not
  // under the film's content info id.
  static std::string mediaId(std::size_t index = 2) { return sim::FilmCatalogue::films().at(index).media.front().id; }

  // The setup runs before the screen is shown, so the content is in place when the view loads and
  // playback begins. The delegate is set before showing as well, since a film may need to open
  // another screen.
  void open(const std::function<void(KLMoviePlayerViewController&)>& setup) {
    screen_ = std::make_shared<KLMoviePlayerViewController>();
    setup(*screen_);
    presenter_->host = screen_;
    screen_->setDelegate(presenter_);
    show(screen_);
  }
  // In these tests content type 5 is a film, 6 its trailer and 4 a recording. The user data
  // carries extras such as restrictions.
  void openFilm(std::uint64_t type = 5, Dictionary userData = {}, std::size_t index = 2) {
    auto content = film(index);
    open([&](KLMoviePlayerViewController& s) {
      s.setContent(Any::object(content), type);
      s.setUserData(userData);
    });
  }
  // Each check first moves the test clock on by 0.05 s, so 20 s of film time take 400 checks. Use
  // it where playback must go forward; the position can be a little past the awaited one when it
  // returns.
  bool waitFor(const std::function<bool()>& predicate, double seconds = 60) {
    return platform::dispatch::runMainUntil(
        [&] {
          clock()->advance(0.05);
          driver().settle();
          return predicate();
        },
        seconds);
  }
  // As waitFor, but without moving the clock. Use it for answers of the middleware and for alerts,
  // where a film running on would change the position under test or reach a break.
  bool waitStill(const std::function<bool()>& predicate, double seconds = 60) {
    return platform::dispatch::runMainUntil(
        [&] {
          driver().settle();
          return predicate();
        },
        seconds);
  }
  // A player can exist before it has shown anything, so a position above zero is needed too. The
  // screen must be open, because its manager is used unchecked.
  bool playing() const { return screen_->mediaPlayerManager()->mediaPlayer() && screen_->currentMovieProgress() > 0; }
  // Gives the first advertising screen recorded, not the latest. A test that goes through several
  // breaks clears the presented list before each.
  std::shared_ptr<KOLAdvertisingViewController> adScreen() const {
    for (const auto& s : presenter_->presented) {
      if (auto ad = std::dynamic_pointer_cast<KOLAdvertisingViewController>(s)) return ad;
    }
    return nullptr;
  }
  // The memory cache is emptied on each call so the answer comes from the middleware and not from
  // what the app remembers. A failed request also reads as an empty list.
  std::vector<std::shared_ptr<KLBookmark>> serverBookmarks(const std::string& key) {
    KLCacheClear();
    return KLBookmarkManager::getBookmarksForContentId(key, nullptr).value_or(std::vector<std::shared_ptr<KLBookmark>>{});
  }
  // Declared here and defined further down, after the header of the cache manager is included.
  static void KLCacheClear();

  // Where the player itself is (not what the bar shows); -1 before it is
  // ready.
  double playerPosition() const {
    // Each step may be missing: another kind of player, no engine yet, or no item, as during an
    // ad. All of them give -1, so a test can wait for a value above 0.
    auto player = std::dynamic_pointer_cast<KLNativeMediaPlayer>(screen_->mediaPlayerManager()->mediaPlayer());
    auto item = player && player->moviePlayer() ? player->moviePlayer()->currentItem() : nullptr;
    return item && item->status() == platform::media::PlayerItem::Status::ReadyToPlay ? item->currentTime().seconds() : -1.0;
  }
  // Plays `seconds` in and leaves the player as the subscriber does; once
  // the player has sent its resume point (or tried to), where it was left.
  std::int64_t playAndLeave(std::int64_t seconds) {
    // The position asked for should lie before the next break, because an ad would stop the
    // progress this wait looks at.
    EXPECT_TRUE(waitFor([&] { return playing() && screen_->currentMovieProgress() >= seconds; }))
        << explain("the film did not play");
    int saved = 0;
    // Listening starts before the player is left, so an event posted during the exit is counted.
    KLEventManager::listenForEvent(KLEventMyContentViewShouldUpdateData, this, [&](const auto&) { ++saved; });
    // Read before the exit, since closing the player may change what it reports.
    const auto left = screen_->currentMovieProgress();
    auto closing = screen_;
    closing->exitPlayer();
    // Another root controller takes the player off the screen, and that makes it write its resume
    // point. The wait that follows leaves the clock alone, so no further film time passes.
    window()->setRootViewController(std::make_shared<ui::ViewController>());
    EXPECT_TRUE(waitStill([&] { return saved > 0; })) << "no resume point sent";
    // The listener holds a reference to the local counter, so it must be gone before this function
    // returns.
    KLEventManager::removeListener(this);
    return left;
  }

  // Declared before the presenter and the screen and therefore destroyed after them, so a screen
  // that goes late still has its middleware.
  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<Presenter> presenter_ = std::make_shared<Presenter>();
  std::shared_ptr<KLMoviePlayerViewController> screen_;
};

}  // namespace
}  // namespace lumidor

#include "core/KLCacheManager.h"

namespace lumidor {
namespace {

// Drops what is cached in memory, which makes the next read ask the middleware. Tests also use it
// to stand for a new start of the app.
void MoviePlayerScreen::KLCacheClear() { KLCacheManager::sharedInstance().clearMemoryCache(); }

TEST_F(MoviePlayerScreen, AFilmResumesAtItsAutomaticBookmarkWithItsLanguagesAndConsumesIt) {
  // The list replaces what the middleware held for subscriber 1001. AUTO comes back as type 1, the
  // resume point, and MANUAL as type 2, a bookmark the person set.
  sim::recordingCatalogueOf(sim_)->setBookmarks(
      1001, nlohmann::json::array({{{"type", "AUTO"}, {"contentUid", mediaId()}, {"offset", 12},
                                    {"subtitleLanguage", "sl"}, {"audioLanguage", "en"}},
                                   {{"type", "MANUAL"}, {"contentUid", mediaId()}, {"offset", 40}}}));
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); })) << explain("the film did not play");
  EXPECT_GE(screen_->currentMovieProgress(), 12) << "resumed at the bookmark";
  // The bound stays below the break at 20 s, so an ad cannot have interfered, while leaving some
  // seconds for playback since 12.
  EXPECT_LT(screen_->currentMovieProgress(), 19);
  EXPECT_EQ(screen_->mediaPlayerManager()->subtitleLanguage(), "sl");
  EXPECT_EQ(screen_->mediaPlayerManager()->audioLanguage(), "en");
  EXPECT_EQ(screen_->infoBarBottomView()->contentData().title, film()->title().value_or("?"));
  // Two bookmarks were stored; the AUTO one goes when the film resumes, so the MANUAL one at 40 is
  // what remains.
  ASSERT_TRUE(waitStill([&] {
    auto list = serverBookmarks(mediaId());
    return list.size() == 1 && list.front()->type() == 2;
  })) << "the resume point is used once";
  // The film the resume point belongs to is known: made of the content the
  // player holds, its info and the variant it plays.
  auto movie = screen_->contentObject().getObject<KLMovie>();
  ASSERT_TRUE(movie) << "the film of the resume point was not resolved";
  ASSERT_TRUE(screen_->content());
  const auto variants = screen_->content()->variants();
  ASSERT_FALSE(variants.empty());
  // Compares pointers, not values: the film must hold the very variant object of the content. The
  // cast brings both sides to the same pointer type.
  EXPECT_EQ(std::static_pointer_cast<KLContentMediaProtocol>(movie->contentMedia()), variants.front())
      << "not the content's own selected variant";
  EXPECT_EQ(movie->uid(), std::optional<std::string>(mediaId()));
  EXPECT_EQ(movie->title(), film()->title());
  EXPECT_EQ(movie->contentInfoId(), film()->contentInfoId());
}

// Left, a film's new resume point keeps the languages it played in, so it
// plays in them again when opened next.
TEST_F(MoviePlayerScreen, LeavingAFilmKeepsItsLanguagesInItsNewResumePoint) {
  sim::recordingCatalogueOf(sim_)->setBookmarks(
      1001, nlohmann::json::array({{{"type", "AUTO"}, {"contentUid", mediaId()}, {"offset", 12},
                                    {"subtitleLanguage", "sl"}, {"audioLanguage", "en"}}}));
  openFilm();
  // Resumes at 12 and plays to 14, well before the break at 20, so no ad gets in the way.
  playAndLeave(14);
  std::shared_ptr<KLBookmark> resume;
  ASSERT_TRUE(waitStill([&] {
    for (const auto& b : serverBookmarks(mediaId())) {
      // The stored point was at 12, so an offset of 14 or more can only be the one written on
      // leaving.
      if (b->type() == 1 && b->offset().intValue() >= 14) resume = b;
    }
    return resume != nullptr;
  })) << "no new resume point on the middleware";
  EXPECT_EQ(resume->subtitleLanguage().value_or("none"), "sl");
  EXPECT_EQ(resume->audioLanguage().value_or("none"), "en");
}

// A film with no variant chosen has no key to keep a resume point under:
// leaving it writes none, but the My Content lists are still told to refresh.
TEST_F(MoviePlayerScreen, LeavingAFilmWithNoVariantChosenStillRefreshesMyContent) {
  auto content = film();
  // Index 99 lies beyond the film's variants, so none counts as chosen.
  content->setSelectedContentMediaIdx(Any(99));
  open([&](KLMoviePlayerViewController& s) { s.setContent(Any::object(content), 5); });
  advance(1);
  int refreshed = 0;
  KLEventManager::listenForEvent(KLEventMyContentViewShouldUpdateData, this, [&](const auto&) { ++refreshed; });
  // Called directly in place of a real exit. The count is checked right after without waiting, so
  // the event has to be posted before this call returns.
  screen_->setAutoBookmarkInBackground(true);
  KLEventManager::removeListener(this);
  EXPECT_EQ(refreshed, 1);
}

// Bookmarks set in the app carry local ids drawn at random; two drawn alike
// made the resume point, consumed on play, take the person's own bookmark's
// mark off the bar with it.
TEST_F(MoviePlayerScreen, ConsumingTheResumePointLeavesThePersonsBookmarkOnTheBar) {
  // A constant source gives both bookmarks below the same local id, which makes the clash certain
  // instead of rare. The empty function afterwards restores the usual source.
  KLBookmarkManager::setRandomSource([] { return 7u; });
  // Type 2 at 40 s is the person's own bookmark; type 1 at 12 s is the resume point that playing
  // will consume.
  ASSERT_TRUE(KLBookmarkManager::setBookmarkForContentForContentUid(mediaId(), Any(40), 2, std::nullopt, std::nullopt,
                                                                    nullptr));
  ASSERT_TRUE(KLBookmarkManager::setBookmarkForContentForContentUid(mediaId(), Any(12), 1, std::nullopt, std::nullopt,
                                                                    nullptr));
  KLBookmarkManager::setRandomSource({});
  // Counts the marks by walking the whole view tree, since they are told apart by their
  // accessibility label and not by a place in the bar.
  auto marks = [&] {
    std::size_t count = 0;
    // A std::function and not auto, because the lambda calls itself by name. It is captured by
    // reference and so must stay in scope while visiting.
    std::function<void(const ui::ViewPtr&)> visit = [&](const ui::ViewPtr& v) {
      if (v->accessibilityLabel() == "film bookmark") ++count;
      for (const auto& sub : v->subviews()) visit(sub);
    };
    visit(screen_->view());
    return count;
  };
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); })) << explain("the film did not play");
  EXPECT_GE(screen_->currentMovieProgress(), 12) << "resumed at the resume point";
  ASSERT_TRUE(waitStill([&] {
    auto list = serverBookmarks(mediaId());
    return list.size() == 1 && list.front()->type() == 2;
  })) << "the resume point is used once";
  driver().settle();
  EXPECT_EQ(marks(), 1u) << "the person's bookmark keeps its mark";
}

TEST_F(MoviePlayerScreen, ABreaksAdPlaysOnceSignedInTheAdScreenOnlyAndTheFilmGoesOnFromTheBreak) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); })) << explain("the film did not play");
  const std::string filmAddress = screen_->mediaPlayerManager()->currentPlayerResource();
  // The signed address has the name film-playlist and a token, while the stored one ends in
  // film.m3u8; finding this text proves the film was signed before it played.
  EXPECT_NE(filmAddress.find("film-playlist.m3u8?token="), std::string::npos) << filmAddress;
  ASSERT_TRUE(waitFor([&] { return screen_->isShowingAd(); }, 120)) << explain("no break at 20 s");
  // The second of the break itself, not the position at which the player happened to report it.
  // The film goes on from this value after the ad.
  EXPECT_EQ(screen_->adStarted(), 20);
  auto ad = adScreen();
  ASSERT_TRUE(ad);
  // The film's player stopped; the ad's own plays the signed clip.
  ASSERT_TRUE(waitFor([&] { return ad->mediaPlayerManager() && !ad->mediaPlayerManager()->currentPlayerResource().empty(); }));
  EXPECT_NE(ad->mediaPlayerManager()->currentPlayerResource().find("/streams/signed-ads/12/playlist.m3u8?"),
            std::string::npos)
      << ad->mediaPlayerManager()->currentPlayerResource();
  EXPECT_NE(ad->mediaPlayerManager()->currentPlayerResource().find("token="), std::string::npos) << "signed before it plays";
  EXPECT_EQ(screen_->mediaPlayerManager()->currentPlayerResource().find("ads"), std::string::npos)
      << "the film's player never takes the ad";
  // Nor keeps the film's stream: a paused engine would go on reading it ahead.
  auto filmPlayer = std::dynamic_pointer_cast<KLNativeMediaPlayer>(screen_->mediaPlayerManager()->mediaPlayer());
  ASSERT_TRUE(filmPlayer && filmPlayer->moviePlayer());
  EXPECT_FALSE(filmPlayer->moviePlayer()->currentItem()) << "the film's stream is let go during the break";
  // Position and handle are kept here and compared once the ad has run for some seconds, to show
  // that its progress does not reach the film's bar.
  const auto progressAtBreak = screen_->currentMovieProgress();
  const double handleAtBreak = screen_->infoBarBottomView()->getCurrentHandleProgress();
  keepPicture("film-player-ad");
  // The clock must move for this, because the skip button appears with the ad's own progress.
  ASSERT_TRUE(waitFor([&] { return ad->skipButton()->alpha() == 1; }, 60)) << "skippable after five seconds";
  EXPECT_EQ(screen_->currentMovieProgress(), progressAtBreak) << "the ad's progress is not the film's";
  EXPECT_EQ(screen_->infoBarBottomView()->getCurrentHandleProgress(), handleAtBreak);
  driver().tap(ad->skipButton());
  ASSERT_TRUE(waitFor([&] { return !screen_->isShowingAd() && screen_->currentMovieProgress() >= 20; }))
      << explain("the film did not go on");
  // The film had to reach 20 to end the wait, and less than 24 shows it did not jump ahead while
  // the ad was running.
  EXPECT_LT(screen_->currentMovieProgress(), 24) << "from the break's position";
  EXPECT_EQ(ad->finished(), true);
  // Played once: the break is gone, passing its second again shows nothing.
  screen_->bottomBarViewDidChangeProgressWithoutTracking(20.5);
  EXPECT_EQ(presenter_->presented.size(), 1u);
}

// The film's resume point across a break. The player may go while the ad
// plays (the app is closed): opened again after a new start of the app
// (nothing cached), it resumes at the break. Watched on past the break and
// left, it resumes where it was left, and no resume point stays behind.
TEST_F(MoviePlayerScreen, AFilmResumesAtTheBreakWhenLeftDuringItsAdElseWhereItWasLeft) {
  struct Case {
    const char* name;
    bool pastTheBreak;
  };
  // Left during the ad, the film should resume near 20, the break. Left past it, it should resume
  // where playAndLeave stopped, at 27 or a little later.
  for (const Case& c : {Case{"left during the ad", false}, Case{"left past the break", true}}) {
    SCOPED_TRACE(c.name);
    sim::recordingCatalogueOf(sim_)->setBookmarks(1001, nlohmann::json::array());
    KLCacheClear();
    // adScreen() gives the first ad in the list, so the ad of the previous pass has to go.
    presenter_->presented.clear();
    openFilm();
    ASSERT_TRUE(waitFor([&] { return screen_->isShowingAd(); }, 120)) << explain("no break at 20 s");
    std::int64_t left = 20;
    if (c.pastTheBreak) {
      auto ad = adScreen();
      ASSERT_TRUE(ad);
      ASSERT_TRUE(waitFor([&] { return ad->skipButton()->alpha() == 1; }, 60)) << "skippable after five seconds";
      driver().tap(ad->skipButton());
      left = playAndLeave(27);
    } else {
      // No exitPlayer and no wait for a save here: the player is cut off in the middle of the ad,
      // as when the app is closed.
      screen_->mediaPlayerManager()->destroy();
      window()->setRootViewController(std::make_shared<ui::ViewController>());
    }
    KLCacheClear();
    openFilm();
    ASSERT_TRUE(waitFor([&] { return playerPosition() > 0; })) << explain("the film did not play again");
    // One second below allows for a position kept in whole seconds, and five above for the film
    // playing on until it is read. For 20 the range is 19 up to, but not including, 25.
    EXPECT_GE(playerPosition(), left - 1) << "resumed where it was left";
    EXPECT_LT(playerPosition(), left + 5);
    // The resume point is consumed by the second opening, so no bookmark of type 1 may be left for
    // this film.
    EXPECT_TRUE(waitStill([&] {
      for (const auto& b : serverBookmarks(mediaId())) {
        if (b->type() == 1) return false;
      }
      return true;
    })) << "a resume point stays behind";
    // The film is stopped before the next pass empties the bookmarks, so this player does not go
    // on beside the next one.
    screen_->mediaPlayerManager()->destroy();
    window()->setRootViewController(std::make_shared<ui::ViewController>());
  }
}

// Each position the player reports reaches the breaks once, through the
// bar (a second tick of one report could put a second ad over the first).
TEST_F(MoviePlayerScreen, EachReportedPositionTicksTheBreaksOnce) {
  // The breaks must be active first, otherwise the report below would not be looked up and no line
  // would be written.
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing() && screen_->advertisingModule()->advertisingActive(); }))
      << explain("the film did not play");
  testing::ConsoleCapture console;
  // A report made by hand. The clock does not move between here and the count, so the player adds
  // no progress of its own.
  screen_->mediaPlayerManagerOnProgressChange(7.5, KLPlayerStateMoviePlayback, Any(), 5);
  // There is no break at 7.5, so each lookup logs one such line and a second tick would make the
  // count 2. The text stops at the decimal point, so the number of decimals printed does not
  // matter.
  EXPECT_EQ(console.count("Could not find Ad Block at position: 7."), 1u);
}

// While the film comes back from a break (its address is asked for again,
// slowly here), a bookmark marks the break's second, not the empty player's.
TEST_F(MoviePlayerScreen, ABookmarkAddedWhileTheFilmRestartsFromABreakIsAtTheBreak) {
  // Every play asks for the film's address again.
  sim::setSignatureLifetime(-60);
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); })) << explain("the film did not play");
  ASSERT_TRUE(waitFor([&] { return screen_->isShowingAd(); }, 120)) << explain("no break at 20 s");
  auto ad = adScreen();
  ASSERT_TRUE(ad);
  ASSERT_TRUE(waitFor([&] { return ad->skipButton()->alpha() == 1; }, 60)) << "skippable after five seconds";
  // The new signature takes 1.5 s, which leaves a gap in which the ad has closed but the film has
  // nothing loaded. The bookmark is added inside that gap.
  sim_.addFault("GET", "/vod/{contentInfoId}/{mediaId}/film.m3u8", sim::Fault::delayed(std::chrono::milliseconds(1500)));
  driver().tap(ad->skipButton());
  driver().settle();
  ASSERT_FALSE(screen_->isShowingAd());
  // A real engine reports the new item's start while it is still loading.
  screen_->mediaPlayerManagerOnProgressChange(0, KLPlayerStateMoviePlayback, Any(), 5);
  // The reported 0 must not replace the break's position while the film restarts, because a
  // bookmark takes its offset from here.
  EXPECT_EQ(screen_->currentMovieProgress(), 20);
  auto add = screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypeBookmark);
  ASSERT_TRUE(add);
  // Chooses the bar's own helper for adding a bookmark, so the offset comes from the screen and is
  // not passed in by the test.
  screen_->infoBarBottomView()->didSelectHelperView(*add);
  // Cleared on each check, so the comparison sees the last answer and not the same bookmark
  // several times.
  std::vector<double> offsets;
  ASSERT_TRUE(waitStill([&] {
    offsets.clear();
    for (const auto& b : serverBookmarks(mediaId())) {
      if (b->type() == 2) offsets.push_back(b->offset().doubleValue());
    }
    return !offsets.empty();
  })) << "the bookmark reached the middleware";
  EXPECT_EQ(offsets, std::vector<double>{20}) << "at the break";
  // 20 was already shown while nothing played; 21 shows that the film is really moving again.
  ASSERT_TRUE(waitFor([&] { return screen_->currentMovieProgress() >= 21; })) << explain("the film did not go on");
}

// Leaving a film and opening it again at once (its resume point is still on
// its way to the middleware): the new player starts where the old one left.
TEST_F(MoviePlayerScreen, WatchingAgainAtOnceResumesWhereTheClosingPlayerLeft) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing() && screen_->currentMovieProgress() >= 6; }));
  // Holds the save back for 1.5 s, so the second player opens before the middleware has the
  // position and must take it from what the app still knows.
  sim_.addFault("POST", "MOVIE_BOOKMARKS_URL/{contentUid}/{offset}", sim::Fault::delayed(std::chrono::milliseconds(1500)));
  const auto left = screen_->currentMovieProgress();
  auto closing = screen_;
  // The old player is still held by the local variable when the new one replaces it in the
  // fixture, as when two players overlap for a moment.
  closing->exitPlayer();
  // The player goes from the screen: it writes its resume point.
  window()->setRootViewController(std::make_shared<ui::ViewController>());
  openFilm();
  // Where the player itself is, not what the bar shows.
  auto at = [&] { return playerPosition(); };
  ASSERT_TRUE(waitFor([&] { return at() > 0; })) << explain("the film did not play again");
  EXPECT_GE(at(), left - 1) << "resumed where it was left";
  EXPECT_LT(at(), left + 5);
}

// A film opened only by its id (a watch-by-id action) keeps its resume point
// as one opened from a list with its record does, under the same key.
TEST_F(MoviePlayerScreen, AFilmResumesWhereItWasLeftWhetherOpenedWithItsRecordOrOnlyByItsId) {
  // A film the subscriber may play by its id alone (its rights are checked
  // then): a free one.
  const auto& films = sim::FilmCatalogue::films();
  // Counts up to the first free film. Should there be none, the index ends at the size of the list
  // and the assertion below stops the test before it is used.
  std::size_t free = 0;
  while (free < films.size() && !films[free].isFree()) ++free;
  ASSERT_LT(free, films.size());
  struct Case {
    const char* name;
    bool byId;
    std::size_t index;
  };
  // The film opened by its id needs a free one; with its record, the usual film 2 is used. Both
  // look for their resume point under the first variant's id.
  for (const Case& c : {Case{"only by its id", true, free}, Case{"with its record", false, 2}}) {
    SCOPED_TRACE(c.name);
    auto openIt = [&] {
      if (!c.byId) return openFilm(5, {}, c.index);
      open([&](KLMoviePlayerViewController& s) { s.setContentId(Any(mediaId(c.index)), 5); });
    };
    openIt();
    const auto left = playAndLeave(8);
    // Stays true once a resume point above 0 has been seen, whichever check saw it.
    bool kept = false;
    ASSERT_TRUE(waitStill([&] {
      for (const auto& b : serverBookmarks(mediaId(c.index))) kept = kept || (b->type() == 1 && b->offset().intValue() > 0);
      return kept;
    })) << "no resume point on the middleware";
    openIt();
    ASSERT_TRUE(waitFor([&] { return playerPosition() > 0; })) << explain("the film did not play again");
    EXPECT_GE(playerPosition(), left - 1) << "resumed where it was left";
    EXPECT_LT(playerPosition(), left + 5);
    screen_->mediaPlayerManager()->destroy();
  }
}

// The player's resume point does not reach the middleware: the position is
// not lost. The next opening resumes there, over an older point the
// middleware holds, and sends it again; the middleware's requests are the
// usual ones.
TEST_F(MoviePlayerScreen, AResumePointTheMiddlewareDidNotTakeIsKeptAndSentAgain) {
  // The pattern serves twice: to set the fault and to look up the requests that matched it.
  // Content id and offset are part of the path, so a path identifies one particular save.
  const std::string route = "MOVIE_BOOKMARKS_URL/{contentUid}/{offset}";
  struct Case {
    const char* name;
    bool olderOnTheMiddleware;
    bool middlewareBackBeforeReopening;
  };
  // In the second case the middleware offers 3 while the film was left at 8 or later, so resuming
  // at 3 would show that the older point had won. In the third the fault is lifted before
  // reopening, so the kept save can go through.
  const Case cases[] = {
      {"the middleware still refuses", false, false},
      {"an older point on the middleware", true, false},
      {"the middleware takes it again", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::recordingCatalogueOf(sim_)->setBookmarks(1001, nlohmann::json::array());
    KLCacheClear();
    // The request log runs on across the cases, so it is emptied to keep a refused save of an
    // earlier pass out of the search below.
    sim_.clearRequests();
    openFilm();
    // Lasts until the faults are cleared, so repeated attempts to save are refused too.
    sim_.addFault("POST", route, sim::Fault::withStatus(500).everyTime());
    const auto left = playAndLeave(8);
    // The refused save, and the offset it carried.
    std::string refused;
    for (const auto& r : sim_.requestsTo(route)) {
      // If there were several attempts, the last refused one stays; its path carries the newest
      // offset.
      if (r.method == "POST" && r.status == 500) refused = r.path;
    }
    ASSERT_FALSE(refused.empty()) << "the save was not tried";
    if (c.olderOnTheMiddleware) {
      sim::recordingCatalogueOf(sim_)->setBookmarks(
          1001, nlohmann::json::array({{{"type", "AUTO"}, {"contentUid", mediaId()}, {"offset", 3}}}));
      KLCacheClear();
    }
    // Lifted before the film is opened again, because opening it is what sends the kept save.
    if (c.middlewareBackBeforeReopening) sim_.clearFaults();
    openFilm();
    ASSERT_TRUE(waitFor([&] { return playerPosition() > 0; })) << explain("the film did not play again");
    EXPECT_GE(playerPosition(), left - 1) << "resumed where it was left";
    EXPECT_LT(playerPosition(), left + 5);
    if (c.middlewareBackBeforeReopening) {
      bool sentAgain = false;
      // The same path means the same film and the same offset, so a fresh save at another position
      // does not count as the old one sent again.
      for (const auto& r : sim_.requestsTo(route)) sentAgain = sentAgain || (r.method == "POST" && r.status / 100 == 2 && r.path == refused);
      EXPECT_TRUE(sentAgain) << "the same save, sent again: " << refused;
    }
    screen_->mediaPlayerManager()->destroy();
    // Also clears the lasting fault in the cases that kept it, so the next pass opens its film
    // with a middleware that answers.
    sim_.clearFaults();
  }
}

TEST_F(MoviePlayerScreen, AnAdWithoutAddressFinishesAsIfItEnded) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  // A newly made ad has no address, which is the case under test.
  auto ad = std::make_shared<Ad>();
  platform::testing::LogCapture log;
  // The 7 is the break's second. As the ad cannot be shown, the film goes on from there at once,
  // without an advertising screen.
  screen_->presentWithAd(ad, 7);
  // A warning, written as the logger's full line (the short form has no warning).
  EXPECT_EQ(log.count("Message: Could now show Ad with broken URL: "), 1u);
  EXPECT_FALSE(log.contains("ERROR: Could now show Ad"));
  EXPECT_FALSE(screen_->isShowingAd());
  EXPECT_TRUE(presenter_->presented.empty());
  // The film was near its start before, so a position from 7 up to 11 shows that it went to the
  // break's second and played on.
  ASSERT_TRUE(waitFor([&] { return screen_->currentMovieProgress() >= 7; }));
  EXPECT_LT(screen_->currentMovieProgress(), 11);
}

TEST_F(MoviePlayerScreen, PausingARecordingWritesItsResumePointFromTheRecordingsLength) {
  const auto recordings = sim::recordingCatalogueOf(sim_)->recordings(1001);
  ASSERT_FALSE(recordings.empty());
  // The recording's id serves both to open it and as the key of its bookmarks, where a film uses
  // its variant's id.
  const std::string uid = recordings.front().value("idRecording", std::string());
  open([&](KLMoviePlayerViewController& s) { s.setContentUid(Any(uid), 4); });
  ASSERT_TRUE(waitFor([&] { return playing() && screen_->currentMovieProgress() >= 3; })) << explain("no recording");
  EXPECT_EQ(screen_->infoBarBottomView()->contentData().subtitle, "recording");
  EXPECT_GT(screen_->infoBarBottomView()->contentData().duration, 0);
  // A pause writes the resume point while the player stays open, so the test need not leave the
  // recording.
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionPause, Any());
  ASSERT_TRUE(waitStill([&] {
    for (const auto& b : serverBookmarks(uid)) {
      if (b->type() == 1) return true;
    }
    return false;
  })) << "a recording gets a resume point";
}

TEST_F(MoviePlayerScreen, RestrictionsBlockOnlyOutsideTheirPeriodAndAMalformedOneIsAnError) {
  // Downloaded texts with their own wording: a restriction says the app's own.
  auto& texts = KLLocalizationManager::sharedInstance();
  const std::string language = texts.currentLanguage()->isoLabel();
  // Takes the current texts and changes two of them before writing the set back, so the other
  // texts of the language stay as they were.
  auto downloaded = texts.getLanguageDictionaryForLang(language);
  downloaded.set("RAZIV_AVAILABILITY_PERIOD", std::string("Downloaded period %@ - %@"));
  downloaded.set("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR", std::string("Downloaded failure"));
  texts.writeToStringsFile(downloaded, language);
  // Proves that the downloaded wording is in effect. Without this check the app's own wording
  // below could appear just because the texts had not been replaced.
  ASSERT_EQ(texts.getLocalisationForKey("RAZIV_AVAILABILITY_PERIOD", std::nullopt), "Downloaded period %@ - %@");
  const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
  // Builds the shape the player expects: a list whose first entry holds the period under
  // "consumption". A null argument leaves the key out, which gives the malformed entry of the
  // third case.
  auto restriction = [](Any consumption) {
    Dictionary first;
    if (!consumption.isNull()) first.set("consumption", consumption);
    return Any(platform::base::Array{Any(first)});
  };
  // Both ends are seconds since 1970, the unit of the time taken above.
  auto period = [](double from, double to) {
    Dictionary d;
    d.set("from", from);
    d.set("to", to);
    return Any(d);
  };
  struct Case {
    const char* name;
    Any restrictions;
    bool plays;
    const char* shows;
  };
  // The first period began a minute ago and has an hour to run, so the film plays. The second
  // starts in an hour and gives the availability text. The last two cannot be read as a period and
  // give the general failure instead of playing.
  const std::vector<Case> cases = {
      {"inside", restriction(period(now - 60, now + 3600)), true, ""},
      {"before", restriction(period(now + 3600, now + 7200)), false, "Available from"},
      {"no consumption", restriction(Any()), false, "Playback failed"},
      {"not a list", Any(std::string("soon")), false, "Playback failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // There is no previous player on the first pass. Later passes stop it, so its progress cannot
    // be taken for the new film's.
    if (screen_) screen_->mediaPlayerManager()->destroy();
    Dictionary userData;
    userData.set("restrictions", c.restrictions);
    openFilm(5, userData);
    if (c.plays) {
      EXPECT_TRUE(waitFor([&] { return playing(); })) << explain("did not play");
      continue;
    }
    ASSERT_TRUE(waitStill([&] { return screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden(); }))
        << explain("no message");
    // Looks for part of the text, because the availability message goes on with the dates of the
    // period.
    EXPECT_NE(screen_->playbackErrorLabel()->text().value_or("").find(c.shows), std::string::npos)
        << screen_->playbackErrorLabel()->text().value_or("");
    EXPECT_FALSE(screen_->mediaPlayerManager()->mediaPlayer()) << "nothing plays";
    if (std::string(c.name) == "before") keepPicture("film-player-restriction");
  }
}

TEST_F(MoviePlayerScreen, AMissingRecordingLeavesNoLoaderAndReplayAfterTheEndPlaysAgain) {
  // The recording is not on the middleware, so loading ends in a failure and the loader must still
  // go away.
  open([&](KLMoviePlayerViewController& s) { s.setContentUid(Any(std::string("no-such-recording")), 4); });
  EXPECT_TRUE(waitStill([&] { return !platform::components::ProgressOverlay::isVisible(); }, 30)) << "the loader went";
  EXPECT_FALSE(screen_->mediaPlayerManager()->mediaPlayer());

  screen_->mediaPlayerManager()->destroy();
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing() && screen_->currentMovieProgress() >= 6; }));
  // The end is reported by hand at 6 s or later, so the test need not play the film through.
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionMovieEnded, Any());
  const auto stoppedAt = screen_->currentMovieProgress();
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionPlay, Any());
  // After the end, Play starts from the beginning. The position must be above 0, which shows
  // playback, and below where it stopped, which shows it did not just continue.
  ASSERT_TRUE(waitFor([&] { return screen_->currentMovieProgress() > 0 && screen_->currentMovieProgress() < stoppedAt; }))
      << "plays again from the start";
}

TEST_F(MoviePlayerScreen, AnotherFilmsWatchActionPlaysThatFilm) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  const std::string other = mediaId(3);
  // The action brings an id without a record, so the player must drop the content it holds;
  // otherwise it would go on describing the first film.
  screen_->contentOptionActionWatchWithMovieId(Any(other));
  // The request is for that film, by its id, not the record of the one before.
  ASSERT_TRUE(waitFor([&] { return screen_->mediaPlayerManager()->contentId().stringValue() == other; }));
  EXPECT_EQ(screen_->mediaPlayerManager()->contentType(), 5u);
  EXPECT_FALSE(screen_->content());
}

TEST_F(MoviePlayerScreen, WatchingIsSentOnceOnARealExitNotWhenAnOverlayOpens) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  const auto watching = screen_->statisticsEvent();
  // Watching a film is event 2; the trailer test below expects 14.
  EXPECT_EQ(watching->eventId().intValue(), 2);
  // Options open over the player and cover it, which must not be taken for leaving it.
  screen_->showOptions(nullptr);
  driver().settle();
  ASSERT_FALSE(presenter_->presented.empty()) << "the options opened";
  for (const auto& s : presenter_->presented) s->dismissViewControllerAnimated(false);
  driver().settle();
  // The event has no end time yet, and the screen still holds the same object, so the time goes on
  // counting in one event.
  EXPECT_FALSE(watching->end()) << "an overlay is no exit";
  EXPECT_EQ(screen_->statisticsEvent(), watching);
  // Called with the overlays already closed, so the screen takes it as a real exit.
  screen_->viewWillDisappear(false);
  EXPECT_TRUE(watching->end()) << "stopped and sent";
  // A new event object takes the place of the sent one, so later playback cannot change what was
  // reported.
  EXPECT_NE(screen_->statisticsEvent(), watching) << "the sent event is never timed again";
}

// The product screen's Watch hands the film over as content: it plays, with
// its own id (an empty one played nothing).
TEST_F(MoviePlayerScreen, AFilmHandedOverAsContentPlays) {
  auto content = film();
  // The object is wrapped under the protocol type, not as KOLContent as in openFilm(), so the
  // player has to recognise this form as well.
  open([&](KLMoviePlayerViewController& s) { s.setContent(Any::object<KLContentProtocol>(content), 5); });
  ASSERT_TRUE(waitFor([&] { return playing(); })) << explain("the film did not play");
  EXPECT_EQ(screen_->content(), content);
  screen_->contentOptionActionWatchWithContent(Any::object<KLContentProtocol>(film(3)), {});
  // The title is part of the condition because the first film's progress could satisfy playing()
  // before the switch has happened.
  ASSERT_TRUE(waitFor([&] { return screen_->content() && screen_->content()->title() == film(3)->title() && playing(); }))
      << explain("the other film did not play");
}

TEST_F(MoviePlayerScreen, AManualBookmarkIsKeptAndItsDeletionAsksFirst) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  // 15 s lies before the break at 20, and the value is given, not read from the player, so the
  // offset to look for is exact.
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionAddBookmark, Any(15.0));
  std::shared_ptr<KLBookmark> manual;
  // Forgets the earlier result before it looks, so the same check can wait for the bookmark to
  // appear and for it to be gone.
  auto findManual = [&] {
    manual.reset();
    for (const auto& b : serverBookmarks(mediaId())) {
      if (b->type() == 2 && b->offset().doubleValue() == 15) manual = b;
    }
    return manual != nullptr;
  };
  ASSERT_TRUE(waitStill(findManual)) << "the bookmark reached the middleware";
  // Copied now, since findManual() resets the pointer and the id is needed for both long presses.
  const Any id = manual->id();
  // A long press asks first; Cancel keeps it.
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionBookmarkLongPressed, id);
  ASSERT_TRUE(waitStill([&] { return driver().isAlertShown(); })) << explain("no confirmation");
  keepPicture("film-player-bookmark-delete");
  ASSERT_TRUE(driver().pressAlertButton("Cancel"));
  driver().settle();
  // Asks the middleware again, not the bar, to see that Cancel really sent no deletion.
  EXPECT_TRUE(findManual()) << "Cancel deleted it";
  // OK deletes it on the middleware.
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionBookmarkLongPressed, id);
  ASSERT_TRUE(waitStill([&] { return driver().isAlertShown(); }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  EXPECT_TRUE(waitStill([&] { return !findManual(); })) << "still on the middleware";
  // A mark whose bookmark was deleted elsewhere meanwhile asks too, then says
  // the deletion failed.
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionAddBookmark, Any(15.0));
  ASSERT_TRUE(waitStill(findManual));
  const Any gone = manual->id();
  // Removes the bookmark behind the app's back. The mark on the bar still has its id, so the long
  // press still finds something to ask about.
  sim::recordingCatalogueOf(sim_)->setBookmarks(1001, nlohmann::json::array());
  KLCacheClear();
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionBookmarkLongPressed, gone);
  ASSERT_TRUE(waitStill([&] { return driver().isAlertShown(); })) << explain("no confirmation");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  const std::string failed = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_BOOKMARKS_DELETE_ERROR", std::nullopt);
  EXPECT_TRUE(waitStill([&] {
    // The failure is shown in the progress overlay, so both its visibility and its text are
    // checked; a loader that happens to be visible is not enough.
    return platform::components::ProgressOverlay::isVisible() &&
           platform::components::ProgressOverlay::sharedView()->status() == std::optional<std::string>(failed);
  })) << explain("no failure shown");
}

TEST_F(MoviePlayerScreen, ATrailerPlaysItsOwnStreamAndCountsAsATrailerNotAsTheFilm) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  const auto filmWatching = screen_->statisticsEvent();
  EXPECT_EQ(filmWatching->eventId().intValue(), 2);
  // The trailer starts in the player that is already open, so the film's event has to be closed
  // before the trailer's begins.
  screen_->contentOptionActionWatchTrailerWithContent(Any::object(film()));
  EXPECT_TRUE(filmWatching->end()) << "the film's watching ends where the trailer starts";
  // The address is checked along with the progress, because the film's own position could still be
  // above 0 right after the switch.
  ASSERT_TRUE(waitFor([&] {
    return screen_->mediaPlayerManager()->currentPlayerResource().find("/trailer") != std::string::npos &&
           screen_->currentMovieProgress() > 0;
  })) << screen_->mediaPlayerManager()->currentPlayerResource();
  EXPECT_EQ(screen_->statisticsEvent()->eventId().intValue(), 14);
  EXPECT_NE(screen_->statisticsEvent(), filmWatching);
}

// A trailer is the one its film offers, whichever variant holds it: the bar
// shows its length and the watching counts its variant.
TEST_F(MoviePlayerScreen, ATrailerIsTheVariantThatHoldsIt) {
  // A film with two or more variants is needed, so that the one holding the trailer can differ
  // from the one selected.
  const auto& films = sim::FilmCatalogue::films();
  std::size_t index = 0;
  while (index < films.size() && films[index].media.size() < 2) ++index;
  ASSERT_LT(index, films.size()) << "no film with two variants";
  auto content = film(index);
  // The variant with the trailer listed last.
  auto items = content->contentMediaItems();
  // With variants A and B the order becomes B, A. Index 0 now selects B, while the trailer is on A
  // at the end, so using the selected variant would find the wrong one.
  std::reverse(items.begin(), items.end());
  auto reordered = KOLContent::initWithContentInfo(content->contentInfo(), items);
  reordered->setSelectedContentMediaIdx(Any(0));
  const auto holder = items.back();
  // Makes sure that the variant moved to the end does have a trailer, as the rest of the test
  // relies on it.
  ASSERT_FALSE(holder->promoResources().empty());
  open([&](KLMoviePlayerViewController& s) { s.setContent(Any::object(reordered), 6); });
  ASSERT_TRUE(waitStill([&] { return screen_->infoBarBottomView()->contentData().duration > 0; }))
      << explain("the trailer's length is not shown");
  // The trailer's length, not the film's, which would also be above 0.
  EXPECT_EQ(screen_->infoBarBottomView()->contentData().duration, films[index].trailerSeconds);
  EXPECT_EQ(screen_->p_currentMediaUid(), holder->uid());
  // And it plays: the player takes the trailer of the variant that has one.
  ASSERT_TRUE(waitFor([&] {
    return screen_->mediaPlayerManager()->currentPlayerResource().find("/trailer") != std::string::npos &&
           screen_->currentMovieProgress() > 0;
  })) << explain("the trailer on the later variant did not play");
  EXPECT_FALSE(screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden());
}

// A resource whose address is no address (a space in it) fails the play at
// once, as no address does: the next resource is not tried on its account.
TEST_F(MoviePlayerScreen, ATrailerWhoseAddressDoesNotParseFailsAndTheNextResourceIsNotTried) {
  auto content = film();
  auto promo = content->contentMediaItems().front()->promoResources();
  // A second resource is needed, since the test is about it not being tried.
  ASSERT_GE(promo.size(), 2u) << "the trailer has a stream for phones and one for set-top boxes";
  const std::string second = promo[1]->src();
  // Changed on the record the content holds, before the player opens, so the player meets this
  // address as its first choice.
  promo.front()->setSrc("http://127.0.0.1:" + std::to_string(port_) + "/vod/a trailer.m3u8");
  platform::testing::LogCapture log;
  open([&](KLMoviePlayerViewController& s) { s.setContent(Any::object(content), 6); });
  ASSERT_TRUE(waitFor([&] { return screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden(); }))
      << explain("no failure shown");
  EXPECT_TRUE(log.contains("No valid resource url found for contentId.")) << ::testing::PrintToString(log.lines());
  auto player = std::dynamic_pointer_cast<KLNativeMediaPlayer>(screen_->mediaPlayerManager()->mediaPlayer());
  // Either no player was made or it was made without an address; both mean that the broken address
  // did not reach the engine.
  EXPECT_TRUE(!player || player->url().empty()) << "the player was given " << (player ? player->url() : "");
  EXPECT_NE(screen_->mediaPlayerManager()->currentPlayerResource(), second) << "the next resource was tried";
}

// The network changes while a film plays and its stream cannot be signed
// again: the film goes on on its next resource, signed, instead of failing.
TEST_F(MoviePlayerScreen, AStreamThatCannotBeSignedAgainAfterANetworkChangeGivesWayToTheNextResource) {
  // Looks for a free film with two variants, whose second stream becomes the fallback.
  const auto& films = sim::FilmCatalogue::films();
  std::size_t index = 0;
  while (index < films.size() && (films[index].media.size() < 2 || !films[index].isFree())) ++index;
  ASSERT_LT(index, films.size()) << "no free film with two variants";
  auto content = film(index);
  auto items = content->contentMediaItems();
  ASSERT_GE(items.size(), 2u);
  // The first variant's stream for phones, then the second's.
  auto first = items[0]->mediaResources().front(), other = items[1]->mediaResources().front();
  // Both streams are put into the first variant, so the player sees the second one as the next
  // resource of what it already plays and has no need to change variant.
  items[0]->setMediaResources({first, other});
  open([&](KLMoviePlayerViewController& s) { s.setContent(Any::object(content), 5); });
  ASSERT_TRUE(waitFor([&] { return playing(); })) << explain("the film did not play");
  // Full addresses, not patterns: refusing the first one must leave the signing of the second
  // working.
  const std::string firstPath = "/vod/" + films[index].contentInfoId + "/" + films[index].media[0].id + "/film.m3u8";
  const std::string otherPath = "/vod/" + films[index].contentInfoId + "/" + films[index].media[1].id + "/film.m3u8";
  // The second stream has not been signed yet, so the single request counted later can be put down
  // to the move.
  ASSERT_EQ(sim_.requestsTo(otherPath).size(), 0u);
  // Set once the film plays, so the first signing succeeds and just the one after the network
  // change is refused.
  sim_.addFault("GET", firstPath, sim::Fault::withStatus(500).everyTime());
  auto& reachability = platform::net::NetworkReachability::shared();
  const auto before = reachability.currentReachabilityStatus();
  // Switches to the other kind of connection whatever the status was, so it is a real change on
  // each machine.
  reachability.setStatusForTesting(before == platform::net::ReachableViaWWAN ? platform::net::ReachableViaWiFi
                                                                            : platform::net::ReachableViaWWAN);
  // Tells the manager directly instead of relying on a notification from the changed status.
  screen_->mediaPlayerManager()->networkChanged();
  const bool moved = waitFor([&] {
    // The next resource's signed address ("film-playlist").
    return screen_->mediaPlayerManager()->currentPlayerResource().find(films[index].media[1].id + "/film-playlist") !=
           std::string::npos;
  });
  // Restored before the result is asserted, since a failed assertion leaves the test at once and
  // the shared status would stay changed for the tests after it.
  reachability.setStatusForTesting(before);
  sim_.clearFaults();
  ASSERT_TRUE(moved) << explain("the film did not move on to its next resource");
  EXPECT_EQ(sim_.requestsTo(otherPath).size(), 1u) << "the next resource is signed";
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  EXPECT_FALSE(screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden()) << explain("a failure shown");
}

TEST_F(MoviePlayerScreen, SharingAFilmOffersItsViewModelAndARecordingWithoutProgrammeNothing) {
  openFilm();
  ASSERT_TRUE(waitFor([&] { return playing(); }));
  screen_->showShareView(screen_->view());
  driver().settle();
  auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(screen_->presentedViewController());
  ASSERT_TRUE(sheet) << explain("no share sheet");
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  // An item of the sheet can hold one of several types. get_if gives null for another type, which
  // the next check reports without throwing.
  const auto* item = std::get_if<Any>(&sheet->activityItems().front());
  ASSERT_TRUE(item);
  auto model = item->getObject<VodViewModel>();
  ASSERT_TRUE(model);
  ASSERT_TRUE(model->content());
  EXPECT_EQ(model->content()->title(), film()->title());
  // The link is built from the film's content info id, not from the id of the variant that plays.
  EXPECT_NE(model->shareUrl().find("/content/content-info/movies/" + film()->contentInfoId().value_or("?")), std::string::npos);
  sheet->dismissViewControllerAnimated(false);
  screen_->mediaPlayerManager()->destroy();

  open([&](KLMoviePlayerViewController& s) { s.setContentUid(Any(std::string("no-such-recording")), 4); });
  driver().settle();
  screen_->showShareView(screen_->view());
  EXPECT_TRUE(waitStill([&] { return !platform::components::ProgressOverlay::isVisible(); }, 30));
  driver().settle();
  // The cast gives null when nothing is presented and also for another kind of screen, so an error
  // message would be accepted while a share sheet is not.
  EXPECT_FALSE(std::dynamic_pointer_cast<ui::ActivityViewController>(screen_->presentedViewController()))
      << "no empty sheet";
}

TEST_F(MoviePlayerScreen, OnlyAFilmThatMayBeWatchedIsFlung) {
  const auto& films = sim::FilmCatalogue::films();
  // Filled by one walk over the catalogue, which stops as soon as both kinds are found; each keeps
  // the first film of its kind.
  std::optional<std::size_t> free, paid;
  for (std::size_t i = 0; i < films.size() && (!free || !paid); ++i) {
    if (films[i].isFree() && !free) free = i;
    if (!films[i].isFree() && !paid) paid = i;
  }
  ASSERT_TRUE(free && paid);
  struct Case {
    std::size_t index;
    bool flings;
  };
  for (const Case& c : {Case{*free, true}, Case{*paid, false}}) {
    SCOPED_TRACE(films[c.index].title);
    if (screen_) screen_->mediaPlayerManager()->destroy();
    openFilm(5, {}, c.index);
    driver().settle();
    screen_->showFlingView();
    if (c.flings) {
      // For the free film the device picker opens, and the absence of an alert shows that there
      // was no refusal beside it.
      EXPECT_TRUE(waitStill([&] { return screen_->flingView() != nullptr; })) << explain("no devices offered");
      EXPECT_FALSE(driver().isAlertShown());
      screen_->closeFlingView();
    } else {
      ASSERT_TRUE(waitStill([&] { return driver().isAlertShown(); })) << explain("no refusal");
      EXPECT_FALSE(screen_->flingView());
      // explain() describes what is on the screen, so the alert's text is looked for in its
      // result.
      EXPECT_NE(explain("").find(KLLocalizationManager::sharedInstance().getLocalisationForKey(
                    "RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT", std::nullopt)),
                std::string::npos);
      ASSERT_TRUE(driver().pressAlertButton("OK"));
    }
  }
}

// What the device picker casts from the film player: the chosen variant's
// media id as a number; a media id that is not a number leaves the id the
// player was opened with.
TEST_F(MoviePlayerScreen, TheCastPayloadNamesTheVariantElseThePlayersOwnId) {
  const long long movieId = sim::FilmCatalogue::films().at(2).movieId;
  struct Case {
    const char* what;
    std::optional<std::string> mediaId;  // the variant's id, as the middleware sent it
    long long flung;
  };
  // Without an id of its own the case keeps the catalogue's, which is read as a number. In the
  // second case "cm-" in front makes the id unreadable as a number, so the film's own id is
  // expected in its place.
  const Case cases[] = {{"a number", std::nullopt, std::stoll(mediaId())}, {"not a number", "cm-" + mediaId(), movieId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (screen_) screen_->mediaPlayerManager()->destroy();
    auto content = film();
    // Changed before the player opens, on the variant film() has selected.
    if (c.mediaId) content->variants().front()->setContentMediaId(*c.mediaId);
    open([&](KLMoviePlayerViewController& s) {
      // Gives the player the film's own id as well as the content, so that there is something to
      // fall back on when the variant's id is no number.
      s.setContentId(Any(movieId), 5);
      s.setContent(Any::object(content), 5);
    });
    driver().settle();
    // The qualified name calls the base class's version and skips the film player's own, which
    // first asks whether the film may be watched. Here just the payload matters.
    screen_->KLBasePlayerViewController::showFlingView();
    ASSERT_TRUE(waitStill([&] { return screen_->flingView() != nullptr; })) << explain("no device picker");
    auto data = screen_->getFlingData();
    ASSERT_TRUE(data);
    // Cast to a fixed 64-bit type, so the value compared is not wrapped as a long long of the
    // platform's own choice.
    EXPECT_EQ(data->contentId, Any(static_cast<std::int64_t>(c.flung)));
    EXPECT_EQ(data->contentType, 5u);
    EXPECT_EQ(data->title, content->title());
    screen_->closeFlingView();
  }
}

// The first film of the catalogue that is free (or not).
std::size_t filmIndex(bool free) {
  // Should no film match, the test is marked as failed but 0 is still returned, so callers do not
  // index outside the catalogue.
  const auto& films = sim::FilmCatalogue::films();
  for (std::size_t i = 0; i < films.size(); ++i)
    if (films[i].isFree() == free) return i;
  ADD_FAILURE() << "no such film";
  return 0;
}

TEST_F(MoviePlayerScreen, AFilmReachesTheQualityAnalyticsWithItsOwnData) {
  // The analytics are switched on for this test through the local setting, and switched off again
  // by the last line.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.QOE_ANALYTICS_ENABLED", true}}, true);
  auto& qoe = platform::services::QoEAnalytics::sharedInstance();
  const std::size_t index = filmIndex(true);  // free: opened by its id too, it plays
  // This local hides the fixture's film() method, which is why the first case below calls it
  // through this.
  const auto& film = sim::FilmCatalogue::films().at(index);
  struct Case {
    const char* how;
    std::function<void(KLMoviePlayerViewController&)> setup;
  };
  const Case cases[] = {
      {"with its record", [&](KLMoviePlayerViewController& s) { s.setContent(Any::object(this->film(index)), 5); }},
      {"by its id", [&](KLMoviePlayerViewController& s) { s.setContentId(Any(film.movieId), 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (screen_) screen_->mediaPlayerManager()->destroy();
    // Emptied on each pass, so a new entry in the list shows that this opening was reported, not
    // the one before.
    qoe.reset();
    open(c.setup);
    ASSERT_TRUE(waitFor([&] { return !qoe.integrations().empty(); })) << explain("no analytics");
    const auto asset = qoe.integrations().back().asset;
    EXPECT_EQ(asset.assetId, film.contentInfoId);
    EXPECT_EQ(asset.assetName, film.title);
    EXPECT_EQ(asset.videoId, film.title);
    // The pairs are checked by position, so their order counts as well: language, genre, content
    // type.
    ASSERT_EQ(asset.customPairs.size(), 3u);
    EXPECT_EQ(asset.customPairs[0].first, "mm_language");
    // The expected text goes through the same helper that sorts and joins genres, so the order in
    // which the catalogue lists them does not matter.
    EXPECT_EQ(asset.customPairs[1], std::make_pair(std::string("mm_genre"), KLMediaPlayerManager::sortAndJoinArray(film.genres)));
    EXPECT_EQ(asset.customPairs[2], std::make_pair(std::string("mm_content_type"), std::string("movie")));
    EXPECT_EQ(qoe.integrations().back().registration.subscriberId, "1001");
  }
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.QOE_ANALYTICS_ENABLED", false}}, true);
}

TEST_F(MoviePlayerScreen, AFilmTheRightsCheckRefusesSaysWhyAndStopsTheLoader) {
  // A paid film that subscriber 1001 has not bought. It is opened by its id, because the rights
  // are checked then.
  const auto& film = sim::FilmCatalogue::films().at(filmIndex(false));
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    if (screen_) screen_->mediaPlayerManager()->destroy();
    use(variant);
    open([&](KLMoviePlayerViewController& s) { s.setContentId(Any(film.movieId), 5); });
    ASSERT_TRUE(waitFor([&] { return screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden(); }))
        << explain("the refusal shows nothing");
    EXPECT_EQ(screen_->playbackErrorLabel()->text(),
              KLLocalizationManager::sharedInstance().getLocalisationForKey(
                  "RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE", std::nullopt));
    // Showing the message is not enough: a loader left on would still cover it, so it must go as
    // well.
    EXPECT_TRUE(waitStill([&] { return !platform::components::ProgressOverlay::isVisible(); }, 30)) << "the loader turns on";
    keepPicture(std::string("film-player-refused-") + variant.name);
  }
}

TEST_F(MoviePlayerScreen, ABoughtFilmOpenedByItsIdPlays) {
  // Two paid films, one per case.
  const auto& films = sim::FilmCatalogue::films();
  // Two different films, because a purchase made in the first case would still hold in the second
  // and hide whether its own product works.
  std::vector<std::size_t> paid;
  for (std::size_t i = 0; i < films.size() && paid.size() < 2; ++i)
    if (!films[i].isFree()) paid.push_back(i);
  ASSERT_EQ(paid.size(), 2u);
  // A product that names the film itself (its content info), not its versions.
  const auto& named = films.at(paid[1]);
  // The item of this product is the film's content info id. The catalogue's own products, named
  // pg-film- and the id, cover the versions, so the two cases test both ways a purchase can grant
  // the film.
  nlohmann::json own = {{"id", "pg-film-own-" + named.contentInfoId},
                        {"title", named.title},
                        {"type", "on-demand"},
                        {"items", nlohmann::json::array({{{"id", named.contentInfoId}, {"type", "on-demand"}}})},
                        {"purchaseInfo", nlohmann::json::array({{{"subscriptionId", "sub-film"},
                                                                 {"clientPurchaseEnabled", true},
                                                                 {"offerVersion", "1"},
                                                                 {"priceList", nlohmann::json::array({{
                                                                     {"id", "price-film-own-" + named.contentInfoId},
                                                                     {"price", {{"value", 3.5}, {"type", "currency"}, {"symbol", "EUR"}}},
                                                                     {"billingType", "one-time"},
                                                                     {"rentalPeriodUnit", "hour"},
                                                                     {"rentalPeriodValue", 48}}})}}})}};
  sim::storeCatalogue(sim_).addProduct(own);
  struct Case {
    const char* what;
    std::size_t index;
    std::string product;
  };
  const Case cases[] = {{"its versions bought", paid[0], "pg-film-" + films.at(paid[0]).contentInfoId},
                        {"the film itself bought", paid[1], "pg-film-own-" + named.contentInfoId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& film = films.at(c.index);
    if (screen_) screen_->mediaPlayerManager()->destroy();
    // Empties what was remembered about rights and purchases before buying, so the opening below
    // asks the middleware anew.
    KLCacheClear();
    // Bought at the test clock's current time, in milliseconds, so the 48-hour rental of the added
    // product is still running when the film opens.
    ASSERT_TRUE(sim::storeCatalogue(sim_).purchase(1001, c.product, platform::base::Clock::currentDate().milliseconds()));
    open([&](KLMoviePlayerViewController& s) { s.setContentId(Any(film.movieId), 5); });
    // Ends on either outcome, so a refusal is reported at once with its text instead of after the
    // whole waiting time.
    ASSERT_TRUE(waitFor([&] {
      return playing() || (screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden());
    })) << explain("neither played nor refused");
    EXPECT_TRUE(playing()) << screen_->playbackErrorLabel()->text().value_or("");
  }
}

TEST_F(MoviePlayerScreen, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    if (screen_) screen_->mediaPlayerManager()->destroy();
    // Set while no film is playing, so the next player is laid out for this variant from the
    // start.
    use(variant);
    openFilm();
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    // Shown explicitly, because the bar may have hidden itself while the wait for playback moved
    // the clock.
    screen_->showInfoBar();
    driver().settle();
    EXPECT_FALSE(screen_->infoBarBottomView()->isHidden());
    // The bar shows the length of the variant that plays.
    const int seconds = sim::FilmCatalogue::films().at(2).durationSeconds;
    EXPECT_EQ(screen_->infoBarBottomView()->durationLabel()->text(),
              KLPlayerInfoBarBottomView::getMovieTimeStringForOffset(seconds));
    // Guards the comparison above: if the length were 0 on both sides the texts would be equal and
    // the check would still pass.
    EXPECT_NE(screen_->infoBarBottomView()->durationLabel()->text(), "00:00");
    keepPicture(std::string("film-player-bar-") + variant.name);
    // Six seconds without a touch let the bar go away before the second picture.
    advance(6);
    keepPicture(std::string("film-player-hidden-") + variant.name);
  }
}

}  // namespace
}  // namespace lumidor
