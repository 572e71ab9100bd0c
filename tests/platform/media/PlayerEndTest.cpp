// The end of an item: one notification for that item, and the player pauses.
#include <gtest/gtest.h>

#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;
using testing::NotificationRecorder;

// Runs items to either end of their timeline and checks the end notification, the player's rate
// and the resting position. SetUp scripts a 120 second item and makes it ready, so the clock
// seconds after play() equal the item time at rate 1. ended_ is built before SetUp runs and
// records by notification name, so it also covers items that a test swaps in later.
class PlayerEnd : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StreamScript script;
    script.duration = 120;
    item_ = itemFor("http://cdn.test/short.mp4", script);
    readyPlayer(item_);
  }
  PlayerItemPtr item_;
  NotificationRecorder ended_{foundation::AVPlayerItemDidPlayToEndTimeNotification};
};

TEST_F(PlayerEnd, PostsOnceAtTheEndWithTheItemAndPauses) {
  std::vector<double> rates;
  player_->addObserver(this, "rate", KeyValueObservingOptionNew, nullptr,
                       [&](const KeyValueChange& c) { rates.push_back(c.newValue.doubleValue()); });
  player_->play();
  // Stops one 0.25 second slice before the end at 120, so the next slice is the one that must
  // post.
  advance(119.75);
  EXPECT_TRUE(ended_.received.empty());
  advance(0.25);
  ASSERT_EQ(ended_.received.size(), 1u);
  EXPECT_EQ(ended_.received[0].object, item_.get());
  EXPECT_EQ(player_->rate(), 0);
  EXPECT_EQ(player_->timeControlStatus(), Player::TimeControlStatus::Paused);
  // The automatic pause reaches rate observers as an ordinary change: 1 from play(), 0 from the
  // end.
  EXPECT_EQ(rates, (std::vector<double>{1, 0}));
  EXPECT_NEAR(item_->currentTime().seconds(), 120, 1e-6);

  advance(600, 5);
  EXPECT_EQ(ended_.received.size(), 1u);
  EXPECT_NEAR(item_->currentTime().seconds(), 120, 1e-6);
  // The callback refers to the local rates vector, so the registration must not outlive this test.
  player_->removeObserver(this, "rate");
}

TEST_F(PlayerEnd, PlayingAgainAfterASeekBackEndsAgain) {
  player_->play();
  advance(120);
  player_->seekToTime(Time::makeWithSeconds(100), Time::zero(), Time::zero());
  // Reaching the end set the rate to 0 and the seek does not restart playback, so play() is needed
  // again. From 100, twenty seconds reach 120 a second time.
  player_->play();
  advance(20);
  EXPECT_EQ(ended_.received.size(), 2u);
}

TEST_F(PlayerEnd, ReachingTheStartWhileRewindingPausesWithoutNotification) {
  player_->seekToTime(Time::makeWithSeconds(10), Time::zero(), Time::zero());
  player_->setRate(-2);
  // Ten seconds at rate -2 take five clock seconds. The sixth shows that the time is held at
  // exactly 0 and does not go negative.
  advance(6);
  EXPECT_EQ(item_->currentTime().seconds(), 0);
  EXPECT_EQ(player_->rate(), 0);
  EXPECT_TRUE(ended_.received.empty());
}

TEST_F(PlayerEnd, ALiveStreamNeverEnds) {
  StreamScript live;
  live.live = true;
  auto item = itemFor("http://cdn.test/live.m3u8", live);
  player_->replaceCurrentItemWithPlayerItem(item);
  // The live item has not loaded yet; the request to play is kept and takes effect during the
  // advance below.
  player_->play();
  advance(4000, 10);
  EXPECT_TRUE(ended_.received.empty());
  EXPECT_EQ(player_->timeControlStatus(), Player::TimeControlStatus::Playing);
}

}  // namespace
}  // namespace platform::media
