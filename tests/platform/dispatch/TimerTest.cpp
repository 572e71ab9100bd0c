// Delayed work and timers, driven by a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"

namespace platform::dispatch {
namespace {

using base::Clock;
using base::ManualClock;

// Seconds that a wait on real threads or real time may last before the test fails. A passing run
// leaves as soon as its condition holds, so the size costs nothing.
constexpr double kTimerFault = 10.0;

class ManualClockTest : public ::testing::Test {
 protected:
  // Each test gets a fixture object of its own and so a fresh clock; from here on time moves only
  // when the test calls advance.
  void SetUp() override { Clock::setCurrent(clock_); }
  void TearDown() override {
    // Timers go before the drain: their callbacks refer to locals of the test body, which are gone
    // by now, so none may fire in drainMain below.
    for (auto& t : timers_) t->invalidate();
    Clock::setCurrent(nullptr);
    drainMain();
  }
  // Hands the same pointer back, so a test can wrap the call that makes the timer and still have
  // TearDown end it.
  TimerPtr keep(TimerPtr timer) {
    timers_.push_back(timer);
    return timer;
  }
  // Reads a second, newly made clock. This relies on each default ManualClock starting at the same
  // moment, so the result stays the start time however far clock_ has advanced.
  base::Date start() const { return ManualClock().now(); }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::vector<TimerPtr> timers_;
};

// ---- after

using DispatchAfter = ManualClockTest;

TEST_F(DispatchAfter, RunsOnlyOnceTheClockPassedTheDelayInDeadlineOrder) {
  // The blocks share ownership of the log, so one still pending when the test body ends has
  // something valid to write to.
  auto log = std::make_shared<std::vector<int>>();
  after(3, main(), [log] { log->push_back(3); });
  after(1, main(), [log] { log->push_back(1); });
  after(2, main(), [log] { log->push_back(2); });
  after(0, main(), [log] { log->push_back(0); });  // at once
  drainMain();
  EXPECT_EQ(*log, (std::vector<int>{0}));
  clock_->advance(0.5);
  drainMain();
  EXPECT_EQ(*log, (std::vector<int>{0}));
  // Fractions that add up to the deadline reach it.
  clock_->advance(0.7);
  clock_->advance(0.8);
  drainMain();
  // 0.5 + 0.7 + 0.8 brings the clock to 2, which makes 1 and 2 due in the same drain; 3 needs the
  // further second.
  EXPECT_EQ(*log, (std::vector<int>{0, 1, 2}));
  clock_->advance(1);
  drainMain();
  EXPECT_EQ(*log, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(DispatchAfter, RunsOnTheGivenQueue) {
  Semaphore ran;
  // Starts as true, so the last check passes only if the block really ran and wrote false.
  std::atomic<bool> onMain{true};
  after(5, global(), [&] {
    onMain = isMainThread();
    ran.signal();
  });
  clock_->advance(5);
  ASSERT_TRUE(ran.wait(kTimerFault));
  EXPECT_FALSE(onMain);
}

TEST_F(DispatchAfter, FollowsTheClockThatReplacedTheCurrentOne) {
  auto ran = std::make_shared<bool>(false);
  after(1, main(), [ran] { *ran = true; });
  // Starts at the old clock's time, so the deadline is one second away on either clock and only
  // the choice of clock decides.
  auto next = std::make_shared<ManualClock>(clock_->now());
  Clock::setCurrent(next);
  clock_->advance(5);  // no longer the clock that counts
  drainMain();
  EXPECT_FALSE(*ran);
  next->advance(1);
  drainMain();
  EXPECT_TRUE(*ran);
}

TEST(DispatchAfterSystemClock, RunsWhenRealTimePassed) {
  bool ran = false;
  after(0.01, main(), [&] { ran = true; });
  EXPECT_TRUE(runMainUntil([&] { return ran; }, kTimerFault));
}

// ---- timers

using DispatchTimer = ManualClockTest;

TEST_F(DispatchTimer, RepeatingTimerFiresOncePerIntervalWithoutCatchingUp) {
  int fired = 0;
  auto timer = keep(Timer::scheduled(10, true, [&](Timer&) { ++fired; }));
  EXPECT_EQ(timer->timeInterval(), 10);
  EXPECT_EQ(timer->fireDate(), start().dateByAddingTimeInterval(10));

  clock_->advance(5);
  drainMain();
  EXPECT_EQ(fired, 0);
  clock_->advance(5);
  drainMain();
  EXPECT_EQ(fired, 1);
  clock_->advance(10);
  drainMain();
  EXPECT_EQ(fired, 2);
  // A long jump fires once; the next date stays on the timer's grid.
  clock_->advance(105);
  drainMain();
  EXPECT_EQ(fired, 3);
  // The clock went from 20 to 125 while the timer was due at 30. The dates 30 to 120 give one
  // call, and the next multiple of 10 after 125 is 130.
  EXPECT_EQ(timer->fireDate(), start().dateByAddingTimeInterval(130));
  EXPECT_TRUE(timer->isValid());
}

TEST_F(DispatchTimer, InvalidateFromAnotherThreadStopsIt) {
  int fired = 0;
  auto timer = keep(Timer::scheduled(1, true, [&](Timer&) { ++fired; }));
  clock_->advance(1);
  drainMain();
  ASSERT_EQ(fired, 1);
  Group group;
  group.async(global(), [timer] { timer->invalidate(); });
  // Waits until the worker's invalidate has returned, so the checks below cannot run ahead of it.
  ASSERT_TRUE(group.wait(kTimerFault));
  EXPECT_FALSE(timer->isValid());
  clock_->advance(1);
  clock_->advance(1);
  drainMain();
  EXPECT_EQ(fired, 1);
}

TEST_F(DispatchTimer, CallbackMayInvalidateItsOwnTimer) {
  int fired = 0;
  auto timer = keep(Timer::scheduled(1, true, [&](Timer& t) {
    if (++fired == 2) t.invalidate();
  }));
  for (int i = 0; i < 4; ++i) {
    clock_->advance(1);
    drainMain();
  }
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(DispatchTimer, OneShotTimerIsInvalidAfterFiring) {
  int fired = 0;
  auto timer = keep(Timer::scheduled(2, false, [&](Timer&) { ++fired; }));
  EXPECT_EQ(timer->timeInterval(), 0);
  clock_->advance(2);
  drainMain();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isValid());
  clock_->advance(2);
  drainMain();
  EXPECT_EQ(fired, 1);
}

TEST_F(DispatchTimer, FireRunsNowAndEndsOnlyAOneShotTimer) {
  int fired = 0;
  auto repeating = keep(Timer::scheduled(100, true, [&](Timer&) { ++fired; }));
  auto oneShot = keep(Timer::scheduled(100, false, [&](Timer&) { ++fired; }));
  // The callbacks run inside fire itself: both are counted below without a drain or an advance.
  repeating->fire();
  oneShot->fire();
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(repeating->isValid());
  EXPECT_FALSE(oneShot->isValid());
  // Firing by hand leaves the schedule alone; the first regular date is still 100 seconds after
  // the start.
  EXPECT_EQ(repeating->fireDate(), start().dateByAddingTimeInterval(100));
}

TEST_F(DispatchTimer, FiresOnTheMainThreadWhenScheduledFromAWorker) {
  std::atomic<int> fired{0};
  std::atomic<bool> onMain{false};
  auto made = std::make_shared<TimerPtr>();
  Group group;
  group.async(global(), [&, made] {
    *made = Timer::scheduled(1, false, [&](Timer&) {
      onMain = isMainThread();
      ++fired;
    });
  });
  ASSERT_TRUE(group.wait(kTimerFault));
  // Read only after the group wait, which puts the worker's write first; timers_ itself is touched
  // by the test thread alone.
  keep(*made);
  clock_->advance(1);
  ASSERT_TRUE(runMainUntil([&] { return fired == 1; }, kTimerFault));
  EXPECT_TRUE(onMain);
}

TEST_F(DispatchTimer, InvalidateReleasesWhatTheCallbackHolds) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> weak = held;
  auto timer = keep(Timer::scheduled(1, true, [held](Timer&) { ++*held; }));
  // Leaves the callback's copy as the only owner, so the weak pointer now tells whether the
  // callback still exists.
  held.reset();
  EXPECT_FALSE(weak.expired());  // a scheduled timer keeps its callback
  timer->invalidate();
  // The timer object is still held here and in timers_, so the release comes from invalidate and
  // not from the timer's destruction.
  EXPECT_TRUE(weak.expired());
}

TEST(DispatchTimerSystemClock, FiresWhenRealTimePassed) {
  bool fired = false;
  auto timer = Timer::scheduled(0.01, false, [&](Timer&) { fired = true; });
  EXPECT_TRUE(runMainUntil([&] { return fired; }, kTimerFault));
  EXPECT_FALSE(timer->isValid());
}

}  // namespace
}  // namespace platform::dispatch
