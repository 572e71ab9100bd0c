// The live player against the simulated middleware and the scripted
// player: it opens on the current channel and plays it, shows the channel
// and the programme in its bars, hides them after 3 s, zaps 1.5 s after the
// last swipe, pauses live into time-shift, offers the track chooser and
// shows why a play is refused. Pictures of each, phone and tablet, left to
// right and right to left.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/middleware/MiddlewareTestSupport.h"
#include "app/playback/PlaybackTestSupport.h"
#include "casting/CastSummaryView.h"
#include "casting/FlingControlsView.h"
#include "casting/FlingManager.h"
#include "casting/FlingToolbox.h"
#include "model/KLFlingData.h"
#include "casting/KLGoogleCast.h"
#include "platform/cast/DeviceManager.h"
#include "platform/cast/DeviceScanner.h"
#include "sim/CastReceiver.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLStatisticsManager.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "channeldata/KLUserChannel.h"
#include "core/Util.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "middleware/records/KLUser.h"
#include "headless/ScreenActions.h"
#include "middleware/records/KLProgram.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Any.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/media/MediaConstants.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "playback/KLInfoBarStrips.h"
#include "playback/KLPlayerRecordingListView.h"
#include "shell/controls/KLDateWithSearchView.h"
#include "playback/KLMediaResourceManager.h"
#include "playback/KLNativeMediaPlayer.h"
#include "playback/KLPlayerSubtitlesAndAudioSelectionView.h"
#include "platform/media/URLAsset.h"
#include "platform/media/MediaSelectionGroup.h"
#include "platform/media/MediaSelectionOption.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/Player.h"
#include "playback/KLLivePlayerViewController.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Fault.h"
#include "sim/StoreCatalogue.h"
#include "platform/ui/AlertController.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

constexpr int kScreenChannels = 40;
struct ScreenLineUp {
  ScreenLineUp() { sim::ChannelCatalogue::setSharedChannelCount(kScreenChannels); }
};

class LivePlayerScreen : private ScreenLineUp, public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock()->set(platform::base::SystemClock().now());
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    auto access = sim_.signIn(1001);
    auto user = std::make_shared<KLUser>(platform::base::Any(1001), platform::base::Any(1));
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    KLUserManager::sharedInstance().activateUser(user);
    platform::media::StreamCatalogue::shared().reset();
  }
  void TearDown() override {
    if (screen_ && screen_->mediaPlayerManager()) screen_->mediaPlayerManager()->destroy();
    screen_.reset();
    ScreenTest::TearDown();
    platform::media::StreamCatalogue::shared().reset();
  }

  // Whether every programme of `channelId` in the coming hour may be watched
  // here: sports rights bar some, and which are on depends on the hour, so a
  // test that picks a channel by its kind asks this too.
  bool watchableThisHour(long long channelId) const {
    const auto nowMs = static_cast<long long>(clock()->now().timeIntervalSince1970() * 1000);
    const auto hour = sim::ChannelCatalogue::shared().programmesOnAir(channelId, nowMs, nowMs + 3600000LL);
    return !hour.empty() && std::none_of(hour.begin(), hour.end(), [](const auto& p) { return p.value("barred", false); });
  }
  // Whether the profile may watch `channelId` now and for the coming hour,
  // whatever the hour: the free line-up sells it (103 must be bought, 104
  // lies in a subscription the profile does not hold, the last ten in none),
  // this device plays it and nothing on it in that hour is barred.
  bool freeToWatchThisHour(long long channelId) {
    if (freeLineUp_.empty()) {
      if (auto product = sim::storeCatalogue(sim_).product("pg-live-channels")) {
        for (const auto& item : (*product)["items"]) freeLineUp_.insert(std::stoll(item.value("id", "0")));
      }
    }
    return freeLineUp_.count(channelId) && playsOnThisDevice(channelId) && watchableThisHour(channelId);
  }
  // Whether `channelId` has a stream a phone or tablet plays (HLS for the
  // mobile profiles): a few channels are sold only to set-top boxes.
  static bool playsOnThisDevice(long long channelId) {
    for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
      if (channel.value("id", 0LL) != channelId) continue;
      for (const auto& stream : channel.value("streams", nlohmann::json::array())) {
        if (stream.value("protocolStack", "") == "hls" &&
            stream.value("profiles", "").find("mobile-device") != std::string::npos) {
          return true;
        }
      }
    }
    return false;
  }
  // Opens the player on `channelId` and waits until it plays.
  void open(long long channelId = sim::ChannelCatalogue::kFirstChannelId) {
    KLChannelManager::sharedInstance().setCurrentChannel(platform::base::Any(channelId), platform::base::Any(1));
    screen_ = show<KLLivePlayerViewController>();
    ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && screen_->nextProgram(); }))
        << explain("the live player did not start");
  }
  // A cast receiver on which an earlier screen cast channel 101 and was left:
  // the receiver's application runs on and the casting state is stored.
  std::unique_ptr<sim::CastReceiver> receiverWithACastLeftRunning() {
    sim::CastReceiver::Options options;
    options.friendlyName = "Living Room TV";
    options.applicationId = KLGoogleCast::kReceiverAppID;
    options.applicationNamespace = KLGoogleCast::kCustomNamespace;
    options.openWithMpv = false;
    auto receiver = std::make_unique<sim::CastReceiver>(options);
    const int castPort = receiver->start();
    EXPECT_GT(castPort, 0);
    platform::cast::DeviceScanner::setConfiguredReceivers(
        platform::cast::DeviceScanner::parseReceiverList("127.0.0.1:" + std::to_string(castPort) + "/Living Room TV"));
    auto manager = FlingManager::make(2);
    std::vector<std::shared_ptr<FlingDeviceProtocol>> found;
    manager->scanCastDevices([&](auto list) { found = list; });
    if (!waitFor([&] { return !found.empty(); })) return nullptr;
    std::optional<bool> connected, cast;
    manager->connectWithDevice(found.front(), [&](bool ok, const FlingManager::Data&, const platform::base::ErrorPtr&) { connected = ok; });
    if (!waitFor([&] { return connected.has_value(); }) || !*connected) return nullptr;
    auto data = std::make_shared<KLFlingData>();
    data->contentId = platform::base::Any(101);
    data->contentType = 1;
    data->contentSourceUrl = "http://127.0.0.1:" + std::to_string(port_) + "/streams/live/101/playlist.m3u8";
    manager->flingContent(data, found.front(), [&](bool ok, const platform::base::ErrorPtr&) { cast = ok; });
    if (!waitFor([&] { return cast.has_value(); })) return nullptr;
    manager->leaveDevice();
    manager->tearDown();
    EXPECT_TRUE(receiver->applicationRunning());
    return receiver;
  }
  // Waits for work on other threads without moving the clock.
  bool waitStill(const std::function<bool()>& predicate, double seconds = 60) {
    return platform::dispatch::runMainUntil(
        [&] {
          driver().settle();
          return predicate();
        },
        seconds);
  }
  // Closes what the last variant opened, then opens the player in `variant`.
  void reopen(const Variant& variant) {
    if (screen_) {
      screen_->mediaPlayerManager()->destroy();
      screen_.reset();
    }
    use(variant);
    open();
  }
  bool waitFor(const std::function<bool()>& predicate, double seconds = 60) {
    return platform::dispatch::runMainUntil(
        [&] {
          clock()->advance(0.01);
          driver().settle();
          return predicate();
        },
        seconds);
  }
  std::string topTitle() const { return screen_->infoBarTopView()->titleContainerView()->channelTitleCenter()->text().value_or(""); }
  std::string programmeTitle() const {
    return screen_->infoBarBottomView()->titleContainerView()->titleLabel()->text().value_or("");
  }
  static std::string text(const std::string& key) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
  }

  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<KLLivePlayerViewController> screen_;
  std::set<long long> freeLineUp_;
};

TEST_F(LivePlayerScreen, OpensOnTheCurrentChannelPlaysItAndShowsChannelAndProgramme) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    reopen(variant);
    const auto& channel = screen_->currentChannel();
    EXPECT_EQ(topTitle(), "1. " + channel->name().value_or(""));
    EXPECT_EQ(programmeTitle(), screen_->nextProgram()->title());
    auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
    ASSERT_TRUE(picture) << explain("no picture view");
    EXPECT_EQ(screen_->view()->subviews().front(), picture) << "the picture lies at the back";
    EXPECT_NE(screen_->mediaPlayerManager()->currentPlayerResource().find("/playlist.m3u8?token="), std::string::npos);
    EXPECT_FALSE(screen_->infoBarBottomView()->isHidden());
    keepPicture(std::string("live-player-bars-") + variant.name);
    advance(3.5);
    EXPECT_TRUE(screen_->infoBarBottomView()->isHidden()) << "hidden 3 s after playback started";
    EXPECT_TRUE(screen_->infoBarTopView()->isHidden());
    keepPicture(std::string("live-player-hidden-") + variant.name);
    driver().tap(picture);
    advance(0.5);
    EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << "a tap shows the bars";
    advance(3.5);
    EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << "after a tap they stay 5 s";
    advance(2);
    EXPECT_TRUE(screen_->infoBarBottomView()->isHidden());
  }
}

