// Seeking: exact and tolerant landings, clamping, while paused, before the
// item is ready, completions, and the record tests read.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

class PlayerSeek : public MediaTest {
 protected:
  // The base set-up runs first, and then a ready item goes on the player. The tests lean on its
  // two numbers: 300 s is where a far target is clamped, and a key frame every 2 s decides where a
  // tolerant seek lands.
  void SetUp() override {
    MediaTest::SetUp();
    StreamScript script;
    script.duration = 300;
    script.keyFrameInterval = 2;
    item_ = itemFor("http://cdn.test/film.mp4", script);
    readyPlayer(item_);
  }
  PlayerItemPtr item_;
};

// `before` and `after` are how far a landing may stray to either side of `target`; `landed` is the
// expected position in seconds.
struct LandingCase {
  const char* name;
  double target;
  Time before;
  Time after;
  double landed;
};

TEST_F(PlayerSeek, LandsWhereTheTolerancesAllow) {
  // A seek goes to the target itself unless the tolerances reach a key frame. For 12.5 the
  // neighbours are 12 and 14: infinite tolerances pick 12, while zero before and 2 s after leave
  // just 14. For 13 with half a second either way, neither 12 nor 14 is in reach, so it lands on
  // 13 exactly.
  const LandingCase cases[] = {
      {"exact", 12.5, Time::zero(), Time::zero(), 12.5},
      {"default tolerance: the key frame before", 12.5, Time::positiveInfinity(), Time::positiveInfinity(), 12},
      {"on a key frame", 14, Time::positiveInfinity(), Time::positiveInfinity(), 14},
      {"only after allowed", 12.5, Time::zero(), Time::makeWithSeconds(2), 14},
      {"too tight both ways", 13, Time::makeWithSeconds(0.5), Time::makeWithSeconds(0.5), 13},
      {"beyond the end", 900, Time::zero(), Time::zero(), 300},
      {"before the start", -5, Time::zero(), Time::zero(), 0},
  };
  // The cases share one player, so each starts from where the last one landed and adds one entry
  // to the record.
  for (const auto& c : cases) {
    player_->seekToTime(Time::makeWithSeconds(c.target), c.before, c.after);
    EXPECT_NEAR(item_->currentTime().seconds(), c.landed, 1e-6) << c.name;
    EXPECT_NEAR(player_->recordedSeeks().back().landedSeconds, c.landed, 1e-6) << c.name;
  }
  // Without tolerances given, 7.3 lands on the key frame before it, 6, as with infinite ones.
  player_->seekToTime(Time::makeWithSeconds(7.3));  // the default form
  EXPECT_NEAR(item_->currentTime().seconds(), 6, 1e-6);
  ASSERT_EQ(player_->recordedSeeks().size(), std::size(cases) + 1);
  // The front entry is the "exact" case with zero tolerances, the back one the default seek just
  // made.
  EXPECT_TRUE(player_->recordedSeeks().front().isExact());
  EXPECT_FALSE(player_->recordedSeeks().back().isExact());
  // The record keeps the time asked for, 7.3, apart from the 6 where it landed.
  EXPECT_DOUBLE_EQ(player_->recordedSeeks().back().time.seconds(), 7.3);
}

TEST_F(PlayerSeek, WhilePausedTheTimeMovesButPlaybackDoesNot) {
  bool finished = false;
  player_->seekToTime(Time::makeWithSeconds(100), Time::zero(), Time::zero(), [&](bool f) { finished = f; });
  EXPECT_FALSE(finished);  // completions come from the main queue
  dispatch::drainMain();
  EXPECT_TRUE(finished);
  // The rate is 0, so ten seconds of clock add nothing to the position.
  advance(10);
  EXPECT_NEAR(item_->currentTime().seconds(), 100, 1e-6);
  EXPECT_EQ(player_->rate(), 0);
  // Playing goes on from the sought position: 100 + 5 = 105.
  player_->play();
  advance(5);
  EXPECT_NEAR(item_->currentTime().seconds(), 105, 1e-6);
}

