// The player manager against the simulated middleware: rights, resource
// choice and signing, the walk over failing resources, the catch-up window,
// pause, resume and time-shift, the network, and its delegates.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/channeldata/ChannelTestSupport.h"
#include "app/playback/PlaybackTestSupport.h"
#include "channeldata/KLEpgManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecordingInfo.h"
#include "platform/base/Format.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/Player.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/net/NetworkReachability.h"
#include "platform/services/QoEAnalytics.h"
#include "middleware/records/KLMediaResource.h"
#include "playback/KLMediaResourceManager.h"
#include "playback/KLNativeMediaPlayer.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Fault.h"
#include "sim/FilmCatalogue.h"
#include "sim/Playback.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using nlohmann::json;
using testing::RecordingManagerDelegate;

long long managerTestNowMs() {
  return static_cast<long long>(platform::base::Clock::currentDate().timeIntervalSince1970() * 1000);
}

// The programme on air now on a channel of the catalogue.
json onAirNow(long long channelId) {
  auto list = sim::ChannelCatalogue::shared().programmes(channelId, managerTestNowMs() - 12 * 3600 * 1000, managerTestNowMs() + 1);
  return list.empty() ? json() : list.back();
}

std::string managerTestText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// A small line-up keeps a day of guide small: every live play reads it.
constexpr int kChannels = 40;
constexpr long long kLastInLineUp = sim::ChannelCatalogue::kFirstChannelId + kChannels - 11;

// Set before the simulated middleware of the fixture is made.
struct SmallLineUp {
  SmallLineUp() { sim::ChannelCatalogue::setSharedChannelCount(kChannels); }
};

class PlayerManagerTest : private SmallLineUp, public testing::ChannelDataTest {
 protected:
  void SetUp() override {
    ChannelDataTest::SetUp();
    platform::media::StreamCatalogue::shared().reset();
    manager_ = KLMediaPlayerManager::make();
    manager_->addDelegate(delegate_);
  }
  void TearDown() override {
    manager_->destroy();
    manager_.reset();
    platform::dispatch::drainMain();
    sim::setSignatureLifetime(3600);
    ChannelDataTest::TearDown();
  }

  // A channel of the line-up with a time-shift window of at least `window`
  // seconds whose programme on air is not barred and goes on for a while.
  // The simulated middleware keeps the wall clock while the tests move
  // theirs ahead: a programme that begins a few test minutes from now has
  // not begun for the middleware, which has no catch-up of it yet.
  static long long timeshiftChannel(long long window = 7200) {
    constexpr long long kRunsOnFor = 5 * 60 * 1000;
    const long long now = managerTestNowMs();
    for (const auto& limit : sim::ChannelCatalogue::shared().timeshiftLimits()) {
      const long long id = limit["channelId"].get<long long>();
      if (limit["expiration"].get<long long>() < window || id > kLastInLineUp) continue;
      // The profile may not watch 103 (a priced product it has not bought)
      // nor 104 (a subscription it does not hold): which channel comes first
      // here depends on the hour.
      if (id == sim::ChannelCatalogue::kFirstChannelId + 2 || id == sim::ChannelCatalogue::kFirstChannelId + 3) continue;
      auto p = onAirNow(id);
      if (!p.is_object() || p.value("barred", false)) continue;
      const long long end = p["start"].get<long long>() + p["duration"].get<long long>() * 60 * 1000;
      if (end >= now + kRunsOnFor) return id;
    }
    ADD_FAILURE() << "no channel with a time-shift window";
    return 0;
  }

  // Waits (advancing the clock a little at a time) until the delegate heard `event`.
  bool waitFor(const std::string& event, std::size_t times = 1) {
    return platform::dispatch::runMainUntil(
        [&] {
          clock_->advance(0.005);
          std::size_t n = 0;
          for (const auto& e : delegate_->events) n += e == event;
          return n >= times;
        },
        30.0);
  }
  std::string playing() const {
    return manager_->mediaPlayer() ? manager_->mediaPlayer()->url() : std::string();
  }
  std::size_t signings(long long channelId) const {
    return sim_.requestsTo("/streams/live/" + std::to_string(channelId) + "/index.m3u8").size();
  }

  std::shared_ptr<KLMediaPlayerManager> manager_;
  std::shared_ptr<RecordingManagerDelegate> delegate_ = std::make_shared<RecordingManagerDelegate>();
};

