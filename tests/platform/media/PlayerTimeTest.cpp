// Player time under a manual clock: readiness, rate, pause, live streams and
// their dates, stalls, and what the player says while it waits.
#include <gtest/gtest.h>

#include "platform/media/MediaConstants.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;
using testing::NotificationRecorder;
using TCS = Player::TimeControlStatus;

using PlayerTime = MediaTest;

TEST_F(PlayerTime, AnItemIsReadyOnlyOnAPlayerAndAfterTheLoadDelay) {
  StreamScript script;
  script.loadDelay = 1.5;
  auto item = itemFor("http://cdn.test/film.mp4", script);
  // This is well past the 1.5 s load delay, yet nothing loads: the delay counts from when a player
  // gets the item.
  advance(5);
  EXPECT_EQ(item->status(), PlayerItem::Status::Unknown);  // nobody plays it
  EXPECT_EQ(item->duration(), Time::indefinite());

  player_ = Player::playerWithPlayerItem(item);
  player_->play();
  // With a rate set but an item that isn't ready, the player is waiting rather than playing or
  // paused.
  EXPECT_EQ(player_->timeControlStatus(), TCS::WaitingToPlayAtSpecifiedRate);
  EXPECT_EQ(player_->reasonForWaitingToPlay(), AVPlayerWaitingWhileEvaluatingBufferingRateReason);
  // The two steps add up to exactly the delay, 1.25 + 0.25 = 1.5, so the first shows the item
  // still unknown and the second shows it ready.
  advance(1.25);
  EXPECT_EQ(item->status(), PlayerItem::Status::Unknown);
  advance(0.25);
  EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
  EXPECT_EQ(item->duration().seconds(), 3600);
  EXPECT_EQ(player_->timeControlStatus(), TCS::Playing);
  EXPECT_FALSE(player_->reasonForWaitingToPlay().has_value());
  // Loading time doesn't count as play: the position is still 0 at the moment of readiness.
  EXPECT_EQ(item->currentTime().seconds(), 0);
}

TEST_F(PlayerTime, TenMinutesOfPlayInAMomentThenPauseFreezesTheTime) {
  auto item = itemFor("http://cdn.test/film.mp4", StreamScript{});
  readyPlayer(item)->play();
  advance(600, 1);
  EXPECT_NEAR(player_->currentTime().seconds(), 600, 1e-6);
  EXPECT_NEAR(item->currentTime().seconds(), 600, 1e-6);

  player_->pause();
  EXPECT_EQ(player_->timeControlStatus(), TCS::Paused);
  advance(30);
  EXPECT_NEAR(item->currentTime().seconds(), 600, 1e-6);

  // Setting a rate resumes a paused player without play(). Ten seconds at double speed add 20: 600
  // + 20 = 620.
  player_->setRate(2);
  advance(10);
  EXPECT_NEAR(item->currentTime().seconds(), 620, 1e-6);
}

TEST_F(PlayerTime, PlayingWithoutAnItemWaitsForOne) {
  player_ = Player::make();
  // The wish to play is stored as the rate even with no item, and the reason for waiting names the
  // missing item.
  player_->play();
  EXPECT_EQ(player_->rate(), 1);
  EXPECT_EQ(player_->timeControlStatus(), TCS::WaitingToPlayAtSpecifiedRate);
  EXPECT_EQ(player_->reasonForWaitingToPlay(), AVPlayerWaitingWithNoItemToPlayReason);
  EXPECT_EQ(player_->currentTime(), Time::zero());

  auto item = itemFor("http://cdn.test/film.mp4", StreamScript{});
  player_->replaceCurrentItemWithPlayerItem(item);
  // A quarter of a second covers the default script's load delay, and playback starts without a
  // second play().
  advance(0.25);
  EXPECT_EQ(player_->timeControlStatus(), TCS::Playing);  // the rate was kept
}

TEST_F(PlayerTime, LiveStreamsHaveNoDurationAndNeverRunAheadOfTheBroadcast) {
  StreamScript script;
  script.live = true;
  auto item = itemFor("http://cdn.test/live/1.m3u8", script);
  readyPlayer(item)->play();
  EXPECT_EQ(item->duration(), Time::indefinite());
  // The clock hasn't moved since the item became ready, so this is the date of position 0.
  auto readyAt = clock_->now();
  advance(20);
  EXPECT_NEAR(item->currentTime().seconds(), 20, 1e-6);
  // Without programme dates, the position's date is when it was broadcast.
  ASSERT_TRUE(item->currentDate().has_value());
  EXPECT_NEAR(item->currentDate()->timeIntervalSinceDate(readyAt), 20, 1e-6);

  player_->pause();
  // The broadcast goes on during the pause, so the player falls 10 s behind: position 20, live
  // edge 30.
  advance(10);
  player_->setRate(2);  // catching up, but not beyond the live edge
  // At double speed the position meets the edge after 10 s, both at 40, and then keeps pace with
  // it. It ends at 20 + 10 + 20 = 50, not at the 60 that the rate alone would give.
  advance(20);
  EXPECT_NEAR(item->currentTime().seconds(), 50, 1e-6);
  // Being held at the live edge still counts as playing, not as waiting.
  EXPECT_EQ(player_->timeControlStatus(), TCS::Playing);
}

