// The clock moved on by an offset: it reads the system time plus the
// offset, keeps ticking, and what waits for a deadline follows its moves.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"

namespace platform::base {
namespace {

// Far more than a busy machine takes between two readings; far less than
// the offsets the cases move by.
constexpr double kSlack = 5.0;
constexpr double kWait = 10.0;

double secondsNow(const Clock& clock) { return clock.now().timeIntervalSince1970(); }

class OffsetClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Clock::setCurrent(nullptr);
    dispatch::drainMain();
  }
};

TEST_F(OffsetClockTest, ReadsTheSystemTimeMovedOnByItsOffsetAndKeepsTicking) {
  const SystemClock system;
  struct Case {
    double offset;
  };
  for (const Case c : {Case{0}, Case{45 * 60}, Case{-3600}}) {
    SCOPED_TRACE(c.offset);
    const OffsetClock clock(c.offset);
    EXPECT_EQ(clock.offset(), c.offset);
    EXPECT_NEAR(secondsNow(clock) - secondsNow(system), c.offset, kSlack);
    EXPECT_FALSE(clock.isManual());
    const double first = secondsNow(clock);
    EXPECT_TRUE(dispatch::runMainUntil([&] { return secondsNow(clock) > first; }, kWait)) << "the time stands still";
  }
}

TEST_F(OffsetClockTest, AdvanceMovesTheTimeEitherWayAndTellsItsListeners) {
  OffsetClock clock(60);
  std::atomic<int> told{0};
  const int token = clock.addListener([&] { ++told; });
  const double before = secondsNow(clock);
  clock.advance(30 * 60);
  EXPECT_EQ(clock.offset(), 60 + 30 * 60);
  EXPECT_NEAR(secondsNow(clock) - before, 30 * 60, kSlack);
  clock.advance(-20 * 60);
  EXPECT_EQ(clock.offset(), 60 + 10 * 60);
  EXPECT_NEAR(secondsNow(clock) - before, 10 * 60, kSlack);
  EXPECT_EQ(told, 2);
  clock.removeListener(token);
  clock.advance(1);
  EXPECT_EQ(told, 2);
}

// The app's delayed work and timers run by the current clock: put in place
// of the system clock and moved on half an hour, what was due in that half
// hour runs at once, and a repeating timer goes on ticking from there.
TEST_F(OffsetClockTest, DelayedWorkAndTimersFollowTheClockItReplacedAndItsMoves) {
  auto halfHourLater = std::make_shared<bool>(false);
  auto dayLater = std::make_shared<bool>(false);
  dispatch::after(30 * 60 - 10, dispatch::main(), [halfHourLater] { *halfHourLater = true; });
  dispatch::after(24 * 3600, dispatch::main(), [dayLater] { *dayLater = true; });
  auto ticks = std::make_shared<int>(0);
  auto timer = dispatch::Timer::scheduled(0.05, true, [ticks](dispatch::Timer&) { ++*ticks; });

  auto clock = std::make_shared<OffsetClock>();
  Clock::setCurrent(clock);
  clock->advance(30 * 60);
  EXPECT_TRUE(dispatch::runMainUntil([&] { return *halfHourLater; }, kWait));
  const int ticksAfterMove = *ticks;
  EXPECT_TRUE(dispatch::runMainUntil([&] { return *ticks >= ticksAfterMove + 3; }, kWait)) << "the timer stopped";
  EXPECT_FALSE(*dayLater);
  timer->invalidate();
}

}  // namespace
}  // namespace platform::base