TEST_F(PlayerManagerTest, ALiveChannelPlaysItsSignedAddressAndASignatureInForceIsNotAskedAgain) {
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "slv", "");
  ASSERT_TRUE(waitFor("status 1")) << ::testing::PrintToString(delegate_->events) << ::testing::PrintToString(delegate_->messages);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming);
  EXPECT_NE(playing().find("/streams/live/" + std::to_string(channel) + "/playlist.m3u8?token="), std::string::npos)
      << playing();
  EXPECT_EQ(signings(channel), 1u);
  ASSERT_TRUE(delegate_->view);
  EXPECT_EQ(manager_->currentMediaResource()->originSrc().rfind(baseUrl() + "/streams/live/", 0), 0u);

  manager_->playWithContentId(channel, 1, "slv", "");
  ASSERT_TRUE(waitFor("status 1", 2));
  EXPECT_EQ(signings(channel), 1u) << "the signature still holds";
}

// The analytics of a live play name the programme on air when the player
// is given its address: the one the rights check found while it still runs,
// the next one when the check's has ended meanwhile (the signing was slow).
TEST_F(PlayerManagerTest, TheAnalyticsOfALivePlayNameTheProgrammeOnAirWhenItIsPrepared) {
  auto& qoe = platform::services::QoEAnalytics::sharedInstance();
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.QOE_ANALYTICS_ENABLED", true}}, true);
  sim::setSignatureLifetime(-60);  // each play signs
  struct Case {
    const char* what;
    bool endsWhileSigning;
  };
  for (const Case c : {Case{"still on air", false}, Case{"ended while signing", true}}) {
    SCOPED_TRACE(c.what);
    qoe.reset();
    const long long channel = timeshiftChannel();
    const json checked = onAirNow(channel);
    ASSERT_TRUE(checked.is_object());
    const long long end = checked["start"].get<long long>() + checked["duration"].get<long long>() * 60 * 1000;
    const std::string signing = "/streams/live/" + std::to_string(channel) + "/index.m3u8";
    auto gate = std::make_shared<sim::FaultGate>();
    sim_.addFault("GET", signing, sim::Fault::heldAt(gate));
    sim_.clearRequests();
    manager_->playWithContentId(channel, 1, "", "");
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !sim_.requestsTo(signing).empty(); }, 30.0));
    if (c.endsWhileSigning) clock_->set(platform::base::Date::fromTimeIntervalSince1970(end / 1000.0 + 1));
    const json expected = onAirNow(channel);
    ASSERT_TRUE(expected.is_object());
    if (c.endsWhileSigning) {
      ASSERT_NE(expected["title"], checked["title"]);
    }
    gate->open();
    ASSERT_TRUE(platform::dispatch::runMainUntil(
        [&] {
          clock_->advance(0.005);
          return !qoe.integrations().empty();
        },
        30.0));
    EXPECT_EQ(qoe.integrations().back().asset.videoId, expected["title"].get<std::string>());
    manager_->stop();
    sim_.clearFaults();
  }
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.QOE_ANALYTICS_ENABLED", false}}, true);
}

TEST_F(PlayerManagerTest, AnExpiredSignatureIsAskedForAgainAtEachPlay) {
  sim::setSignatureLifetime(-60);
  const long long channel = timeshiftChannel();
  for (int round = 1; round <= 2; ++round) {
    manager_->playWithContentId(channel, 1, "", "");
    ASSERT_TRUE(waitFor("status 1", round));
    EXPECT_EQ(signings(channel), static_cast<std::size_t>(round));
  }
}