TEST_F(LivePlayerScreen, SwipesShowTheNextChannelsAndSwitchOnceAfterTheLastOne) {
  usePhone();
  open();
  const auto first = screen_->currentChannel();
  auto next = KLChannelManager::sharedInstance().getNextChannelWithId(first->id());
  auto third = KLChannelManager::sharedInstance().getNextChannelWithId(next->id());
  for (int swipe = 0; swipe < 2; ++swipe) {
    screen_->swipeChannelInDirection(KLInfoBarScrollDirectionUp);
    ASSERT_TRUE(waitStill([&] { return screen_->nextChannel()->id().intValue() == (swipe ? third : next)->id().intValue(); }));
    advance(0.5);
  }
  EXPECT_EQ(topTitle(), third->number().stringValue() + ". " + third->name().value_or(""));
  EXPECT_EQ(screen_->currentChannel()->id().intValue(), first->id().intValue()) << "still playing the first";
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == third->id().intValue() && screen_->playerState() == 1 &&
           screen_->mediaPlayerManager()->contentId().intValue() == third->id().intValue();
  })) << explain("no switch to the third channel");
  EXPECT_EQ(sim_.requestsTo("/streams/live/" + next->id().stringValue() + "/index.m3u8").size(), 0u)
      << "the channel swiped past is never played";
  keepPicture("live-player-zapped-phone-ltr");
}

TEST_F(LivePlayerScreen, ASwitchDueBeforeTheSwipedChannelIsKnownWaitsForIt) {
  usePhone();
  open();
  const auto first = screen_->currentChannel();
  auto next = KLChannelManager::sharedInstance().getNextChannelWithId(first->id());
  // The guide answers slowly: the 1.5 s switch comes before the lookup of
  // the channel swiped to.
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(400)));
  screen_->swipeChannelInDirection(KLInfoBarScrollDirectionUp);
  advance(2);
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == next->id().intValue() && screen_->playerState() == 1 &&
           screen_->mediaPlayerManager()->contentId().intValue() == next->id().intValue();
  })) << explain("the zap was lost");
}

TEST_F(LivePlayerScreen, TwoQuickSwipesInsideASlowGuideLookupMoveTwoChannels) {
  usePhone();
  open();
  const auto first = screen_->currentChannel();
  auto next = KLChannelManager::sharedInstance().getNextChannelWithId(first->id());
  auto third = KLChannelManager::sharedInstance().getNextChannelWithId(next->id());
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(400)));
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(driver().swipe(picture, ui::SwipeGestureRecognizerDirectionUp)) << explain("the swipe reached nothing");
  advance(0.3);
  ASSERT_TRUE(driver().swipe(picture, ui::SwipeGestureRecognizerDirectionUp)) << explain("the swipe reached nothing");
  ASSERT_TRUE(waitFor([&] {
    return screen_->currentChannel()->id().intValue() == third->id().intValue() && screen_->playerState() == 1 &&
           screen_->mediaPlayerManager()->contentId().intValue() == third->id().intValue();
  })) << explain("two swipes did not move two channels");
  EXPECT_EQ(topTitle(), third->number().stringValue() + ". " + third->name().value_or(""));
  EXPECT_EQ(sim_.requestsTo("/streams/live/" + next->id().stringValue() + "/index.m3u8").size(), 0u)
      << "the channel swiped past is never played";
}

TEST_F(LivePlayerScreen, AStalledStreamShowsTheLoaderAndAFailedOneTheFailureText) {
  // The stream stalls 4 s in for 5 s, then fails 4 s later.
  platform::media::StreamScript script;
  script.live = true;
  script.stalls = {{4, 5}};
  script.failureAt = 8;
  platform::media::StreamCatalogue::shared().setScriptForPrefix(
      "http://127.0.0.1:" + std::to_string(port_) + "/streams/live/", script);
  usePhone();
  open();
  using platform::components::ProgressOverlay;
  ASSERT_TRUE(waitFor([&] { return !ProgressOverlay::isVisible(); })) << explain("the loader stayed after the start");
  ASSERT_TRUE(waitFor([&] { return ProgressOverlay::isVisible(); }, 30)) << explain("no loader while stalled");
  EXPECT_FALSE(screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden());
  ASSERT_TRUE(waitFor([&] { return !ProgressOverlay::isVisible(); }, 30)) << explain("the loader stayed after the stall");
  ASSERT_TRUE(waitFor([&] { return screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden(); }, 30))
      << explain("no failure shown");
  EXPECT_EQ(screen_->playbackErrorLabel()->text(), text("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR"));
  EXPECT_FALSE(ProgressOverlay::isVisible());
}

// Opened with no channel to play (the one last set is not in the line-up):
// the loader goes and the general failure says so, and nothing plays.
TEST_F(LivePlayerScreen, OpenedWithNoCurrentChannelTheLoaderGoesAndTheFailureShows) {
  usePhone();
  KLChannelManager::sharedInstance().setCurrentChannel(platform::base::Any(987654), platform::base::Any(1));
  screen_ = show<KLLivePlayerViewController>();
  using platform::components::ProgressOverlay;
  ASSERT_TRUE(waitFor([&] { return screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden(); }, 30))
      << explain("no failure shown");
  EXPECT_EQ(screen_->playbackErrorLabel()->text(), text("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR"));
  EXPECT_TRUE(waitFor([&] { return !ProgressOverlay::isVisible(); }, 5)) << explain("the loader spins for nothing");
  // The screen's appearance does not bring it back over the failure.
  screen_->viewDidAppear(false);
  EXPECT_FALSE(ProgressOverlay::isVisible());
  EXPECT_FALSE(screen_->currentChannel());
  EXPECT_EQ(screen_->playerState(), 0);
}

// A viewing of a channel sends its live event once, when the player goes;
// a later going (with nothing watched between) sends nothing more, and the
// next viewing has an event of its own.
TEST_F(LivePlayerScreen, EachViewingSendsItsOwnLiveEventOnce) {
  usePhone();
  open();
  const auto first = screen_->statisticsEvent();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->eventId().intValue(), 1);
  auto sent = [](const std::shared_ptr<KLStatisticsEvent>& event) {
    const auto queue = KLStatisticsManager::sharedInstance().queue();
    return std::count(queue.begin(), queue.end(), event);
  };
  screen_->viewWillDisappear(false);
  EXPECT_EQ(sent(first), 1);
  EXPECT_TRUE(first->end()) << "its time stops as it is sent";
  screen_->viewWillDisappear(false);
  EXPECT_EQ(sent(first), 1) << "the same viewing sent again";
  // Watched again: back on the player, another channel chosen in its options.
  screen_->viewDidAppear(false);
  const platform::base::Any other(sim::ChannelCatalogue::kFirstChannelId + 1);
  screen_->contentOptionActionWatchLiveWithChannelId(other, platform::base::Any());
  ASSERT_TRUE(waitFor([&] {
    return screen_->playerState() == 1 && screen_->statisticsEvent() &&
           screen_->mediaPlayerManager()->contentId().intValue() == other.intValue();
  })) << explain("the other channel did not play");
  const auto second = screen_->statisticsEvent();
  EXPECT_NE(second, first);
  screen_->viewWillDisappear(false);
  EXPECT_EQ(sent(second), 1);
  EXPECT_EQ(sent(first), 1);
}

TEST_F(LivePlayerScreen, PausingLiveShowsTheTimeshiftOffsetAndPlayGoesBackToLive) {
  useTablet();
  long long channel = 0;
  for (const auto& limit : sim::ChannelCatalogue::shared().timeshiftLimits()) {
    if (freeToWatchThisHour(limit["channelId"].get<long long>())) {
      channel = limit["channelId"].get<long long>();
      break;
    }
  }
  ASSERT_NE(channel, 0);
  open(channel);
  auto playPause = screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypePlayPause);
  ASSERT_TRUE(playPause->isEnabled()) << explain("a channel with time-shift can pause");
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionPause, {});
  ASSERT_TRUE(waitFor([&] { return screen_->mediaPlayerManager()->playerState() == KLPlayerStateTimeshiftedPause; }));
  EXPECT_TRUE(screen_->onPauseEpgTimer());
  advance(30);
  EXPECT_EQ(screen_->infoBarBottomView()->progressType(), KLInfoBarProgressTypeLivePause);
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << "the bar stays up while paused";
  EXPECT_FALSE(screen_->infoBarBottomView()->progressTimeLabel()->isHidden());
  keepPicture("live-player-paused-tablet-ltr");
  screen_->bottomBarViewDidPerformAction(KLBottomBarViewActionPlay, {});
  ASSERT_TRUE(waitFor([&] {
    return screen_->mediaPlayerManager()->contentType() == KLPlayerContentTypeLive && screen_->playerState() == 1 &&
           !screen_->onPauseEpgTimer();
  })) << explain("not back to live");
}

