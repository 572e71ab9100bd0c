// The native media player over the scripted player model: loading,
// readiness, failures, progress, seeking, tracks and tear-down, timed by a
// manual clock.
#include <gtest/gtest.h>

#include "app/playback/PlaybackTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/services/QoEAnalytics.h"
#include "playback/KLNativeMediaPlayer.h"
#include "playback/KLNativeMediaPlayerView.h"

namespace lumidor {
namespace {

using platform::media::MediaOptionScript;
using platform::media::StreamCatalogue;
using platform::media::StreamScript;
using testing::RecordingPlayerDelegate;

// Runs a KLNativeMediaPlayer against streams scripted in the shared StreamCatalogue and checks
// both what its delegate is told and what the player underneath holds. A fresh player, delegate,
// clock and analytics dictionary serve each test, while the catalogue, current clock,
// configuration and QoE service are shared by the process. Tests that need special stream
// behaviour set a script for an address before loading it. load() then moves the clock until an
// outcome arrives, and advanceClock carries playback on from there.
class NativeMediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the player is made, so that the player does not start on real time.
    platform::base::Clock::setCurrent(clock_);
    StreamCatalogue::shared().reset();
    player_ = std::make_shared<KLNativeMediaPlayer>();
    player_->setDelegate(delegate_);
  }
  void TearDown() override {
    player_->destroy();
    player_.reset();
    // Work still queued on the main queue runs here, while this test's clock is current, and not
    // in the next test.
    platform::dispatch::drainMain();
    platform::base::Clock::setCurrent(nullptr);
    StreamCatalogue::shared().reset();
  }
  // Loads `url` and waits until the player reported readiness or an error.
  void load(const std::string& url, double at = -1) {
    // Readiness and failure both end the wait. The total is compared with the one from before the
    // call, not with zero, so load() works again on a delegate that already holds events.
    auto outcomes = [&] { return delegate_->count("state 1") + delegate_->count("error"); };
    const auto before = outcomes();
    player_->setResourceUrl(url, at, analytics_);
    // A time-out here fails the test but returns only from load(); the calling test goes on with
    // its next line.
    ASSERT_TRUE(platform::dispatch::runMainUntil(
        [&] {
          // Manual time stands still unless moved, so each poll has to push it on for scripted
          // delays to pass.
          clock_->advance(0.05);
          return outcomes() > before;
        },
        10.0));
  }
  std::shared_ptr<platform::base::ManualClock> clock_ = std::make_shared<platform::base::ManualClock>();
  std::shared_ptr<KLNativeMediaPlayer> player_;
  std::shared_ptr<RecordingPlayerDelegate> delegate_ = std::make_shared<RecordingPlayerDelegate>();
  // Shared with the player, which writes to it as well: mm_language is read back from here though
  // no test sets it.
  KLMediaPlayer::AnalyticsData analytics_ = std::make_shared<platform::base::Dictionary>();
};

TEST_F(NativeMediaPlayerTest, AReadyItemPlaysAndReportsTheViewThenStateOneThenProgressEachSecond) {
  load("http://media/a.m3u8");
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"view", "state 1"}));
  EXPECT_EQ(player_->moviePlayer()->rate(), 1.0);
  EXPECT_EQ(player_->moviePlayerView()->player(), player_->moviePlayer());
  // Twelve slices of 0.25 s, with the main queue run after each; a report each second gives at
  // least three.
  testing::advanceClock(*clock_, 3.0);
  ASSERT_GE(delegate_->progress.size(), 3u);
  // The last report may trail the playing position by about one 0.25 s slice, which 0.3 allows
  // for.
  EXPECT_NEAR(delegate_->progress.back(), player_->moviePlayer()->currentTime().seconds(), 0.3);
}

TEST_F(NativeMediaPlayerTest, LoadFailuresReachTheDelegateAsOnePlaybackError) {
  struct Case {
    const char* name;
    StreamScript script;
  };
  StreamScript failedKey;
  failedKey.loadFailure = platform::base::Error::make("AVFoundationErrorDomain", -11828, "Cannot Open");
  StreamScript notPlayable;
  notPlayable.playable = false;
  for (const auto& c : {Case{"failed key", failedKey}, Case{"not playable", notPlayable}}) {
    SCOPED_TRACE(c.name);
    // Gives bad.m3u8, then np.m3u8. The addresses differ so that the second case is a new load and
    // not a reload of the current address.
    const std::string url = std::string("http://media/") + (c.script.playable ? "bad" : "np") + ".m3u8";
    StreamCatalogue::shared().setScript(url, c.script);
    // Both cases share one delegate, so the first case's error must go before exactly one is
    // expected again.
    delegate_->events.clear();
    load(url);
    EXPECT_EQ(delegate_->count("error"), 1u);
    EXPECT_EQ(delegate_->count("state 1"), 0u);
  }
}