TEST_F(PlayerManagerTest, RefusedChannelsSayWhyAndFetchNothing) {
  // 102 is sold by a priced product of the basic subscription the profile
  // bought: it plays.
  ASSERT_FALSE(onAirNow(102).value("barred", false));
  manager_->playWithContentId(102, 1, "", "");
  ASSERT_TRUE(waitFor("status 1")) << ::testing::PrintToString(delegate_->messages);
  EXPECT_EQ(signings(102), 1u);
  manager_->stop();
  manager_->destroy();
  manager_ = KLMediaPlayerManager::make();
  manager_->addDelegate(delegate_);

  // A barred programme of today on a channel of the free line-up (past the
  // first three, which are never barred, and 104, which the profile's
  // subscriptions do not sell): the clock is put within it, so it is the
  // one on air.
  const long long dayStart = managerTestNowMs() / 86400000 * 86400000;
  long long barred = 0;
  for (long long id = sim::ChannelCatalogue::kFirstChannelId + 4; id <= kLastInLineUp && !barred; ++id) {
    for (const auto& p : sim::ChannelCatalogue::shared().programmes(id, dayStart, dayStart + 86400000 - 3600000)) {
      if (!p.value("barred", false)) continue;
      barred = id;
      clock_->set(platform::base::Date::fromMilliseconds(p["start"].get<long long>() + 1000));
      break;
    }
  }
  ASSERT_NE(barred, 0);
  const long long outside = sim::ChannelCatalogue::kFirstChannelId + kChannels - 1;
  struct Case {
    long long channel;
    std::string message;
  };
  // Downloaded texts with their own wording: the subscription message is
  // the app's own, the other refusals the current language's.
  auto& texts = KLLocalizationManager::sharedInstance();
  const std::string language = texts.currentLanguage()->isoLabel();
  auto downloaded = texts.getLanguageDictionaryForLang(language);
  downloaded.set("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_LONG", std::string("Downloaded: %@"));
  downloaded.set("RAZIV_PROGRAM_BARRED_NOTIFICATION_TEXT", std::string("Downloaded: barred"));
  texts.writeToStringsFile(downloaded, language);
  ASSERT_EQ(managerTestText("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_LONG"), "Downloaded: %@");
  // 104 is sold only by a product of the sport subscription the profile
  // does not hold; 103 by a priced product of its basic subscription that
  // it has not bought; nothing sells the last channels.
  const std::string notIncluded =
      "This content is not included in your subscription. It is available in: Lumidor Šport\n\n";
  for (const auto& c : {Case{barred, "Downloaded: barred"},
                        Case{104, notIncluded},
                        Case{103, managerTestText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE")},
                        Case{outside, managerTestText("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_SHORT")}}) {
    SCOPED_TRACE(c.channel);
    delegate_->events.clear();
    delegate_->messages.clear();
    const std::size_t signedBefore = signings(c.channel);
    manager_->playWithContentId(c.channel, 1, "", "");
    ASSERT_TRUE(waitFor("message"));
    EXPECT_EQ(delegate_->messages, std::vector<std::string>{c.message});
    EXPECT_EQ(signings(c.channel), signedBefore);
    EXPECT_FALSE(delegate_->has("fail"));
  }
  EXPECT_EQ(manager_->playerState(), KLPlayerStateUndefined) << "a refusal changes no state";
}

TEST_F(PlayerManagerTest, AStreamThatFailsOnItsLastResourceFailsOnce) {
  platform::media::StreamScript broken;
  broken.loadFailure = platform::base::Error::make("AVFoundationErrorDomain", -11828, "Cannot Open");
  platform::media::StreamCatalogue::shared().setScriptForPrefix(baseUrl() + "/streams/live/", broken);
  manager_->playWithContentId(timeshiftChannel(), 1, "", "");
  ASSERT_TRUE(waitFor("fail"));
  testing::advanceClock(*clock_, 2);
  int fails = 0;
  for (const auto& e : delegate_->events) fails += e == "fail";
  EXPECT_EQ(fails, 1);
}

TEST_F(PlayerManagerTest, TheCatchupWindowMovesBeginAndEndByTheDeltasOnCopies) {
  auto resource = std::make_shared<KLMediaResource>();
  resource->setSrc("http://m/rec/index.m3u8?begin=2026-12-13T19:58:00&end=2026-12-13T21:05:00&x=begin=2026-12-13T19:58:00");
  resource->setDuration(platform::base::Any(3600.0));
  KLRecordingInfo recording;
  recording.setStartDate(platform::base::Date::fromTimeIntervalSince1970(1797191880));  // 2026-12-13 19:58:00 UTC
  recording.setEndDate(platform::base::Date::fromTimeIntervalSince1970(1797195900));    // 21:05:00
  recording.setType(3);
  recording.setStartDelta(120);
  recording.setEndDelta(-300);
  auto corrected = KLMediaPlayerManager::correctedCatchupResources({resource}, recording);
  ASSERT_EQ(corrected.size(), 1u);
  EXPECT_EQ(corrected[0]->originSrc(),
            "http://m/rec/index.m3u8?begin=2026-12-13T20:00:00&end=2026-12-13T21:00:00&x=begin=2026-12-13T20:00:00");
  EXPECT_DOUBLE_EQ(corrected[0]->duration().doubleValue(), 3600 - 300 - 120);
  EXPECT_EQ(resource->originSrc().find("20:00:00"), std::string::npos) << "the cached record stays as it was";
}

TEST_F(PlayerManagerTest, PausingLiveKeepsTheOffsetAndResumingChoosesCatchupOrLiveByTheWindows) {
  const long long channel = timeshiftChannel();
  struct Case {
    const char* name;
    double waitBeforeResume;
    bool catchup;
  };
  // The live-resume window is the early-availability delay (120 s).
  for (const auto& c : {Case{"30 s later: back to live", 30, false}, Case{"15 min later: catch-up at the offset", 900, true}}) {
    SCOPED_TRACE(c.name);
    delegate_->events.clear();
    manager_->playWithContentId(channel, 1, "", "");
    ASSERT_TRUE(waitFor("status 1"));
    const json programme = onAirNow(channel);
    const double programmeStart = programme["start"].get<long long>() / 1000.0;
    const double pausedAt = platform::base::Clock::currentDate().timeIntervalSince1970();
    manager_->pause();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return manager_->playerState() == KLPlayerStateTimeshiftedPause; }));
    EXPECT_EQ(manager_->contentType(), KLPlayerContentTypeCatchup);
    EXPECT_EQ(manager_->contentId().intValue(), programme["id"].get<long long>());
    EXPECT_NEAR(manager_->pausedPlaybackTime(), pausedAt - programmeStart, 2.0);
    clock_->advance(c.waitBeforeResume);
    delegate_->events.clear();
    manager_->resume();
    ASSERT_TRUE(waitFor("status 2"));
    ASSERT_TRUE(waitFor("status 1"));
    if (c.catchup) {
      EXPECT_EQ(manager_->playerState(), KLPlayerStateTimeshiftedStreaming);
      EXPECT_NE(playing().find("/streams/recordings/ts-" + std::to_string(channel)), std::string::npos) << playing();
      EXPECT_NE(playing().find("begin="), std::string::npos);
    } else {
      EXPECT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming);
      EXPECT_EQ(manager_->contentType(), KLPlayerContentTypeLive);
      EXPECT_EQ(manager_->contentId().intValue(), channel);
    }
  }
}