// Opened on a programme of the guide, the player plays it from its start
// once: browsed on to the programme on air, Play goes live, not back to the
// programme it opened on.
TEST_F(LivePlayerScreen, OpenedOnAnEarlierProgrammePlayGoesLiveOnTheProgrammeOnAir) {
  usePhone();
  long long channel = 0, earlier = 0;
  const long long now = platform::base::Clock::currentDate().milliseconds();
  for (const auto& limit : sim::ChannelCatalogue::shared().timeshiftLimits()) {
    const long long id = limit["channelId"].get<long long>();
    if (!freeToWatchThisHour(id)) continue;
    auto on = sim::ChannelCatalogue::shared().programmes(id, now - 3 * 3600 * 1000, now + 1);
    if (on.size() < 2) continue;
    const auto& before = on[on.size() - 2];
    if (before.value("barred", false) || before.value("ageRating", 0) >= 12 || on.back().value("ageRating", 0) >= 12) continue;
    // Play on the programme on air is offered while the one playing is still
    // within the time-shift window: keep ten minutes to spare.
    if (now - before["start"].get<long long>() > (limit.value("expiration", 0LL) - 600) * 1000) continue;
    channel = id;
    earlier = before["id"].get<long long>();
    break;
  }
  ASSERT_NE(channel, 0) << "no time-shifted channel with a programme before the one on air";
  KLChannelManager::sharedInstance().setCurrentChannel(platform::base::Any(channel), platform::base::Any(1));
  auto screen = std::make_shared<KLLivePlayerViewController>();
  screen->setProgramId(platform::base::Any(earlier));
  screen_ = show(screen);
  ASSERT_TRUE(waitFor([&] {
    return screen_->mediaPlayerManager()->contentType() == KLPlayerContentTypeCatchup && screen_->playerState() == 2;
  })) << explain("the programme it opened on did not play");
  driver().swipe(screen_->view(), ui::SwipeGestureRecognizerDirectionLeft);
  ASSERT_TRUE(waitFor([&] { return screen_->nextProgram() && screen_->nextProgram()->isCurrent(); }))
      << explain("no swipe on to the programme on air");
  // The tab pauses first; pressed again it plays what the bar shows.
  auto tab = screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypePlayPause);
  driver().tap(tab->helperButton());
  advance(0.5);
  driver().tap(tab->helperButton());
  ASSERT_TRUE(waitFor([&] {
    return screen_->mediaPlayerManager()->contentType() == KLPlayerContentTypeLive && screen_->playerState() == 1;
  })) << explain("Play did not go live");
}

// Seeking in the live player, as a person drags the handle: a channel with
// time-shift whose programme on air began a quarter of an hour ago and runs
// on for a while, and the programme before it, each free to watch and rated
// for all, whatever the hour.
class LivePlayerSeek : public LivePlayerScreen {
 protected:
  struct OnAir {
    long long channel = 0;
    nlohmann::json programme, before;
    // The share of the programme aired when picked: a drag back lies
    // within it, never past the live edge.
    double aired = 0;
  };
  OnAir pick() {
    const long long now = platform::base::Clock::currentDate().milliseconds();
    for (const auto& limit : sim::ChannelCatalogue::shared().timeshiftLimits()) {
      const long long id = limit["channelId"].get<long long>();
      const long long window = limit.value("expiration", 0LL);
      if (window < 3 * 3600 || !freeToWatchThisHour(id)) continue;
      auto on = sim::ChannelCatalogue::shared().programmes(id, now - 6 * 3600 * 1000LL, now + 1);
      if (on.size() < 2) continue;
      const auto& p = on.back();
      const auto& b = on[on.size() - 2];
      const long long start = p["start"].get<long long>(), end = start + p["duration"].get<long long>() * 60000;
      const bool forAll = p.value("ageRating", 0) < 12 && b.value("ageRating", 0) < 12 && !p.value("barred", false) &&
                          !b.value("barred", false);
      // The whole programme lies within the channel's time-shift window (a
      // drag back into it must reach a time still kept).
      const bool kept = now - start <= (window - 600) * 1000;
      if (forAll && kept && start <= now - 15 * 60000 && end >= now + 10 * 60000) {
        // The catch-up stream lasts as long as the programme's window (the
        // player's model plays an hour unless told), so a drag anywhere
        // into a long programme is reached.
        platform::media::StreamScript catchup;
        catchup.duration = static_cast<double>(end - start) / 1000 + 15 * 60;
        platform::media::StreamCatalogue::shared().setScriptForPrefix(
            "http://127.0.0.1:" + std::to_string(port_) + "/streams/recordings/", catchup);
        return {id, p, b, static_cast<double>(now - start) / static_cast<double>(end - start)};
      }
    }
    return {};
  }
  void showBars() {
    if (screen_->infoBarBottomView()->isHidden()) driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
    advance(0.5);
  }
  // Drags the handle to `fraction` of the slider's width; the seconds into
  // the programme the bar then stood at.
  double dragTo(double fraction) {
    showBars();
    auto slider = screen_->infoBarBottomView()->progressSlider();
    const ui::Point handle = slider->thumbRect().mid();
    driver().pan(slider, handle, {slider->bounds().size.width * fraction, handle.y});
    // Read at once: the reports of the stream move the handle again.
    const double at = slider->progressHandle() * static_cast<double>(screen_->infoBarBottomView()->contentData().duration);
    advance(0.5);
    return at;
  }
  // Where the native player's item is, in its own seconds; -1 before it is ready.
  double playerPosition() const {
    auto player = std::dynamic_pointer_cast<KLNativeMediaPlayer>(screen_->mediaPlayerManager()->mediaPlayer());
    auto item = player && player->moviePlayer() ? player->moviePlayer()->currentItem() : nullptr;
    return item && item->status() == platform::media::PlayerItem::Status::ReadyToPlay ? item->currentTime().seconds() : -1.0;
  }
  bool plays(std::uint64_t type, const Any& id, std::uint64_t state) {
    return waitFor([&] {
      auto m = screen_->mediaPlayerManager();
      return m->contentType() == type && sameIdText(m->contentId(), id) && screen_->playerState() == state &&
             !platform::components::ProgressOverlay::isVisible();
    });
  }
  static bool sameIdText(const Any& a, const Any& b) { return a.stringValue() == b.stringValue(); }
};

// Live (state 1), a drag back plays the programme on air as catch-up from
// where the handle was let go; in that catch-up a second drag only jumps
// within the stream; a drag to the live edge goes back to live.
TEST_F(LivePlayerSeek, ADragBackPlaysCatchupFromThereASecondJumpsWithinItAndTheLiveEdgeGoesLive) {
  usePhone();
  const auto on = pick();
  ASSERT_NE(on.channel, 0) << "no time-shifted channel with a programme a quarter of an hour on";
  open(on.channel);
  const Any programme(on.programme["id"].get<long long>());

  // Half-way back through what has aired, then a fifth of it: both in the
  // past whatever share of the programme the hour has reached.
  const double first = dragTo(on.aired / 2);
  ASSERT_GT(first, 60) << explain("the drag did not move the handle back");
  ASSERT_TRUE(plays(KLPlayerContentTypeCatchup, programme, 2))
      << explain("the drag did not play the programme as catch-up: type " +
                 std::to_string(screen_->mediaPlayerManager()->contentType()) + ", id " +
                 screen_->mediaPlayerManager()->contentId().stringValue() + " (wanted " + programme.stringValue() +
                 "), state " + std::to_string(screen_->playerState()));
  const std::string catchup = screen_->mediaPlayerManager()->currentPlayerResource();
  EXPECT_NE(catchup.find("/streams/recordings/"), std::string::npos) << catchup;
  ASSERT_TRUE(waitFor([&] { return playerPosition() >= 0; }));
  EXPECT_NEAR(playerPosition(), first, 5) << "catch-up starts where the handle was let go";

  // The bar follows the catch-up's position.
  ASSERT_TRUE(waitFor([&] { return screen_->infoBarBottomView()->progressSlider()->progressHandle() > 0.05; }))
      << explain("the bar does not follow the catch-up");
  const double second = dragTo(on.aired / 5);
  ASSERT_LT(second, first - 30) << explain("the second drag did not move the handle");
  ASSERT_TRUE(waitFor([&] { return std::fabs(playerPosition() - second) < 5; }))
      << explain("the second drag did not jump to " + std::to_string(second));
  EXPECT_EQ(screen_->mediaPlayerManager()->currentPlayerResource(), catchup) << "a jump plays on the same stream";
  EXPECT_EQ(screen_->playerState(), 2u);

  dragTo(1.5);
  ASSERT_TRUE(plays(KLPlayerContentTypeLive, Any(on.channel), 1)) << explain("the live edge did not go live");
  EXPECT_NE(screen_->mediaPlayerManager()->currentPlayerResource().find("/streams/live/"), std::string::npos);
}