TEST_F(PlayerTime, CurrentDateFollowsTheProgrammeDateWhenScripted) {
  StreamScript vod;
  // On demand and without a programme date there is no date to give, unlike a live stream, which
  // falls back on the broadcast time.
  auto plain = itemFor("http://cdn.test/film.mp4", vod);
  readyPlayer(plain);
  EXPECT_FALSE(plain->currentDate().has_value());

  StreamScript catchup;
  // The programme date belongs to position 0, so 90 s of play give 1700000000 + 90.
  catchup.programDate = base::Date::fromTimeIntervalSince1970(1700000000);
  auto item = itemFor("http://cdn.test/catchup.m3u8", catchup);
  player_->replaceCurrentItemWithPlayerItem(item);
  EXPECT_FALSE(item->currentDate().has_value());  // not ready yet
  advance(catchup.loadDelay);
  player_->play();
  advance(90);
  ASSERT_TRUE(item->currentDate().has_value());
  EXPECT_NEAR(item->currentDate()->timeIntervalSince1970(), 1700000090, 1e-6);
}

TEST_F(PlayerTime, AStallHoldsTheTimeWhileThePlayerWaits) {
  StreamScript script;
  // A stall is a position and a length: at 10 s, playback is held for 4 s.
  script.stalls = {{10, 4}};
  auto item = itemFor("http://cdn.test/film.mp4", script);
  NotificationRecorder stalled(AVPlayerItemPlaybackStalledNotification);
  std::vector<std::pair<std::string, bool>> told;
  for (const char* key : {"playbackBufferEmpty", "playbackLikelyToKeepUp"}) {
    // The observers are registered under `this`, and the removals below must name the same
    // observer and key.
    item->addObserver(this, key, KeyValueObservingOptionNew, nullptr,
                      [&told](const KeyValueChange& change) { told.emplace_back(change.keyPath, change.newValue.boolValue()); });
  }
  readyPlayer(item)->play();
  EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
  EXPECT_FALSE(item->isPlaybackBufferEmpty());
  // Drops whatever getting ready and starting reported, so that the comparison below sees the
  // stall's changes alone.
  told.clear();
  advance(10);
  EXPECT_NEAR(item->currentTime().seconds(), 10, 1e-6);
  EXPECT_TRUE(item->isPlaybackBufferEmpty()) << "a stall empties the buffer";
  EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());
  // The order matters here: the buffer is told empty before the item is told unlikely to keep up.
  EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{{"playbackBufferEmpty", true},
                                                              {"playbackLikelyToKeepUp", false}}));
  EXPECT_EQ(player_->timeControlStatus(), TCS::WaitingToPlayAtSpecifiedRate);
  EXPECT_EQ(player_->reasonForWaitingToPlay(), AVPlayerWaitingToMinimizeStallsReason);
  EXPECT_EQ(player_->rate(), 1);  // still asked to play
  ASSERT_EQ(stalled.received.size(), 1u);
  EXPECT_EQ(stalled.received[0].object, item.get());

  // One step short of the stall's 4 s, the position hasn't moved; the next 0.25 s ends it.
  advance(3.75);
  EXPECT_NEAR(item->currentTime().seconds(), 10, 1e-6);
  advance(0.25);
  EXPECT_EQ(player_->timeControlStatus(), TCS::Playing);
  EXPECT_FALSE(item->isPlaybackBufferEmpty());
  EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
  // Recovery changes both keys back, two more reports on top of the stall's two.
  EXPECT_EQ(told.size(), 4u);
  item->removeObserver(this, "playbackBufferEmpty");
  item->removeObserver(this, "playbackLikelyToKeepUp");
  // The stall's 4 s are not made up: play goes on from 10 to 15.
  advance(5);
  EXPECT_NEAR(item->currentTime().seconds(), 15, 1e-6);
  EXPECT_EQ(stalled.received.size(), 1u);  // each stall happens once
  EXPECT_EQ(item->accessLog()->events()[0].numberOfStalls, 1);
}

TEST_F(PlayerTime, ALargeClockJumpPlaysThroughEveryBoundaryInOrder) {
  StreamScript script;
  script.duration = 100;
  script.stalls = {{30, 5}};
  auto item = itemFor("http://cdn.test/film.mp4", script);
  NotificationRecorder ended(foundation::AVPlayerItemDidPlayToEndTimeNotification);
  readyPlayer(item)->play();
  // The jump has to be split at the boundaries: 30 s of play, 5 s of stall, 70 s of play. The end
  // comes after 105 s, and the remaining 395 s must not move the position beyond 100.
  clock_->advance(500);  // one jump, far beyond the stall and the end
  dispatch::drainMain();
  EXPECT_NEAR(item->currentTime().seconds(), 100, 1e-6);
  // Reaching the end pauses the player, and the end is announced once.
  EXPECT_EQ(player_->timeControlStatus(), TCS::Paused);
  EXPECT_EQ(ended.received.size(), 1u);
  EXPECT_EQ(item->accessLog()->events()[0].numberOfStalls, 1);
}

}  // namespace
}  // namespace platform::media