TEST_F(PlayerManagerTest, AFilmPausedWhenTheAppSleptPlaysOnWhenItWakes) {
  manager_->playURL("http://media/ad.m3u8");
  ASSERT_TRUE(waitFor("status 1"));
  KLEventManager::postEvent(KLEventApplicationWillResignActive);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateMoviePause);
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager_->mediaPlayer());
  EXPECT_EQ(native->moviePlayer()->rate(), 0.0);
  KLEventManager::postEvent(KLEventApplicationDidBecomeActive);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateMoviePlayback);
  EXPECT_GT(native->moviePlayer()->rate(), 0.0);
}

// Paused before its item was ready, a film stays paused when the item is
// ready, and is told paused: told playing, the screen would offer pause on
// a film that stands still.
TEST_F(PlayerManagerTest, AFilmPausedWhileItsItemLoadsStaysPausedAndIsToldSo) {
  manager_->playURL("http://media/ad.m3u8");
  manager_->pause();
  ASSERT_EQ(manager_->playerState(), KLPlayerStateMoviePause);
  ASSERT_TRUE(waitFor("status 3"));
  const auto& events = delegate_->events;
  EXPECT_EQ(std::count(events.begin(), events.end(), "status 1"), 0) << "told playing while paused";
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager_->mediaPlayer());
  ASSERT_TRUE(native && native->moviePlayer());
  EXPECT_EQ(native->moviePlayer()->rate(), 0.0);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateMoviePause);
}

TEST_F(PlayerManagerTest, AChangeOfNetworkSignsTheStreamAgainOnlyWhenTheNetworkReallyChanged) {
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  ASSERT_EQ(signings(channel), 1u);
  auto& reachability = platform::net::NetworkReachability::shared();
  reachability.setStatusForTesting(reachability.currentReachabilityStatus());
  manager_->networkChanged();
  // The same network: live goes on in place, told as playing.
  ASSERT_TRUE(waitFor("status 1", 2));
  testing::advanceClock(*clock_, 1);
  EXPECT_EQ(signings(channel), 1u) << "the same network";
  reachability.setStatusForTesting(platform::net::ReachableViaWWAN);
  manager_->networkChanged();
  ASSERT_TRUE(waitFor("status 1", 3));
  EXPECT_EQ(signings(channel), 2u);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming) << "re-signing live does not pause it into catch-up";
  reachability.setStatusForTesting(platform::net::ReachableViaWiFi);
}