TEST_F(PlayerSeek, ALaterSeekCutsTheEarlierOneShort) {
  std::vector<std::pair<int, bool>> done;
  player_->seekToTime(Time::makeWithSeconds(10), Time::zero(), Time::zero(),
                      [&](bool f) { done.emplace_back(1, f); });
  player_->seekToTime(Time::makeWithSeconds(20), Time::zero(), Time::zero(),
                      [&](bool f) { done.emplace_back(2, f); });
  dispatch::drainMain();
  // Both completions wait for the same drain and come in the order of the seeks; the overtaken one
  // hears false.
  EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
  EXPECT_NEAR(item_->currentTime().seconds(), 20, 1e-6);
}

TEST_F(PlayerSeek, NothingToSeekFinishesFalse) {
  std::vector<bool> done;
  // Two ways to have nowhere to go: an invalid time while an item is there, then a valid time with
  // no item. Both completions still run.
  player_->seekToTime(Time::invalid(), [&](bool f) { done.push_back(f); });
  player_->replaceCurrentItemWithPlayerItem(nullptr);
  player_->seekToTime(Time::makeWithSeconds(3), [&](bool f) { done.push_back(f); });
  dispatch::drainMain();
  EXPECT_EQ(done, (std::vector<bool>{false, false}));
  // A seek that landed nowhere is recorded with NaN, so it can't be mistaken for a landing at 0.
  EXPECT_TRUE(std::isnan(player_->recordedSeeks().back().landedSeconds));
}

TEST_F(PlayerSeek, BeforeTheItemIsReadyItStartsThere) {
  StreamScript script;
  script.duration = 50;
  auto item = itemFor("http://cdn.test/other.mp4", script);
  player_->replaceCurrentItemWithPlayerItem(item);
  bool finished = false;
  // The item is still loading, so the seek is held: the position stays at zero and the completion
  // waits until the item is ready.
  player_->seekToTime(Time::makeWithSeconds(80), Time::zero(), Time::zero(), [&](bool f) { finished = f; });
  EXPECT_EQ(item->currentTime(), Time::zero());
  advance(script.loadDelay);
  EXPECT_TRUE(finished);
  EXPECT_NEAR(item->currentTime().seconds(), 50, 1e-6);  // clamped once the duration was known
}

TEST_F(PlayerSeek, PeriodicObserversHearTheJump) {
  std::vector<double> ticks;
  player_->addPeriodicTimeObserverForInterval(Time::makeWithSeconds(1), nullptr,
                                              [&](Time t) { ticks.push_back(t.seconds()); });
  // The player is paused, so the one tick comes from the jump itself and not from time passing.
  player_->seekToTime(Time::makeWithSeconds(42), Time::zero(), Time::zero());
  dispatch::drainMain();
  EXPECT_EQ(ticks, (std::vector<double>{42}));
}

TEST_F(PlayerSeek, ALiveStreamSeeksWithinWhatWasBroadcast) {
  StreamScript live;
  live.live = true;
  auto item = itemFor("http://cdn.test/live.m3u8", live);
  player_->replaceCurrentItemWithPlayerItem(item);
  advance(live.loadDelay);
  player_->play();
  advance(60);
  // The broadcast has run 60 s since the item was ready, which makes 60 the furthest position to
  // seek to.
  player_->seekToTime(Time::makeWithSeconds(500), Time::zero(), Time::zero());
  EXPECT_NEAR(item->currentTime().seconds(), 60, 1e-6);
  // Seeking back leaves the player playing, so five seconds later it is at 15 + 5 = 20.
  player_->seekToTime(Time::makeWithSeconds(15), Time::zero(), Time::zero());
  advance(5);
  EXPECT_NEAR(item->currentTime().seconds(), 20, 1e-6);
}

}  // namespace
}  // namespace platform::media