// Opened on a channel with time-shift, the bar offers its seek handle
// however late the programme on air comes to it (here after the play's own
// checks, the guide being slow to answer first).
TEST_F(LivePlayerSeek, OpenedOnAChannelWithTimeshiftTheSeekHandleShows) {
  usePhone();
  const auto on = pick();
  ASSERT_NE(on.channel, 0) << "no time-shifted channel with a programme a quarter of an hour on";
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(1000)));
  open(on.channel);
  ASSERT_TRUE(waitFor([&] { return programmeTitle() == on.programme.value("title", ""); }))
      << explain("the bar does not name the programme on air");
  showBars();
  EXPECT_FALSE(screen_->infoBarBottomView()->progressSlider()->isHandleHidden())
      << explain("no seek handle on a channel with time-shift");
}

// Play from start, from the options of an earlier programme: it plays as
// catch-up from its beginning, and the bars name it.
TEST_F(LivePlayerSeek, PlayFromStartPlaysTheEarlierProgrammeFromItsBeginning) {
  useTablet();
  const auto on = pick();
  ASSERT_NE(on.channel, 0) << "no time-shifted channel with a programme before the one on air";
  open(on.channel);
  const Any before(on.before["id"].get<long long>());
  screen_->contentOptionActionPlayFromStartWithProgramId(before, Any(on.channel));
  ASSERT_TRUE(plays(KLPlayerContentTypeCatchup, before, 2)) << explain("play from start did not play the programme");
  ASSERT_TRUE(waitFor([&] { return playerPosition() >= 0; }));
  EXPECT_LT(playerPosition(), 5) << "it starts at its beginning";
  EXPECT_EQ(programmeTitle(), on.before.value("title", ""));
  ASSERT_TRUE(screen_->currentProgram());
  EXPECT_EQ(screen_->currentProgram()->id().stringValue(), before.stringValue());
}

// Play from start while the guide is slow to give the programme's day (as
// just after midnight, when yesterday's is not kept yet): the live stream's
// reports meanwhile do not roll the bars on to the programme on air.
TEST_F(LivePlayerSeek, PlayFromStartWhileTheGuideIsSlowStillNamesTheEarlierProgramme) {
  useTablet();
  const auto on = pick();
  ASSERT_NE(on.channel, 0) << "no time-shifted channel with a programme before the one on air";
  open(on.channel);
  const Any before(on.before["id"].get<long long>());
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(1500)));
  screen_->contentOptionActionPlayFromStartWithProgramId(before, Any(on.channel));
  ASSERT_TRUE(plays(KLPlayerContentTypeCatchup, before, 2)) << explain("play from start did not play the programme");
  advance(1);
  ASSERT_TRUE(screen_->currentProgram());
  EXPECT_EQ(screen_->currentProgram()->id().stringValue(), before.stringValue());
  EXPECT_EQ(programmeTitle(), on.before.value("title", ""));
}

// A catch-up programme played to its end in state 2: the next programme
// plays from its start, the bar slides to it from the left (the one that
// ended leaves on that side) and its handle starts over.
TEST_F(LivePlayerSeek, TheEndOfACatchupProgrammePlaysTheNextOneFromItsStart) {
  usePhone();
  const auto on = pick();
  ASSERT_NE(on.channel, 0) << "no time-shifted channel with a programme before the one on air";
  // A short catch-up stream: the programme before ends soon after it starts.
  platform::media::StreamScript shortCatchup;
  shortCatchup.duration = 20;
  platform::media::StreamCatalogue::shared().setScriptForPrefix(
      "http://127.0.0.1:" + std::to_string(port_) + "/streams/recordings/", shortCatchup);
  open(on.channel);
  const Any before(on.before["id"].get<long long>());
  const Any next(on.programme["id"].get<long long>());
  screen_->contentOptionActionPlayFromStartWithProgramId(before, Any(on.channel));
  ASSERT_TRUE(plays(KLPlayerContentTypeCatchup, before, 2)) << explain("the programme before did not play");
  ASSERT_EQ(programmeTitle(), on.before.value("title", ""));
  // Read as soon as the next one's own item is ready (the one that ended
  // stays at its end until then): its stream is short too.
  const std::string ended = screen_->mediaPlayerManager()->currentPlayerResource();
  double startedAt = -1;
  ASSERT_TRUE(waitFor([&] {
    auto m = screen_->mediaPlayerManager();
    if (m->contentType() != KLPlayerContentTypeCatchup || !sameIdText(m->contentId(), next)) return false;
    if (m->currentPlayerResource() == ended) return false;
    startedAt = playerPosition();
    return startedAt >= 0 && startedAt < shortCatchup.duration - 1;
  })) << explain("its end did not play the next programme: id " + screen_->mediaPlayerManager()->contentId().stringValue());
  EXPECT_LT(startedAt, 5) << "the next programme starts at its beginning";
  EXPECT_EQ(screen_->playerState(), 2u);
  ASSERT_TRUE(screen_->currentProgram());
  EXPECT_EQ(screen_->currentProgram()->id().stringValue(), next.stringValue());
  ASSERT_TRUE(screen_->nextProgram());
  EXPECT_EQ(screen_->nextProgram()->id().stringValue(), next.stringValue());
  EXPECT_EQ(programmeTitle(), on.programme.value("title", ""));
  auto strip = screen_->infoBarBottomView()->titleContainerView();
  EXPECT_EQ(strip->programTitleForDirection(KLInfoBarScrollDirectionNext)->text().value_or(""), on.before.value("title", ""))
      << "the programme that ended leaves to the left";
  // The bar's handle starts over with it.
  const double handleAt = screen_->infoBarBottomView()->progressSlider()->progressHandle() *
                          static_cast<double>(screen_->infoBarBottomView()->contentData().duration);
  EXPECT_LT(handleAt, 10) << explain("the handle did not start over");
}

// A programme that names no channel or no start asks the guide nothing: the
// answer is no programme, at once.
TEST_F(LivePlayerScreen, AProgrammeWithoutChannelOrStartIsReReadAsNothingAtOnce) {
  usePhone();
  open();
  auto onAir = screen_->nextProgram();
  ASSERT_TRUE(onAir);
  auto withoutStart = std::make_shared<KLProgram>();
  withoutStart->setId(onAir->id());
  withoutStart->setChannelId(onAir->channelId());
  withoutStart->setTitle(onAir->title());
  auto withoutChannel = std::make_shared<KLProgram>();
  withoutChannel->setId(onAir->id());
  withoutChannel->setStartDate(onAir->startDate());
  for (const auto& programme : {withoutStart, withoutChannel}) {
    const auto guideAsked = sim_.requestsTo("EPG_LIST_URL").size();
    bool answered = false;
    std::shared_ptr<KLProgram> found = onAir;
    screen_->p_enhancedProgramForProgram(programme, [&](std::shared_ptr<KLProgram> p) {
      answered = true;
      found = p;
    });
    EXPECT_TRUE(answered) << "not answered at once";
    EXPECT_FALSE(found);
    advance(1);
    EXPECT_EQ(sim_.requestsTo("EPG_LIST_URL").size(), guideAsked) << "the guide was asked";
  }
  // The programme itself is found again.
  std::optional<std::shared_ptr<KLProgram>> again;
  screen_->p_enhancedProgramForProgram(onAir, [&](std::shared_ptr<KLProgram> p) { again = p; });
  ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->id().stringValue(), onAir->id().stringValue());
}

TEST_F(LivePlayerScreen, TheSubtitlesTabOpensTheTrackChooserWithTheStreamsOfTheChannel) {
  platform::media::StreamScript script;
  script.live = true;
  script.audibleOptions = {
      {"Slovenian", "sl", platform::media::AVMediaTypeAudio, true, std::string("Slovenian")},
      {"English", "en", platform::media::AVMediaTypeAudio, true, std::string("English")}};
  script.legibleOptions = {{"Slovenian", "sl", platform::media::AVMediaTypeSubtitle, true, std::string("Slovenian")}};
  platform::media::StreamCatalogue::shared().setScriptForPrefix("http://127.0.0.1:" + std::to_string(port_) + "/streams/", script);
  for (const auto& variant : {kVariants[0], kVariants[3]}) {
    SCOPED_TRACE(variant.name);
    reopen(variant);
    auto tab = screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypeSubtitles);
    ASSERT_TRUE(tab->isEnabled()) << explain("the stream has tracks");
    driver().tap(tab->helperButton());
    advance(0.5);
    auto chooser = screen_->subtitlesAndAudioSelectionView();
    ASSERT_TRUE(chooser && chooser->superview()) << explain("no chooser");
    EXPECT_EQ(chooser->audioTableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(chooser->subtitlesTableView()->numberOfRowsInSection(0), 1);
    keepPicture(std::string("live-player-tracks-") + variant.name);
    driver().tapAt(chooser->tapView(), ui::Point(4, 4));
    advance(0.5);
    EXPECT_FALSE(chooser->superview()) << "the veil closes it";
  }
}