TEST_F(PlayerManagerTest, AFilmPausedWhenTheNetworkChangesIsSignedAgainAndPlaysOn) {
  const sim::Film* free = nullptr;
  for (const auto& f : sim::FilmCatalogue::films()) {
    if (f.isFree() && !free) free = &f;
  }
  ASSERT_TRUE(free);
  manager_->playWithContentId(Any(free->media.front().id), 5, "", "");
  ASSERT_TRUE(waitFor("status 1")) << ::testing::PrintToString(delegate_->events);
  const auto signed_ = sim_.requestsTo("/vod/" + free->contentInfoId + "/" + free->media.front().id + "/film.m3u8").size();
  manager_->pause();
  ASSERT_EQ(manager_->playerState(), KLPlayerStateMoviePause);
  auto& reachability = platform::net::NetworkReachability::shared();
  const auto before = reachability.currentReachabilityStatus();
  reachability.setStatusForTesting(platform::net::ReachableViaWWAN);
  manager_->networkChanged();
  const bool playing = waitFor("status 1", 2);
  reachability.setStatusForTesting(before);
  ASSERT_TRUE(playing) << ::testing::PrintToString(delegate_->events);
  EXPECT_GT(sim_.requestsTo("/vod/" + free->contentInfoId + "/" + free->media.front().id + "/film.m3u8").size(), signed_);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateMoviePlayback);
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager_->mediaPlayer());
  EXPECT_GT(native->moviePlayer()->rate(), 0.0);
}

TEST_F(PlayerManagerTest, AChannelWithNoResourceThisDeviceCanPlayFailsInsteadOfPlayingTheChannelBefore) {
  const long long good = timeshiftChannel();
  manager_->playWithContentId(good, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  // A channel of the line-up whose streams are all for set-top boxes, one
  // the profile may watch (a refusal comes before its resources count).
  bool tried = false;
  for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
    const long long id = channel["id"].get<long long>();
    if (id >= sim::ChannelCatalogue::kFirstChannelId + kChannels) continue;
    bool mobile = false;
    for (const auto& stream : channel["streams"]) {
      const std::string profiles = stream.value("profiles", "");
      mobile = mobile || profiles.find("mobile-device") != std::string::npos || profiles.find("tablet") != std::string::npos;
    }
    if (mobile) continue;
    SCOPED_TRACE(id);
    delegate_->events.clear();
    manager_->playWithContentId(id, 1, "", "");
    ASSERT_TRUE(platform::dispatch::runMainUntil(
        [&] {
          clock_->advance(0.005);
          return delegate_->has("fail") || delegate_->has("message") || delegate_->has("status 1");
        },
        30.0));
    if (delegate_->has("message")) continue;
    tried = true;
    EXPECT_TRUE(delegate_->has("fail")) << ::testing::PrintToString(delegate_->events);
    EXPECT_FALSE(delegate_->has("status 1")) << "the channel before plays on under this one's name";
    EXPECT_TRUE(manager_->currentPlayerResource().empty()) << manager_->currentPlayerResource();
    EXPECT_FALSE(manager_->currentMediaResource());
    break;
  }
  ASSERT_TRUE(tried) << "no channel of the line-up without a stream for phones and tablets";
}

// While the next content's address is still on its way (rights, resources,
// signing) and then loads, the item before it plays on: its picture is not
// the new content's, whose frame the manager gives only once its own
// picture's size is known.
TEST_F(PlayerManagerTest, ThePicturesFrameIsNoneUntilTheContentAskedForShowsItsOwn) {
  const long long before = timeshiftChannel();
  const long long next = before == sim::ChannelCatalogue::kFirstChannelId ? before + 1 : sim::ChannelCatalogue::kFirstChannelId;
  platform::media::StreamScript square;
  square.loadDelay = 2;
  square.presentationSize = {1440, 1080};
  square.presentationSizeDelay = 0.5;
  platform::media::StreamCatalogue::shared().setScriptForPrefix(baseUrl() + "/streams/live/" + std::to_string(next) + "/",
                                                               square);
  manager_->playWithContentId(before, 1, "", "");
  ASSERT_TRUE(waitFor("status 1")) << ::testing::PrintToString(delegate_->events) << ::testing::PrintToString(delegate_->messages);
  ASSERT_TRUE(delegate_->view);
  delegate_->view->setFrame(platform::ui::Rect(0, 0, 800, 300));
  ASSERT_NEAR(manager_->videoFrame().width() / manager_->videoFrame().height(), 16.0 / 9.0, 0.01);

  manager_->playWithContentId(next, 1, "", "");
  auto own = [&] {
    const auto frame = manager_->videoFrame();
    return frame.height() > 0 && std::abs(frame.width() / frame.height() - 4.0 / 3.0) < 0.01;
  };
  bool other = false;
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        clock_->advance(0.005);
        // Each tick of the item before, and each report, may ask.
        other = other || (manager_->videoFrame().width() > 0 && !own());
        return own();
      },
      30.0));
  EXPECT_FALSE(other) << "the frame of the picture played before";
}