TEST_F(NativeMediaPlayerTest, ASecondAddressBeforeTheFirstLoadedIsPreparedWithItsOwnAsset) {
  StreamScript slow;
  slow.loadDelay = 2.0;
  StreamCatalogue::shared().setScript("http://media/first.m3u8", slow);
  // Called directly, since load() would wait for the first address to finish and the two loads
  // would never overlap.
  player_->setResourceUrl("http://media/first.m3u8", -1, analytics_);
  player_->setResourceUrl("http://media/second.m3u8", -1, analytics_);
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] {
    clock_->advance(0.05);
    return delegate_->count("state 1") == 1 && clock_->now().timeIntervalSince1970() > 0;
  }, 10.0));
  // Three more seconds outlast the first address's 2 s delay, so a late completion has had its
  // chance to do harm before the checks.
  testing::advanceClock(*clock_, 3.0);
  EXPECT_EQ(delegate_->count("error"), 0u) << "the first load must not prepare the second asset";
  EXPECT_EQ(player_->moviePlayerItem()->asset()->url().absoluteString(), "http://media/second.m3u8");
}

TEST_F(NativeMediaPlayerTest, LoadingTheCurrentAddressAgainKeepsTheItemAndStillReportsPlaying) {
  load("http://media/a.m3u8");
  auto item = player_->moviePlayerItem();
  load("http://media/a.m3u8");
  EXPECT_EQ(player_->moviePlayerItem(), item);
  // One report for each load. The second load() itself waits for the count to go from 1 to 2, so a
  // silent reload would time out.
  EXPECT_EQ(delegate_->count("state 1"), 2u);
}

TEST_F(NativeMediaPlayerTest, AStartPositionSeeksOnceTheAssetIsReadyExactlyOrWithTolerance) {
  for (bool tolerance : {false, true}) {
    SCOPED_TRACE(tolerance ? "tolerant" : "exact");
    // The player was made in SetUp, before this value was set, and serves both rounds, so it has
    // to read the switch afresh for each load.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.MEDIA_PLAYER_SEEK_TOLERANCE_ENABLED", tolerance}}, true);
    const std::string url = tolerance ? "http://media/t.m3u8" : "http://media/e.m3u8";
    load(url, 12.5);
    const auto& seeks = player_->moviePlayer()->recordedSeeks();
    ASSERT_FALSE(seeks.empty());
    EXPECT_DOUBLE_EQ(seeks.back().time.seconds(), 12.5);
    EXPECT_EQ(seeks.back().isExact(), !tolerance);
    // The seek uses the start position up: it is back at -1, the value load() passes when none is
    // wanted.
    EXPECT_EQ(player_->initialPlaybackTime(), -1);
  }
}

TEST_F(NativeMediaPlayerTest, TracksListPlayableNamedOptionsByPositionSortedByTagAndSelectByTag) {
  StreamScript script;
  // Positions matter here: sl is 0, xx is 1 and the two en options are 2 and 3.
  script.audibleOptions = {
      MediaOptionScript{"Slovenian", "sl", platform::media::AVMediaTypeAudio, true, std::string("Slovenščina")},
      MediaOptionScript{"Unknown", "xx", platform::media::AVMediaTypeAudio, true, std::nullopt},
      MediaOptionScript{"English", "en", platform::media::AVMediaTypeAudio, true, std::nullopt},
      MediaOptionScript{"English commentary", "en", platform::media::AVMediaTypeAudio, true, std::nullopt}};
  script.audibleDefault = 2;
  script.legibleOptions = {
      MediaOptionScript{"English CC", "en", platform::media::AVMediaTypeClosedCaption, true, std::nullopt},
      MediaOptionScript{"Slovenian", "sl", platform::media::AVMediaTypeSubtitle, true, std::nullopt}};
  StreamCatalogue::shared().setScript("http://media/tracks.m3u8", script);
  load("http://media/tracks.m3u8");
  auto audio = *player_->getAudioStreams();
  // The xx option is left out and the rest are sorted by tag: en, en, sl. Each index is still the
  // position in the script, so the first entry has 2 and the last has 0.
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[0].language, "en");
  EXPECT_EQ(audio[0].index, 2);
  EXPECT_TRUE(audio[0].isDefault);
  // The title is the script's own-language name, not "Slovenian".
  EXPECT_EQ(audio[2].title, "Slovenščina");
  EXPECT_EQ(audio[2].index, 0);
  auto subtitles = *player_->getSubtitleStreams();
  // The closed caption option at position 0 is not listed, which leaves the subtitle with index 1.
  ASSERT_EQ(subtitles.size(), 1u);
  EXPECT_EQ(subtitles[0].index, 1);
  EXPECT_EQ(subtitles[0].type, 1u);
  // The tags of the listed audio tracks, joined in sorted order.
  EXPECT_EQ((*analytics_->find("mm_language")).stringValue(), "en_en_sl");

  auto item = player_->moviePlayerItem();
  // Taken from the asset and not from the player's list, so options()[2] means the script's
  // position 2.
  auto group = item->asset()->mediaSelectionGroupForMediaCharacteristic(platform::media::AVMediaCharacteristicAudible);
  player_->setAudioStream("en");
  EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(group), group->options()[2]) << "the first with the tag";
  player_->setAudioStream("de");
  EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(group), group->options()[2]) << "an unknown tag changes nothing";
}