// The tracks as the simulated middleware's streams name them: English and
// Slovenščina to hear, Slovenščina to read.
class LivePlayerTracks : public LivePlayerScreen {
 protected:
  void SetUp() override {
    LivePlayerScreen::SetUp();
    platform::media::StreamScript script;
    script.live = true;
    script.audibleOptions = {
        {"English", "eng", platform::media::AVMediaTypeAudio, true, std::string("English")},
        {"Slovenščina", "slv", platform::media::AVMediaTypeAudio, true, std::string("Slovenščina")}};
    script.audibleDefault = 0;
    script.legibleOptions = {{"Slovenščina", "slv", platform::media::AVMediaTypeSubtitle, true, std::string("Slovenščina")}};
    platform::media::StreamCatalogue::shared().setScriptForPrefix("http://127.0.0.1:" + std::to_string(port_) + "/streams/", script);
  }
  // The tag of the track the picture plays in `characteristic`; "" for none.
  std::string playing(const char* characteristic) const {
    auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(screen_->mediaPlayerManager()->mediaPlayer());
    if (!native || !native->moviePlayer() || !native->moviePlayer()->currentItem()) return "";
    const auto& item = native->moviePlayer()->currentItem();
    auto group = item->asset()->mediaSelectionGroupForMediaCharacteristic(characteristic);
    auto option = group ? item->selectedMediaOptionInMediaSelectionGroup(group) : nullptr;
    return option ? option->extendedLanguageTag().value_or("") : "";
  }
  std::shared_ptr<KLPlayerSubtitlesAndAudioSelectionView> openChooser() {
    driver().tap(screen_->infoBarBottomView()->helperViewForType(KLHelperViewTypeSubtitles)->helperButton());
    advance(0.5);
    auto chooser = screen_->subtitlesAndAudioSelectionView();
    return chooser && chooser->superview() ? chooser : nullptr;
  }
  static long marked(const std::shared_ptr<ui::TableView>& table) {
    const auto row = table->indexPathForSelectedRow();
    return row ? row->row() : -1;
  }
};

TEST_F(LivePlayerTracks, TheAudioChosenStaysChosenWhenTheChooserOpensAgain) {
  usePhone();
  open();
  if (screen_->infoBarBottomView()->isHidden()) driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
  advance(0.5);
  auto chooser = openChooser();
  ASSERT_TRUE(chooser) << explain("no chooser");
  ASSERT_TRUE(driver().selectRow(chooser->audioTableView(), ui::IndexPath::indexPathForRow(1, 0)));
  advance(0.5);
  EXPECT_EQ(playing(platform::media::AVMediaCharacteristicAudible), "slv");
  driver().tapAt(chooser->tapView(), ui::Point(4, 4));
  advance(0.5);
  ASSERT_FALSE(chooser->superview());
  if (screen_->infoBarBottomView()->isHidden()) driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
  advance(0.5);
  chooser = openChooser();
  ASSERT_TRUE(chooser) << explain("the chooser did not open again");
  EXPECT_EQ(marked(chooser->audioTableView()), 1) << explain("Slovenščina is not marked any more");
  EXPECT_EQ(playing(platform::media::AVMediaCharacteristicAudible), "slv");
}

// Closed by a click on its veil, the chooser opens again at once: a third of
// a second later, with the bars still up, and once more after that.
TEST_F(LivePlayerTracks, TheChooserOpensAgainAtOnceAfterItsVeilClosedIt) {
  usePhone();
  open();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  if (screen_->infoBarBottomView()->isHidden()) driver().tap(picture);
  advance(0.5);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(screen_->infoBarBottomView()->isHidden()) << explain("the bars hid");
    auto chooser = openChooser();
    ASSERT_TRUE(chooser) << explain("the chooser did not open");
    // A click: pressed, held a moment, released where it was pressed.
    const ui::Point at = chooser->tapView()->convertPointToView(ui::Point(4, 4), nullptr);
    auto touch = driver().touchDown(at);
    advance(0.1);
    driver().touchMove(touch, at);
    driver().touchUp(touch);
    advance(0.3);
    ASSERT_FALSE(chooser->superview());
    EXPECT_FALSE(screen_->flingView()) << explain("the veil's click opened the device picker");
  }
  advance(1);
  EXPECT_FALSE(screen_->flingView()) << explain("the device picker opened late");
}

// The audio chosen for a channel is the profile's: the middleware gets the
// code of its language ("sl", not the track's title), a subtitle chosen
// after it keeps it, and the channel opened again plays it, with automatic
// audio on or off.
TEST_F(LivePlayerTracks, TheAudioChosenForAChannelPlaysWhenItOpensAgain) {
  usePhone();
  long long channel = 0;
  for (const auto& c : sim::ChannelCatalogue::shared().channels()) {
    if (c.value("audioLanguage", "") == "eng" && c.value("type", "") == "video" && freeToWatchThisHour(c.value("id", 0LL))) {
      channel = c.value("id", 0LL);
      break;
    }
  }
  ASSERT_NE(channel, 0) << "no channel in English that may be watched in the coming hour";
  auto showBarsAndChooser = [&] {
    if (screen_->infoBarBottomView()->isHidden()) driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
    advance(0.5);
    return openChooser();
  };
  auto changes = [&] { return sim_.requestsTo("USER_CHANNEL_CHANGES_URL"); };
  auto answered = [&](std::size_t count) {
    return waitFor([&] {
      const auto sent = changes();
      return sent.size() == count && sent.back().status == 200;
    });
  };
  open(channel);
  EXPECT_EQ(playing(platform::media::AVMediaCharacteristicAudible), "eng");
  auto chooser = showBarsAndChooser();
  ASSERT_TRUE(chooser) << explain("no chooser");
  ASSERT_TRUE(driver().selectRow(chooser->audioTableView(), ui::IndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(answered(1)) << "the audio chosen was not sent";
  EXPECT_EQ(testing::valueOf(changes().back().queryParams(), "audio_language"), "sl");
  ASSERT_TRUE(driver().selectRow(chooser->subtitlesTableView(), ui::IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(answered(2)) << "the subtitles chosen were not sent";
  EXPECT_EQ(testing::valueOf(changes().back().queryParams(), "subtitle_language"), "sl");
  EXPECT_EQ(testing::valueOf(changes().back().queryParams(), "audio_language"), "sl") << "the audio chosen was erased";
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic audio" : "no automatic audio");
    KLUserManager::sharedInstance().getCurrentUser()->setAutoAudio(automatic);
    screen_->mediaPlayerManager()->destroy();
    screen_.reset();
    open(channel);
    ASSERT_TRUE(waitFor([&] { return playing(platform::media::AVMediaCharacteristicAudible) == "slv"; }))
        << explain("the channel opened again plays " + playing(platform::media::AVMediaCharacteristicAudible));
    chooser = showBarsAndChooser();
    ASSERT_TRUE(chooser) << explain("no chooser");
    EXPECT_EQ(marked(chooser->audioTableView()), 1) << explain("Slovenščina is not marked");
  }
}

// The chooser leaves the bars' timer alone: a person who stays in it longer
// than the bars show by themselves finds them gone when it closes, and a
// tap on the picture brings them, and the tab, back. Escape closes it (and
// the device picker) before it leaves the player.
TEST_F(LivePlayerTracks, TheBarsTimeOutUnderTheChooserAndEscapeClosesItFirst) {
  usePhone();
  open();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  if (screen_->infoBarBottomView()->isHidden()) driver().tap(picture);
  advance(0.5);
  auto chooser = openChooser();
  ASSERT_TRUE(chooser) << explain("no chooser");
  advance(1);
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden()) << explain("opening the chooser hid the bars");
  advance(12);  // longer than the bars' own time
  EXPECT_TRUE(screen_->infoBarBottomView()->isHidden()) << explain("the bars waited behind the chooser");
  driver().tapAt(chooser->tapView(), ui::Point(4, 4));
  advance(0.5);
  ASSERT_FALSE(chooser->superview());
  EXPECT_TRUE(screen_->infoBarBottomView()->isHidden()) << explain("closing the chooser brought the bars back");
  driver().tap(picture);
  advance(0.5);
  ASSERT_FALSE(screen_->infoBarBottomView()->isHidden()) << explain("a tap on the picture did not show the bars");
  chooser = openChooser();
  ASSERT_TRUE(chooser) << explain("the tab did not open the chooser again");

  // Escape: the chooser goes, the player stays.
  ASSERT_TRUE(driver().window()->pressEscapeKey());
  advance(0.5);
  EXPECT_FALSE(chooser->superview()) << explain("Escape left the chooser open");
  EXPECT_TRUE(screen_->view()->window()) << explain("Escape left the player behind the chooser");
  EXPECT_FALSE(screen_->infoBarBottomView()->isHidden());
}

TEST_F(LivePlayerTracks, AutomaticSubtitlesShowTheTrackTheChooserMarks) {
  usePhone();
  KLUserManager::sharedInstance().getCurrentUser()->setAutoSubtitle(true);
  open();
  ASSERT_TRUE(waitFor([&] { return playing(platform::media::AVMediaCharacteristicLegible) == "slv"; }))
      << explain("no subtitles drawn");
  if (screen_->infoBarBottomView()->isHidden()) driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
  advance(0.5);
  auto chooser = openChooser();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(marked(chooser->subtitlesTableView()), 0);
}

TEST_F(LivePlayerTracks, WithoutAutomaticSubtitlesNoneAreDrawn) {
  usePhone();
  KLUserManager::sharedInstance().getCurrentUser()->setAutoSubtitle(false);
  open();
  advance(1);
  EXPECT_EQ(playing(platform::media::AVMediaCharacteristicLegible), "");
}

// A resized window lays the bottom bar out again: its title stays centred,
// its tabs (the subtitles tab among them), times and slider inside the window.
TEST_F(LivePlayerScreen, AResizedWindowKeepsTheBottomBarWhole) {
  usePhone();
  open();
  keepPicture("live-player-resize-before");
  for (const ui::Size size : {ui::Size{800, 450}, ui::Size{560, 340}}) {
    SCOPED_TRACE(size.width);
    driver().resizeWindow(size);
    auto bar = screen_->infoBarBottomView();
    const double W = bar->bounds().size.width;
    ASSERT_EQ(W, size.width);
    const ui::Rect title = bar->titleContainerView()->frame();
    EXPECT_DOUBLE_EQ(title.midX(), W / 2) << explain("the title left the middle");
    for (const auto& part : std::vector<std::shared_ptr<ui::View>>{bar->endTimeContainerView(), bar->progressSlider(),
                                                                   bar->rigthDashView()}) {
      EXPECT_LE(part->frame().maxX(), W + 0.001) << part->className();
    }
    for (const auto& tab : bar->helpersArray()) {
      EXPECT_GE(tab->frame().minX(), 0) << tab->helperType();
      EXPECT_LE(tab->frame().maxX(), W + 0.001) << explain("a tab ran off the bar");
    }
    EXPECT_TRUE(bar->helperViewForType(KLHelperViewTypeSubtitles));
    keepPicture("live-player-resize-" + std::to_string(int(size.width)));
  }
}

// Narrower and wider than a phone: the picture fills the window, the clock
// and the options button keep to the trailing edge, the back button to the
// leading one, the side panels to the trailing edge with their rows whole, and
// the times read whole.
TEST_F(LivePlayerScreen, AResizedWindowKeepsTheTopBarsButtonsAndPanelsAtTheirEdges) {
  usePhone();
  open();
  screen_->initRecordingListView();
  const ui::Size panelSize = screen_->recordingListView()->frame().size;
  for (const ui::Size size : {ui::Size{550, 350}, ui::Size{690, 440}, ui::Size{1024, 640}, ui::Size{667, 375}}) {
    SCOPED_TRACE(size.width);
    driver().resizeWindow(size);
    advance(0.1);
    const ui::Rect b = screen_->view()->bounds();
    ASSERT_EQ(b.size, size);
    EXPECT_EQ(screen_->view()->convertRectToView(b, nullptr), ui::Rect(0, 0, size.width, size.height));
    auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frame(), b) << explain("the picture does not fill the window");
    EXPECT_DOUBLE_EQ(screen_->dateWithSearchView()->frame().maxX(), size.width) << explain("the clock left the edge");
    const ui::Rect option = screen_->optionButton()->frame();
    EXPECT_LE(option.maxX(), size.width) << explain("the options button ran off");
    EXPECT_GT(option.maxX(), size.width - 20) << explain("the options button left the edge");
    EXPECT_LE(option.maxY(), screen_->infoBarBottomView()->frame().minY() + 0.001);
    EXPECT_LT(screen_->backButton()->frame().minX(), 20);
    ASSERT_TRUE(screen_->recordingListView());
    EXPECT_DOUBLE_EQ(screen_->recordingListView()->frame().maxX(), size.width) << explain("the panel left the edge");
    EXPECT_EQ(screen_->recordingListView()->frame().size, panelSize) << explain("the panel's rows are cut");
    for (const auto& times : {screen_->infoBarBottomView()->startTimeContainerView(),
                              screen_->infoBarBottomView()->endTimeContainerView()}) {
      auto label = times->centerLabel();
      const auto lines = label->displayedLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], label->text().value_or("")) << explain("a time is cut");
    }
#ifdef LUMIDOR_TESTS_DRAW
    // The bar's band reaches the window's trailing corner, under the end time.
    auto drawn = platform::render::Renderer().render(*window());
    const ui::Rect band = screen_->infoBarBottomView()->frame();
    EXPECT_EQ(drawn.colorAt({size.width - 2, band.minY() + band.height() * 0.45}),
              KLThemeManager::sharedInstance().colorPlayer())
        << explain("the bar stops short of the edge");
#endif
    keepPicture("live-player-resized-" + std::to_string(int(size.width)));
  }
}