TEST_F(PlayerManagerTest, PauseThenResumeAtOnceLeavesItPlayingHoweverLateThePauseIsAnswered) {
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  sim_.addFault("GET", "TIMESHIFT_RECORDINGS_URL", sim::Fault::delayed(std::chrono::milliseconds(500)));
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::milliseconds(500)));
  platform::testing::LogCapture log;
  manager_->pause();
  manager_->resume();
  // The pause's answer comes last: dropped, or (the fault) applied.
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        clock_->advance(0.005);
        return log.contains("Pause answered after a later pause or resume: dropped") ||
               manager_->playerState() == KLPlayerStateTimeshiftedPause;
      },
      30.0));
  testing::advanceClock(*clock_, 1);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming);
  EXPECT_EQ(manager_->contentType(), KLPlayerContentTypeLive);
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager_->mediaPlayer());
  ASSERT_TRUE(native && native->moviePlayer());
  EXPECT_EQ(native->moviePlayer()->rate(), 1.0) << "the late pause stopped the picture";
}

// A channel switch pauses the channel before; that item may still become
// ready while the next channel is on its way. Its readiness is not the new
// channel's: told, the screen offered play on the channel loading, and a
// tap then paused the new channel.
TEST_F(PlayerManagerTest, TheItemBeforeReadyWhileTheNextChannelLoadsIsNotTold) {
  const long long before = timeshiftChannel();
  const long long next = before == sim::ChannelCatalogue::kFirstChannelId ? before + 1 : sim::ChannelCatalogue::kFirstChannelId;
  manager_->playWithContentId(before, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  manager_->pause();
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        clock_->advance(0.005);
        return manager_->playerState() == KLPlayerStateTimeshiftedPause;
      },
      30.0));
  delegate_->events.clear();
  manager_->playWithContentId(next, 1, "", "");
  manager_->mediaPlayerPlaybackStateDidChange(1);  // the item before, late
  EXPECT_TRUE(delegate_->events.empty()) << ::testing::PrintToString(delegate_->events);
  ASSERT_TRUE(waitFor("status 1")) << ::testing::PrintToString(delegate_->events) << ::testing::PrintToString(delegate_->messages);
  EXPECT_EQ(std::count(delegate_->events.begin(), delegate_->events.end(), "status 3"), 0)
      << ::testing::PrintToString(delegate_->events);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming);
}

// A play request's state is the manager's at once, not when its resources
// come back: a catch-up's as it is asked, a channel's as soon as its rights
// have passed (checked off the main thread; a refusal keeps the state).
TEST_F(PlayerManagerTest, APlayRequestSetsItsStateBeforeItsResourcesAreFetched) {
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  ASSERT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming);
  const auto programme = onAirNow(channel);
  ASSERT_TRUE(programme.is_object());
  delegate_->events.clear();
  manager_->playWithContentId(programme["id"].get<long long>(), 3, "", "", 60);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateTimeshiftedStreaming) << "the catch-up's state waited for its resources";
  EXPECT_EQ(manager_->contentType(), 3u);
  ASSERT_TRUE(waitFor("status 1")) << ::testing::PrintToString(delegate_->events);
  EXPECT_EQ(manager_->playerState(), KLPlayerStateTimeshiftedStreaming);

  // Back to the channel: its rights first, on a worker; the state follows
  // them, ahead of the resources' answer.
  delegate_->events.clear();
  manager_->playWithContentId(channel, 1, "", "");
  EXPECT_EQ(manager_->playerState(), KLPlayerStateTimeshiftedStreaming) << "set before the rights were checked";
  std::vector<std::string> eventsWhenSet;
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        clock_->advance(0.005);
        if (manager_->playerState() != KLPlayerStateLiveStreaming) return false;
        eventsWhenSet = delegate_->events;
        return true;
      },
      30.0));
  EXPECT_TRUE(eventsWhenSet.empty()) << "the state came with the item: " << ::testing::PrintToString(eventsWhenSet);
  ASSERT_TRUE(waitFor("status 1"));
  EXPECT_EQ(manager_->playerState(), KLPlayerStateLiveStreaming);
}

