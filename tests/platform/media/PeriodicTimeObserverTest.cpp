// Periodic time observers: their cadence in the item's time, the calls when
// playback starts, stops or jumps, and their removal.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "platform/dispatch/Dispatch.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

// Plays an item on the manual clock and records the item time handed to each observer call in
// ticks_. SetUp leaves the player ready but paused, so a test decides when playback starts. Calls
// arrive through a queue, so ticks_ has to be checked after drainMain() or advance(), which drains
// after each slice. The last test passes a global queue instead and counts calls made off the main
// thread.
class PeriodicTimeObserver : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    item_ = itemFor("http://cdn.test/film.mp4", StreamScript{});
    readyPlayer(item_);
  }
  TimeObserverTokenPtr observe(double interval = 1) {
    return player_->addPeriodicTimeObserverForInterval(Time::makeWithSeconds(interval), nullptr,
                                                       [this](Time t) { ticks_.push_back(t.seconds()); });
  }
  PlayerItemPtr item_;
  std::vector<double> ticks_;
};

TEST_F(PeriodicTimeObserver, TicksEveryIntervalWhilePlayingAndOnceWhenPlaybackStartsAndStops) {
  observe();
  advance(3);
  EXPECT_TRUE(ticks_.empty());  // paused: nothing

  player_->play();
  dispatch::drainMain();
  ASSERT_EQ(ticks_, (std::vector<double>{0}));  // playback started
  advance(10, 0.5);
  // The start call at 0 plus ticks at 1 to 10 make eleven. Half-second slices land on each whole
  // second, so the times match the index.
  ASSERT_EQ(ticks_.size(), 11u);
  for (std::size_t i = 0; i < ticks_.size(); ++i) EXPECT_NEAR(ticks_[i], static_cast<double>(i), 1e-6);

  advance(0.5);
  player_->pause();
  dispatch::drainMain();
  // The twelfth call comes from the pause and carries the position 10.5, which is not a multiple
  // of the interval.
  ASSERT_EQ(ticks_.size(), 12u);  // playback stopped
  EXPECT_NEAR(ticks_.back(), 10.5, 1e-6);
  advance(5);
  EXPECT_EQ(ticks_.size(), 12u);
}

TEST_F(PeriodicTimeObserver, TheIntervalIsOfTheItemsTime) {
  observe(2);
  player_->setRate(2);
  dispatch::drainMain();
  // Drops the start call so that just the interval ticks remain. Four clock seconds at rate 2
  // cover eight item seconds, giving 8 / 2 = 4 ticks.
  ticks_.clear();
  advance(4, 0.25);  // eight seconds of the item
  EXPECT_EQ(ticks_, (std::vector<double>{2, 4, 6, 8}));
}

TEST_F(PeriodicTimeObserver, RemovalStopsItAndForeignOrStaleTokensAreIgnored) {
  auto token = observe();
  player_->play();
  advance(2);
  auto count = ticks_.size();
  player_->removeTimeObserver(token);
  advance(5);
  EXPECT_EQ(ticks_.size(), count);

  player_->removeTimeObserver(token);    // already removed
  player_->removeTimeObserver(nullptr);  // nothing
  auto other = Player::make();
  auto mine = observe();
  other->removeTimeObserver(mine);  // not that player's
  advance(1);
  // The observer survived the other player's attempt to remove it, and one second at rate 1 adds
  // exactly one tick.
  EXPECT_EQ(ticks_.size(), count + 1);
}

TEST_F(PeriodicTimeObserver, ABlockAlreadyQueuedDoesNotRunAfterRemoval) {
  auto token = observe();
  player_->play();  // queues the start call
  // Removal has to come before the drain: the start call is already waiting in the queue and must
  // find its observer gone when its turn comes.
  player_->removeTimeObserver(token);
  dispatch::drainMain();
  EXPECT_TRUE(ticks_.empty());
}

TEST_F(PeriodicTimeObserver, RunsOnTheGivenQueue) {
  // Atomic because the callback increments it on a worker thread while the main thread polls it.
  std::atomic<int> offMain{0};
  player_->addPeriodicTimeObserverForInterval(Time::makeWithSeconds(1), dispatch::global(), [&](Time) {
    if (!dispatch::isMainThread()) ++offMain;
  });
  player_->play();
  EXPECT_TRUE(runMainUntil([&] { return offMain == 1; }));
}

}  // namespace
}  // namespace platform::media
