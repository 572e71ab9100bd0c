// The weak-target timer on a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::components {
namespace {

using base::Clock;
using base::ManualClock;

// Drives WeakTargetTimer on a manual clock, so time moves only when a test advances it. The
// fixture installs the clock before each test, and step() advances it and then drains the main
// queue, where due firings run unless a timer was given another queue. Tests count the calls in a
// Target they own themselves, since the timer holds it weakly.
struct Target {
  int fired = 0;
  void tick(WeakTargetTimer&) { ++fired; }
};

class WeakTargetTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(clock_); }
  void TearDown() override {
    Clock::setCurrent(nullptr);
    dispatch::drainMain();
  }
  void step(double seconds) {
    clock_->advance(seconds);
    dispatch::drainMain();
  }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(WeakTargetTimerTest, RepeatsOnItsGridAndFiresOnceWhenTheClockJumped) {
  auto target = std::make_shared<Target>();
  auto timer = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(5, target, &Target::tick, {}, true);
  step(4.9);
  EXPECT_EQ(target->fired, 0);
  step(0.1);
  EXPECT_EQ(target->fired, 1);
  step(5);
  EXPECT_EQ(target->fired, 2);
  // The clock goes from 10 to 33 past the due times 15, 20, 25 and 30, yet the count rises by one.
  // The next firing is due at 35, not at 33 + 5 = 38.
  step(23);  // four firings missed: one
  EXPECT_EQ(target->fired, 3);
  step(2);  // back on the grid (start + 35)
  EXPECT_EQ(target->fired, 4);
  EXPECT_TRUE(timer->isValid());
}

TEST_F(WeakTargetTimerTest, OneShotFiresOnceWithItsUserInfoAndIsThenInvalid) {
  auto target = std::make_shared<Target>();
  base::Any seen;
  auto timer = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(
      0.3, target, [&](Target& t, WeakTargetTimer& timer) {
        ++t.fired;
        seen = timer.userInfo();
      },
      base::Any("info"), false);
  step(0.3);
  step(1);
  EXPECT_EQ(target->fired, 1);
  EXPECT_EQ(seen, base::Any("info"));
  EXPECT_FALSE(timer->isValid());
}

TEST_F(WeakTargetTimerTest, NeverKeepsItsTargetAliveAndInvalidatesWhenItHasGone) {
  auto target = std::make_shared<Target>();
  std::weak_ptr<Target> watch = target;
  auto timer = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(1, target, &Target::tick, {}, true);
  target.reset();
  EXPECT_TRUE(watch.expired());
  // Losing the target does not end the timer by itself; that shows only once its next due time has
  // come.
  EXPECT_TRUE(timer->isValid());
  step(1);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(WeakTargetTimerTest, StopsWhenInvalidatedOrDropped) {
  auto target = std::make_shared<Target>();
  auto invalidated = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(1, target, &Target::tick, {}, true);
  auto dropped = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(1, target, &Target::tick, {}, true);
  // Invalidated from another thread.
  std::thread([invalidated] { invalidated->invalidate(); }).join();
  // A timer replaced in its field is gone: it must not fire again.
  dropped = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(10, target, &Target::tick, {}, true);
  // Passes five due times of the 1-second timers but stays short of the replacement's 10, so any
  // count above 0 comes from a stopped timer.
  step(5);
  EXPECT_EQ(target->fired, 0);
  EXPECT_FALSE(invalidated->isValid());
}

TEST_F(WeakTargetTimerTest, FireRunsNowAndEndsOnlyAOneShot) {
  auto target = std::make_shared<Target>();
  auto repeating = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(10, target, &Target::tick, {}, true);
  auto once = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(10, target, &Target::tick, {}, false);
  repeating->fire();
  once->fire();
  EXPECT_EQ(target->fired, 2);
  EXPECT_TRUE(repeating->isValid());
  EXPECT_FALSE(once->isValid());
  step(10);  // the repeating one keeps its schedule, the one-shot is over
  EXPECT_EQ(target->fired, 3);
  // Not started: nothing fires until scheduled.
  auto later = WeakTargetTimer::timerWithTimeInterval<Target>(1, target, &Target::tick, {}, false);
  // Leaves the clock at 15, and the last step at 16, short of the repeating timer's next due time
  // of 20, so only later can raise the count.
  step(5);
  EXPECT_EQ(target->fired, 3);
  later->schedule();
  step(1);
  EXPECT_EQ(target->fired, 4);
}

TEST_F(WeakTargetTimerTest, FiresOnTheQueueItWasGiven) {
  auto target = std::make_shared<Target>();
  auto queue = dispatch::makeSerial("timer test");
  std::atomic<int> onQueue{0};
  auto timer = WeakTargetTimer::scheduledTimerWithTimeInterval<Target>(
      1, target, [&, queue](Target&, WeakTargetTimer&) { onQueue += queue->isCurrent() ? 1 : 100; }, {}, false,
      queue);
  // Skips step() because the block runs off the main queue: a drain could return before it ran, so
  // the test waits for the value, where 1 means the given queue and 100 any other.
  clock_->advance(1);
  EXPECT_TRUE(dispatch::runMainUntil([&] { return onQueue.load() != 0; }));
  EXPECT_EQ(onQueue.load(), 1);
}

}  // namespace
}  // namespace platform::components