TEST_F(LivePlayerScreen, ARefusedOrFailedPlaySaysWhyOnTheScreen) {
  for (const auto& variant : {kVariants[1], kVariants[2]}) {
    SCOPED_TRACE(variant.name);
    reopen(variant);
    screen_->mediaPlayerManagerDidFailWithErrorMessage(text("RAZIV_PROGRAM_BARRED_NOTIFICATION_TEXT"));
    advance(0.5);
    ASSERT_TRUE(screen_->playbackErrorView() && !screen_->playbackErrorView()->isHidden()) << explain("no error view");
    EXPECT_EQ(screen_->playbackErrorLabel()->text(), text("RAZIV_PROGRAM_BARRED_NOTIFICATION_TEXT"));
    keepPicture(std::string("live-player-error-") + variant.name);
  }
}

TEST_F(LivePlayerScreen, FlingIsRefusedBeforeAnythingPlayedAndForALockedProgramme) {
  using platform::components::ProgressOverlay;
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 2}}, true);
  const std::string refusal = text("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT");
  auto refused = [&] {
    auto overlay = ProgressOverlay::sharedView();
    return overlay && ProgressOverlay::isVisible() && overlay->status() == refusal && !screen_->flingView();
  };
  // Nothing played yet: the clock has not moved, no picture came.
  // The channel must be one the household may watch (sold by the free
  // line-up): which channel shows a 12+ programme depends on the hour.
  std::set<std::string> lineUp;
  if (auto product = sim::storeCatalogue(sim_).product("pg-live-channels")) {
    for (const auto& item : (*product)["items"]) lineUp.insert(item.value("id", ""));
  }
  long long channel = 0;
  int rating = 0;
  const long long now = platform::base::Clock::currentDate().milliseconds();
  const auto count = static_cast<long long>(sim::ChannelCatalogue::shared().channels().size());
  for (long long id = sim::ChannelCatalogue::kFirstChannelId; id < sim::ChannelCatalogue::kFirstChannelId + count && !channel; ++id) {
    if (!lineUp.count(std::to_string(id)) || !playsOnThisDevice(id)) continue;
    auto on = sim::ChannelCatalogue::shared().programmes(id, now - 12 * 3600 * 1000, now + 1);
    if (on.empty()) continue;
    const auto& p = on.back();
    if (p.value("ageRating", 0) >= 12 && !p.value("barred", false) &&
        p["start"].get<long long>() + p["duration"].get<long long>() * 60000 > now + 3 * 60000) {
      channel = id;
      rating = p.value("ageRating", 0);
    }
  }
  ASSERT_NE(channel, 0) << "no channel shows a programme for 12 and over now";
  KLChannelManager::sharedInstance().setCurrentChannel(platform::base::Any(channel), platform::base::Any(1));
  screen_ = show<KLLivePlayerViewController>();
  ASSERT_EQ(screen_->playerState(), 0u);
  screen_->showFlingView();
  EXPECT_TRUE(refused()) << explain("nothing played yet");
  ASSERT_TRUE(waitFor([&] { return !ProgressOverlay::isVisible(); })) << "the banner goes a second later";

  // Locked: the programme plays, then the profile's lock comes to cover it.
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && screen_->currentProgram(); })) << explain("no play");
  // A profile locks what is rated above its own age.
  KLUserManager::sharedInstance().getCurrentUser()->setAgeRating(platform::base::Any(rating - 1));
  screen_->showFlingView();
  ASSERT_TRUE(waitStill([&] { return refused(); })) << explain("a locked programme is flung");
  EXPECT_FALSE(screen_->flingView());
}