TEST_F(PlayerManagerTest, AfterARefusedChannelTheNextOneStillReSignsOnANewNetworkAndPausesInTheBackground) {
  // 104 is sold only by a subscription the profile does not hold; the
  // screen stops its manager on the refusal.
  manager_->playWithContentId(104, 1, "", "");
  ASSERT_TRUE(waitFor("message"));
  manager_->stop();
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  ASSERT_EQ(signings(channel), 1u);

  auto& reachability = platform::net::NetworkReachability::shared();
  const auto before = reachability.currentReachabilityStatus();
  reachability.setStatusForTesting(platform::net::ReachableViaWWAN);
  platform::foundation::NotificationCenter::defaultCenter().post(platform::net::kNetworkReachabilityChangedNotification,
                                                                 &reachability);
  const bool resigned = platform::dispatch::runMainUntil(
      [&] {
        clock_->advance(0.005);
        return signings(channel) == 2;
      },
      10.0);
  reachability.setStatusForTesting(before);
  EXPECT_TRUE(resigned) << "a new network did not sign the stream again";
  ASSERT_TRUE(waitFor("status 1", 2));

  KLEventManager::postEvent(KLEventApplicationWillResignActive);
  EXPECT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        clock_->advance(0.005);
        return manager_->playerState() == KLPlayerStateTimeshiftedPause;
      },
      30.0))
      << "going to the background did not pause";
}

TEST_F(PlayerManagerTest, ASeekAfterALivePausePlaysTheProgrammeFromThereOnItsOwnItem) {
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  manager_->pause();
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return manager_->playerState() == KLPlayerStateTimeshiftedPause; }));
  ASSERT_EQ(manager_->contentType(), KLPlayerContentTypeCatchup);
  const json programme = onAirNow(channel);
  const double begun = platform::base::Clock::currentDate().timeIntervalSince1970() - programme["start"].get<long long>() / 1000.0;
  const double target = std::min(60.0, begun / 2);
  delegate_->events.clear();
  const platform::base::Date asked = platform::base::Clock::currentDate();
  manager_->jumpToTime(target, 1);
  ASSERT_TRUE(waitFor("status 2")) << "the live item was sought instead";
  ASSERT_TRUE(waitFor("status 1"));
  EXPECT_EQ(manager_->playerState(), KLPlayerStateTimeshiftedStreaming);
  EXPECT_EQ(manager_->contentId().intValue(), programme["id"].get<long long>());
  EXPECT_NE(playing().find("/streams/recordings/ts-" + std::to_string(channel)), std::string::npos) << playing();
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager_->mediaPlayer());
  // It plays on from the target while the waits above took their time. The
  // seek lands on the key frame at or before the target (the target's
  // fraction depends on the hour: up to a key frame's interval before it).
  const double since = platform::base::Clock::currentDate().timeIntervalSinceDate(asked);
  const double at = native->moviePlayer()->currentTime().seconds();
  EXPECT_GE(at, target - native->moviePlayer()->currentItem()->asset()->script().keyFrameInterval - 0.01);
  EXPECT_LE(at, target + 1.0 + since);
  EXPECT_EQ(native->moviePlayer()->rate(), 1.0);
}

TEST_F(PlayerManagerTest, ALivePauseCountsFromThePictureOnScreenAlsoWhenItIsStillTheProgrammeBefore) {
  const long long channel = timeshiftChannel();
  const json programme = onAirNow(channel);
  const long long begun = programme["start"].get<long long>();
  // Ten seconds into the programme, with a picture 30 s behind the clock:
  // on screen are the last 20 s of the programme before.
  clock_->set(platform::base::Date::fromMilliseconds(begun + 10000));
  platform::media::StreamScript live;
  live.live = true;
  live.programDate = platform::base::Date::fromMilliseconds(begun - 20000);
  platform::media::StreamCatalogue::shared().setScriptForPrefix(baseUrl() + "/streams/live/", live);
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  auto native = std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager_->mediaPlayer());
  const auto shown = native->moviePlayer()->currentItem()->currentDate();
  ASSERT_TRUE(shown);
  manager_->pause();
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return manager_->playerState() == KLPlayerStateTimeshiftedPause; }));
  const auto before = KLEpgManager::getProgramById(manager_->contentId(), nullptr);
  ASSERT_TRUE(before);
  EXPECT_NE(manager_->contentId().intValue(), programme["id"].get<long long>()) << "the programme on air is not on screen yet";
  EXPECT_LE(before->startDate(), *shown);
  EXPECT_NEAR(manager_->pausedPlaybackTime(), shown->timeIntervalSinceDate(before->startDate()), 1.0);
  EXPECT_GT(manager_->pausedPlaybackTime(), 0);
}