TEST_F(NativeMediaPlayerTest, TheEndOfTheItemIsStateFiveAndProgressWithoutAnItemIsNotReported) {
  StreamScript shortClip;
  shortClip.duration = 2;
  StreamCatalogue::shared().setScript("http://media/clip.m3u8", shortClip);
  load("http://media/clip.m3u8");
  // Runs one second past the 2 s clip, so a repeated end report would show in the count.
  testing::advanceClock(*clock_, 3.0);
  EXPECT_EQ(delegate_->count("state 5"), 1u);
  player_->moviePlayer()->replaceCurrentItemWithPlayerItem(nullptr);
  // Counted after the item is gone, so only the direct updateProgress() call below can add a
  // report.
  const auto before = delegate_->progress.size();
  player_->updateProgress();
  EXPECT_EQ(delegate_->progress.size(), before);
}

TEST_F(NativeMediaPlayerTest, TheQoEAnalyticsAttachAtEachPreparedItemOnlyWhenSwitchedOnAndCleanAtDestroy) {
  auto& qoe = platform::services::QoEAnalytics::sharedInstance();
  // The service outlives each test, so integrations and clean-ups are counted from a reset.
  qoe.reset();
  load("http://media/off.m3u8");
  EXPECT_TRUE(qoe.integrations().empty());
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.QOE_ANALYTICS_ENABLED", true}}, true);
  // Set before the load, because the integration takes its values from this dictionary when the
  // item is prepared.
  analytics_->set("assetID", "lumidor-tv-slo-1");
  analytics_->set("subscriberId", "1001");
  load("http://media/on.m3u8");
  ASSERT_EQ(qoe.integrations().size(), 1u);
  const auto integration = qoe.integrations()[0];
  EXPECT_EQ(integration.asset.assetURL, "http://media/on.m3u8");
  EXPECT_EQ(integration.asset.assetId, "lumidor-tv-slo-1");
  // No name was put in the dictionary, and a missing value comes through as an empty string.
  EXPECT_EQ(integration.asset.assetName, "");
  EXPECT_EQ(integration.registration.playerName, "AVPlayer");
  EXPECT_EQ(integration.registration.subscriberId, "1001");
  ASSERT_EQ(integration.asset.customPairs.size(), 3u);
  EXPECT_EQ(integration.asset.customPairs[0].first, "mm_language");
  // TearDown calls destroy() again, so it has to bear a second call.
  player_->destroy();
  EXPECT_EQ(qoe.cleanUps(), 1);
  EXPECT_FALSE(player_->moviePlayerView());
  // The fixture does not restore configuration; left on, the switch would attach analytics in
  // later tests of the same process.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.QOE_ANALYTICS_ENABLED", false}}, true);
}

TEST_F(NativeMediaPlayerTest, ScalingTogglesBetweenLetterboxedAndFilled) {
  load("http://media/a.m3u8");
  // The same view is read after both toggles, so the mode has to change in place and not through a
  // new view.
  auto view = player_->moviePlayerView();
  EXPECT_EQ(view->videoFillMode(), platform::media::AVLayerVideoGravityResizeAspect);
  player_->toggleScalingMode();
  EXPECT_EQ(view->videoFillMode(), platform::media::AVLayerVideoGravityResizeAspectFill);
  player_->toggleScalingMode();
  EXPECT_EQ(view->videoFillMode(), platform::media::AVLayerVideoGravityResizeAspect);
}

}  // namespace
}  // namespace lumidor