// A quarter of an hour into watching, the purchases' cache has run out: a
// long press asks the middleware again whether the programme is bought. While
// it takes its time the screen stays live; the device picker comes with the
// answer.
TEST_F(LivePlayerScreen, ALongPressWhileTheMiddlewareIsSlowToSayWhatIsBoughtKeepsTheScreenLive) {
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 2}}, true);
  usePhone();
  // A channel of the free line-up with nothing barred now or soon.
  std::set<std::string> lineUp;
  if (auto product = sim::storeCatalogue(sim_).product("pg-live-channels")) {
    for (const auto& item : (*product)["items"]) lineUp.insert(item.value("id", ""));
  }
  long long channel = 0;
  const auto count = static_cast<long long>(sim::ChannelCatalogue::shared().channels().size());
  for (long long id = sim::ChannelCatalogue::kFirstChannelId; id < sim::ChannelCatalogue::kFirstChannelId + count && !channel; ++id) {
    if (lineUp.count(std::to_string(id)) && playsOnThisDevice(id) && watchableThisHour(id)) channel = id;
  }
  ASSERT_NE(channel, 0) << "no channel to fling";
  open(channel);
  clock()->advance(15 * 60 + 1);
  ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && screen_->currentProgram() && screen_->currentProgram()->isCurrent(); }))
      << explain("no programme on air");
  sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::delayed(std::chrono::milliseconds(1500)).everyTime());
  // The purchase manager's own request names the language; the guide's
  // look-up of pay-per-view products asks by the other road, off the main
  // queue anyway.
  auto purchasesAsked = [&] {
    std::size_t n = 0;
    for (const auto& r : sim_.requestsTo("PURCHASED_PRODUCTS_URL")) n += r.queryParams().count("language") > 0;
    return n;
  };
  const auto before = purchasesAsked();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  auto touch = driver().touchDown(picture->convertPointToView(picture->bounds().mid(), nullptr));
  advance(0.6);
  bool liveWhileAsked = false;
  ASSERT_TRUE(waitStill([&] {
    const auto requests = sim_.requestsTo("PURCHASED_PRODUCTS_URL");
    for (const auto& r : requests) liveWhileAsked = liveWhileAsked || (r.queryParams().count("language") && r.status == 0);
    return screen_->flingView() != nullptr;
  })) << explain("no device picker once the middleware answered");
  EXPECT_GT(purchasesAsked(), before) << "the purchases were not asked again";
  EXPECT_TRUE(liveWhileAsked) << "the main queue waited for the middleware";
  driver().touchUp(touch);
  sim_.clearFaults();
}

// A drag of the handle back into a programme the profile's lock covers plays
// nothing of it, though the channel is not locked and the programme not
// barred.
TEST_F(LivePlayerScreen, ADragIntoALockedProgrammeIsRefused) {
  usePhone();
  std::set<std::string> lineUp;
  if (auto product = sim::storeCatalogue(sim_).product("pg-live-channels")) {
    for (const auto& item : (*product)["items"]) lineUp.insert(item.value("id", ""));
  }
  std::set<long long> timeshifted;
  for (const auto& c : sim::ChannelCatalogue::shared().channels()) {
    if (c.value("timeshift", false)) timeshifted.insert(c.value("id", 0LL));
  }
  // The first such programme of the coming day, with the app's clock moved
  // 11 minutes into it: whatever the hour the test runs at, there is a
  // stretch of it behind the live edge to drag back into.
  long long channel = 0;
  int rating = 0;
  long long into = 0;
  const long long now = platform::base::Clock::currentDate().milliseconds();
  for (long long id : timeshifted) {
    if (!lineUp.count(std::to_string(id)) || !playsOnThisDevice(id)) continue;
    for (const auto& p : sim::ChannelCatalogue::shared().programmes(id, now, now + 24 * 3600 * 1000LL)) {
      const long long start = p["start"].get<long long>();
      const long long end = start + p["duration"].get<long long>() * 60000;
      const long long at = start + 11 * 60000;
      if (p.value("ageRating", 0) >= 12 && !p.value("barred", false) && at >= now && end > at + 4 * 60000 &&
          (!into || at < into)) {
        channel = id;
        rating = p.value("ageRating", 0);
        into = at;
      }
    }
  }
  ASSERT_NE(channel, 0) << "no time-shifted channel shows a programme for 12 and over in the coming day";
  clock()->set(platform::base::Date::fromTimeIntervalSince1970(static_cast<double>(into) / 1000.0));
  open(channel);
  ASSERT_TRUE(waitFor([&] { return screen_->currentProgram() != nullptr; })) << explain("no programme");
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  auto slider = screen_->infoBarBottomView()->progressSlider();
  if (screen_->infoBarBottomView()->isHidden()) driver().tap(screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag));
  advance(0.5);
  user->setAgeRating(platform::base::Any(rating - 1));
  const ui::Point handle = slider->thumbRect().mid();
  driver().pan(slider, handle, {handle.x / 2, handle.y});
  advance(1);
  ASSERT_TRUE(screen_->isScrubbing()) << explain("the drag never reached the screen");
  EXPECT_EQ(screen_->mediaPlayerManager()->contentType(), 1u) << explain("the locked programme was played");
}

// A watch action of the options naming a channel the line-up does not know
// says so, and the stream it paused goes on.
TEST_F(LivePlayerScreen, WatchingAChannelTheLineUpDoesNotKnowSaysSoAndPlaysOn) {
  usePhone();
  open();
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(screen_->mediaPlayerManager()->mediaPlayer());
  ASSERT_TRUE(native && native->moviePlayer());
  screen_->contentOptionActionWatchLiveWithChannelId(platform::base::Any(987654), platform::base::Any());
  ASSERT_TRUE(waitStill([&] { return driver().isAlertShown(); })) << explain("nothing said");
  auto alert = topScreen<ui::AlertController>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message().value_or(""), "Channel not present.");
  EXPECT_EQ(native->moviePlayer()->rate(), 1.0) << "the stream stayed paused";
  EXPECT_EQ(screen_->currentChannel()->id().intValue(), sim::ChannelCatalogue::kFirstChannelId);
}

TEST_F(LivePlayerScreen, APlayerOpenedDuringACastJoinsItShowsItsSummaryAndATapShowsTheControls) {
  auto receiverOwner = receiverWithACastLeftRunning();
  ASSERT_TRUE(receiverOwner);
  auto& receiver = *receiverOwner;
  open();
  auto toolbox = screen_->flingToolbox();
  ASSERT_TRUE(toolbox);
  ASSERT_TRUE(waitFor([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }))
      << explain("no cast summary");
  EXPECT_TRUE(toolbox->hasConnectedDevice()) << "joined the receiver again";
  int launches = 0;
  for (const auto& message : receiver.received()) launches += message.type == "LAUNCH";
  EXPECT_EQ(launches, 1) << "joined, not launched again";
  ASSERT_TRUE(driver().tap(toolbox->castSummaryView()));
  ASSERT_TRUE(toolbox->flingControlsView()) << explain("a tap on the summary shows the controls");
  EXPECT_EQ(toolbox->flingControlsView()->deviceLabel.lock()->text(), "Living Room TV");
  EXPECT_FALSE(toolbox->castSummaryView());
  receiver.stop();
}

// A cast begun here by a long press and minimised stays in reach: a tap on
// its summary brings the controls back and Stop ends it on the TV (the tap
// took the summary away and nothing came; the receiver played on).
TEST_F(LivePlayerScreen, ACastStartedHereAndMinimisedComesBackByItsSummaryAndStops) {
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 2}}, true);
  sim::CastReceiver::Options options;
  options.friendlyName = "Living Room TV";
  options.applicationId = KLGoogleCast::kReceiverAppID;
  options.applicationNamespace = KLGoogleCast::kCustomNamespace;
  options.openWithMpv = false;
  sim::CastReceiver receiver(options);
  const int castPort = receiver.start();
  ASSERT_GT(castPort, 0);
  platform::cast::DeviceScanner::setConfiguredReceivers(
      platform::cast::DeviceScanner::parseReceiverList("127.0.0.1:" + std::to_string(castPort) + "/Living Room TV"));
  open();
  auto picture = screen_->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag);
  auto touch = driver().touchDown(picture->convertPointToView(picture->bounds().mid(), nullptr));
  advance(0.6);
  ASSERT_TRUE(waitStill([&] { return screen_->flingView() != nullptr; })) << explain("no device picker");
  driver().touchUp(touch);
  ASSERT_TRUE(waitFor([&] { return driver().findByText("Living Room TV") != nullptr; })) << explain("no television");
  ASSERT_EQ(headless::tapOn("Living Room TV"), "") << explain("the television takes no tap");
  auto toolbox = screen_->flingToolbox();
  ASSERT_TRUE(waitFor([&] { return toolbox->flingControlsView() && receiver.applicationRunning(); }))
      << explain("no cast controls");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "minimised again" : "minimised");
    ASSERT_TRUE(driver().tap(driver().findByText("Minimize")));
    ASSERT_TRUE(waitFor([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }))
        << explain("no cast summary");
    ASSERT_TRUE(driver().tap(toolbox->castSummaryView()));
    ASSERT_TRUE(waitFor([&] { return toolbox->flingControlsView() != nullptr; }))
        << explain("a tap on the summary left nothing of the cast");
    EXPECT_EQ(toolbox->flingControlsView()->deviceLabel.lock()->text(), "Living Room TV");
    EXPECT_FALSE(toolbox->castSummaryView());
  }
  ASSERT_TRUE(driver().tap(driver().findByText("Stop")));
  ASSERT_TRUE(waitFor([&] { return !receiver.applicationRunning(); })) << explain("the TV plays on");
  EXPECT_FALSE(toolbox->flingControlsView());
  EXPECT_FALSE(toolbox->hasStoredState());
  receiver.stop();
}