TEST_F(PlayerManagerTest, TheLogNamesTheAddressEachPlayUsedWithoutItsSignature) {
  platform::testing::LogCapture log;
  const long long channel = timeshiftChannel();
  manager_->playWithContentId(channel, 1, "", "");
  ASSERT_TRUE(waitFor("status 1"));
  const std::string address = playing();
  const auto at = address.find("token=");
  ASSERT_NE(at, std::string::npos) << address;
  const std::string token = address.substr(at + 6, address.find('&', at) - at - 6);
  ASSERT_FALSE(token.empty());
  EXPECT_TRUE(log.contains("Player resource url: " + KLNetworking::redactedForLog(address)))
      << ::testing::PrintToString(log.lines());
  EXPECT_NE(KLNetworking::redactedForLog(address).find("/streams/live/" + std::to_string(channel) + "/playlist.m3u8?token=****"),
            std::string::npos);
  EXPECT_FALSE(log.contains(token)) << "the stream's signature is in the log";
}

// A delegate that removes another delegate while it is told.
class RemovingDelegate : public RecordingManagerDelegate {
 public:
  void mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) override {
    RecordingManagerDelegate::mediaPlayerManagerOnPlayerStatusChange(status);
    if (auto m = manager.lock(); m && victim) m->removeDelegate(victim.get());
  }
  std::weak_ptr<KLMediaPlayerManager> manager;
  std::shared_ptr<RecordingManagerDelegate> victim;
};

TEST_F(PlayerManagerTest, DelegatesAreHeldWeaklyToldOnceAndOneRemovedDuringAReportIsSkipped) {
  auto remover = std::make_shared<RemovingDelegate>();
  auto victim = std::make_shared<RecordingManagerDelegate>();
  remover->manager = manager_;
  remover->victim = victim;
  manager_->addDelegate(remover);
  manager_->addDelegate(remover);
  manager_->addDelegate(victim);
  {
    auto gone = std::make_shared<RecordingManagerDelegate>();
    manager_->addDelegate(gone);
  }
  manager_->mediaPlayerPlaybackStateDidChange(5);
  EXPECT_EQ(remover->statuses, std::vector<std::uint64_t>{5});
  EXPECT_TRUE(victim->statuses.empty());
  EXPECT_EQ(delegate_->statuses, std::vector<std::uint64_t>{5});
}

TEST(PlayerManagerRules, ProtocolsPlayerTypesTextsAndJoining) {
  EXPECT_EQ(KLMediaPlayerManager::protocolsForPlayer(1), (std::vector<std::string>{"hls", "http,hls", "hls,http", "mp4"}));
  EXPECT_EQ(KLMediaPlayerManager::protocolsForPlayer(2), (std::vector<std::string>{"hls", "mp4"}));
  EXPECT_EQ(KLMediaPlayerManager::playerTypeFromString("PlayerTypeNative"), 1u);
  EXPECT_EQ(KLMediaPlayerManager::playerTypeFromString("PlayerTypeOther"), 2u);
  EXPECT_EQ(KLMediaPlayerManager::playerTypeFromString("mpv"), 0u);
  EXPECT_EQ(KLMediaPlayerManager::sortAndJoinArray({"sl", "En", "de"}), "de_En_sl");
  EXPECT_EQ(KLMediaPlayerManager::sortAndJoinArray({}), "");
  EXPECT_EQ(KLMediaPlayerManager::p_errorMessageForPurchaseStatus(0),
            managerTestText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_UNKNOWN"));
  EXPECT_EQ(KLMediaPlayerManager::p_errorMessageForPurchaseStatus(3),
            managerTestText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE"));
}

}  // namespace
}  // namespace lumidor
