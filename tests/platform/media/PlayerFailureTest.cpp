// Failures: while loading (the item fails, the keys report the error) and
// at a point of playback (the failed-to-play notification, the item fails,
// the player stops).
#include <gtest/gtest.h>

#include "platform/media/MediaConstants.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;
using testing::NotificationRecorder;

using PlayerFailure = MediaTest;

TEST_F(PlayerFailure, AtAPlaybackPointTheItemFailsAndTheFailedToPlayNotificationCarriesTheError) {
  StreamScript script;
  script.failureAt = 42;
  script.playbackFailure = base::Error::make("CoreMediaErrorDomain", -12938, "HTTP 404: File Not Found");
  auto item = itemFor("http://cdn.test/broken.m3u8", script);
  NotificationRecorder failed(AVPlayerItemFailedToPlayToEndTimeNotification);
  NotificationRecorder ended(foundation::AVPlayerItemDidPlayToEndTimeNotification);
  std::vector<int> statuses;
  item->addObserver(this, "status", KeyValueObservingOptionNew, nullptr,
                    [&](const KeyValueChange& c) { statuses.push_back(static_cast<int>(c.newValue.intValue())); });

  readyPlayer(item)->play();
  advance(41.75);
  EXPECT_TRUE(failed.received.empty());
  advance(0.25);
  ASSERT_EQ(failed.received.size(), 1u);
  EXPECT_EQ(failed.received[0].object, item.get());
  auto error = failed.received[0].userInfo[AVPlayerItemFailedToPlayToEndTimeErrorKey].getObject<const base::Error>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), -12938);
  EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
  EXPECT_EQ(item->error(), error);
  EXPECT_EQ(statuses, (std::vector<int>{1, 2}));
  EXPECT_EQ(player_->rate(), 0);
  EXPECT_EQ(player_->timeControlStatus(), Player::TimeControlStatus::Paused);

  // A failed item stays where it failed and cannot be played or sought.
  player_->play();
  advance(10);
  EXPECT_NEAR(item->currentTime().seconds(), 42, 1e-6);
  EXPECT_EQ(player_->rate(), 0);
  bool finished = true;
  player_->seekToTime(Time::makeWithSeconds(5), [&](bool f) { finished = f; });
  dispatch::drainMain();
  EXPECT_FALSE(finished);
  EXPECT_TRUE(ended.received.empty());
  item->removeObserver(this, "status");
}

TEST_F(PlayerFailure, WithoutAScriptedErrorTheGenericOneIsUsed) {
  StreamScript script;
  // No playbackFailure is set, so the item has to supply an error itself: the unknown error of the
  // AVFoundation domain.
  script.failureAt = 1;
  auto item = itemFor("http://cdn.test/broken.m3u8", script);
  readyPlayer(item)->play();
  advance(1);
  ASSERT_NE(item->error(), nullptr);
  EXPECT_EQ(item->error()->domain(), AVFoundationErrorDomain);
  EXPECT_EQ(item->error()->code(), AVErrorUnknown);
}

TEST_F(PlayerFailure, SeekingPastTheFailurePointAvoidsIt) {
  StreamScript script;
  script.failureAt = 30;
  auto item = itemFor("http://cdn.test/broken.m3u8", script);
  // Zero tolerances put the item at 31 exactly; a looser seek could land before 30 and play into
  // the failure.
  readyPlayer(item)->seekToTime(Time::makeWithSeconds(31), Time::zero(), Time::zero());
  player_->play();
  advance(60);
  // Playback went on from 31 without meeting the failure, so being beyond the point is not enough
  // to trigger it.
  EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
}

TEST_F(PlayerFailure, AtLoadTheItemFailsWithTheLoadError) {
  StreamScript script;
  script.loadFailure = base::Error::make("NSURLErrorDomain", -1004, "Could not connect to the server.");
  auto item = itemFor("http://cdn.test/down.m3u8", script);
  player_ = Player::playerWithPlayerItem(item);
  // Playing before the load finishes requests rate 1. The failed load has to take that request
  // back, which the rate check below confirms.
  player_->play();
  advance(script.loadDelay);
  EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
  // Fatal because the next line dereferences the error.
  ASSERT_NE(item->error(), nullptr);
  EXPECT_EQ(item->error()->code(), -1004);
  // An item that failed to load has no access log, so callers must expect null here.
  EXPECT_EQ(item->accessLog(), nullptr);
  EXPECT_EQ(player_->rate(), 0);
  base::ErrorPtr keyError;
  // The item's failed load does not mark the asset's key as failed: a key's status stays Unknown
  // until someone asks for that key.
  EXPECT_EQ(item->asset()->statusOfValueForKey("playable", &keyError), KeyValueStatus::Unknown);  // never asked
}

TEST_F(PlayerFailure, AnUnplayableAssetFailsItsItem) {
  StreamScript script;
  // No loadFailure is scripted: being unplayable is enough to fail the item, with an error from
  // the AVFoundation domain.
  script.playable = false;
  auto item = itemFor("http://cdn.test/drm.m3u8", script);
  // Built without readyPlayer, which would report a test failure when the item does not become
  // ready.
  player_ = Player::playerWithPlayerItem(item);
  advance(script.loadDelay);
  EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
  EXPECT_EQ(item->error()->domain(), AVFoundationErrorDomain);
}

}  // namespace
}  // namespace platform::media