// The cast controls keep clear of what the player shows beside them: its
// bars and their buttons, the panel of running recordings at the trailing
// side and the loader in the middle (the picture here may buffer).
TEST_F(LivePlayerScreen, TheCastControlsLeaveThePlayersBarsPanelsAndLoaderFree) {
  using platform::components::ProgressOverlay;
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    auto receiver = receiverWithACastLeftRunning();
    ASSERT_TRUE(receiver);
    reopen(variant);
    auto toolbox = screen_->flingToolbox();
    ASSERT_TRUE(waitFor([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }))
        << explain("no cast summary");
    ASSERT_TRUE(driver().tap(toolbox->castSummaryView()));
    auto controls = toolbox->flingControlsView();
    ASSERT_TRUE(controls) << explain("no controls");
    Util::showLoaderBlocking(false, false);
    driver().settle();
    auto* root = screen_->view().get();
    auto place = [root](const std::shared_ptr<ui::View>& view) { return view->convertRectToView(view->bounds(), root); };
    const std::pair<const char*, ui::Rect> around[] = {
        {"top bar", place(screen_->infoBarTopView())},
        {"bottom bar", place(screen_->infoBarBottomView())},
        {"close", place(driver().findByLabel("close"))},
        {"share", place(driver().findByLabel("share"))},
        {"program options", place(driver().findByLabel("program options"))},
        {"channel list", place(driver().findByLabel("channel list"))},
        {"running recordings", screen_->recordingListView()->frame()},
        {"loader", place(ProgressOverlay::sharedView()->hudView())},
    };
    const auto main = place(controls->mainControlsView.lock());
    const auto volume = place(controls->volumeSliderContainer.lock());
    EXPECT_FALSE(main.intersects(volume));
    for (const auto& [name, frame] : around) {
      EXPECT_FALSE(main.intersects(frame)) << "the main panel covers the " << name << explain("");
      EXPECT_FALSE(volume.intersects(frame)) << "the volume panel covers the " << name;
    }
    keepPicture(std::string("live-player-cast-controls-") + variant.name);
    Util::hideLoader();
    receiver->stop();
  }
}

// A receiver gone wrong (garbage, a length claim of gigabytes, silence, or
// gone altogether) ends the cast: the app drops the connection and says why
// in an alert that stays until it is closed; nothing else is left over the
// picture, which takes taps again, and no device counts as connected any
// more. A receiver gone is tried again first, with the controls saying so.
TEST_F(LivePlayerScreen, ACastEndedByAReceiverGoneWrongSaysWhyUntilThePersonClosesIt) {
  struct Case {
    const char* name;
    std::function<void(sim::CastReceiver&, FlingToolbox&)> goWrong;
    std::string reason;
    bool triedAgain;
  };
  auto sending = [](std::string bytes) {
    return [bytes](sim::CastReceiver& receiver, FlingToolbox&) { receiver.sendRaw(bytes); };
  };
  const Case cases[] = {
      {"a length claim of gigabytes", sending(std::string("\xAB\xF5\x1A\x28", 4) + std::string(64, 'x')),
       "The TV sent a message this app could not read, so the app disconnected from it.", false},
      {"garbage", sending(std::string("\x00\x00\x00\x10", 4) + std::string(16, '\xFF')),
       "The TV sent a message this app could not read, so the app disconnected from it.", false},
      // Silent from now on, new connections too: given up after three
      // heartbeats and the time to rejoin (both shortened here).
      {"a receiver that stops answering",
       [](sim::CastReceiver& receiver, FlingToolbox& toolbox) {
         auto device = toolbox.flingManager()->googleCast->deviceManager;
         device->setHeartbeatInterval(0.5);
         device->setReconnectTimeout(0.2);
         receiver.setStalled(true);
       },
       "Network error.", false},
      // Switched off: tried again for 15 s, the controls kept.
      {"a receiver gone", [](sim::CastReceiver& receiver, FlingToolbox&) { receiver.stop(); }, "Network error.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto receiver = receiverWithACastLeftRunning();
    ASSERT_TRUE(receiver);
    open();
    auto toolbox = screen_->flingToolbox();
    ASSERT_TRUE(toolbox);
    ASSERT_TRUE(waitFor([&] {
      return toolbox->hasConnectedDevice() && toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1;
    })) << explain("no cast joined");
    ASSERT_TRUE(driver().tap(toolbox->castSummaryView()));
    ASSERT_TRUE(toolbox->flingControlsView()) << explain("no controls");
    c.goWrong(*receiver, *toolbox);
    if (c.triedAgain) {
      ASSERT_TRUE(waitFor([&] { return driver().findByText("Network error.") != nullptr; }))
          << explain("the lost connection was not said");
      advance(5);
      EXPECT_TRUE(toolbox->flingControlsView()) << explain("the controls went while the receiver was tried again");
      EXPECT_TRUE(driver().findByText("Network error.")) << explain("the reason went while the receiver was tried again");
      EXPECT_FALSE(topScreen<ui::AlertController>());
      keepPicture("live-player-cast-tried-again");
      advance(11);
    }
    ASSERT_TRUE(waitFor([&] { return topScreen<ui::AlertController>() != nullptr; }, 90))
        << explain("the cast's end was not said");
    advance(5);
    auto alert = topScreen<ui::AlertController>();
    ASSERT_TRUE(alert) << explain("the reason went by itself");
    EXPECT_EQ(alert->title(), text("RAZIV_FLING_FLING_FAILED_TEXT"));
    EXPECT_EQ(alert->message(), c.reason);
    EXPECT_FALSE(toolbox->castSummaryView());
    EXPECT_FALSE(toolbox->flingControlsView());
    EXPECT_FALSE(toolbox->hasConnectedDevice()) << "the ended cast's device still counts as connected";
    keepPicture(std::string("live-player-cast-ended-") + c.name);
    ASSERT_TRUE(driver().pressAlertButton(text("RAZIV_OK")));
    ASSERT_TRUE(waitFor([&] { return !topScreen<ui::AlertController>(); })) << explain("the alert stays");
    EXPECT_EQ(headless::tapOn("picture"), "") << explain("the picture takes no tap");
    EXPECT_EQ(screen_->playerState(), 1u) << "the picture plays on here";
    receiver->stop();
    screen_->mediaPlayerManager()->destroy();
    screen_.reset();
  }
}

// The walk's actions on a player whose bars have hidden themselves reach
// what lies on them as a person does: a tap on the picture brings the bars
// back first. What lies on no bar is not looked for there.
TEST_F(LivePlayerScreen, TheWalksActionsReachWhatIsOnHiddenBarsByATapOnThePicture) {
  struct Case {
    const char* name;
    std::function<std::string()> act;
    std::function<bool()> done;
  };
  std::string told;
  const Case cases[] = {
      {"a tap on the channel list button", [] { return headless::tapOn("channel list"); },
       [&] { return screen_->isChannelListVisible(); }},
      {"a figure read from the top bar", [&] { return headless::tellFromScreen("On {channel title}", &told); },
       [&] { return told == "On " + topTitle(); }},
      {"a wait for the play and pause button", [] { return headless::waitFor("play pause", 5); },
       [&] { return !screen_->infoBarBottomView()->isHidden(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reopen(kVariants[0]);
    advance(3.5);
    ASSERT_TRUE(screen_->infoBarBottomView()->isHidden()) << explain("the bars did not hide");
    EXPECT_EQ(c.act(), "");
    EXPECT_TRUE(c.done()) << explain("not reached");
  }
  EXPECT_NE(headless::tapOn("Nowhere").find("Nothing on the screen shows \"Nowhere\""), std::string::npos);
}

// Escape closes what lies in front first: the channel panel goes, the
// player stays; only the next Escape leaves it.
TEST_F(LivePlayerScreen, EscapeClosesTheChannelPanelBeforeItLeavesThePlayer) {
  reopen(kVariants[0]);
  EXPECT_EQ(headless::tapOn("channel list"), "");
  ASSERT_TRUE(waitFor([&] { return screen_->isChannelListVisible(); })) << explain("no channel panel");
  advance(0.5);
  ASSERT_TRUE(driver().window()->pressEscapeKey());
  advance(0.5);
  EXPECT_FALSE(screen_->isChannelListVisible()) << explain("Escape left the channel panel open");
  EXPECT_TRUE(screen_->view()->window()) << explain("Escape left the player behind its channel panel");
}

// A button on the bars disabled for a while (a paused stream loading on a
// busy machine) outlasts the bars: the walk's tap waits for it, brings the
// bars back when they hid and taps it once it is enabled.
TEST_F(LivePlayerScreen, TheWalksTapWaitsForADisabledButtonAcrossTheBarsHiding) {
  reopen(kVariants[0]);
  auto bar = screen_->infoBarBottomView();
  ASSERT_FALSE(bar->isHidden()) << explain("no bars");
  auto playPause = bar->helperViewForType(KLHelperViewTypePlayPause);
  ASSERT_TRUE(playPause);
  ASSERT_EQ(playPause->helperAction(), KLHelperViewActionPause);
  bar->setHelperViewEnabled(false, KLHelperViewTypePlayPause);
  auto enable = platform::dispatch::Timer::scheduled(
      8, false, [bar](platform::dispatch::Timer&) { bar->setHelperViewEnabled(true, KLHelperViewTypePlayPause); });
  EXPECT_EQ(headless::tapOn("play pause"), "");
  EXPECT_EQ(playPause->helperAction(), KLHelperViewActionPlay) << explain("not paused");
}

}  // namespace
}  // namespace lumidor
