// A queue run by the thread that waits on it, and handed on once it left.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WaiterQueue.h"

namespace platform::dispatch {
namespace {

// Generous: reached only when something is broken.
constexpr double kWaiterFault = 10.0;

// What the queue's blocks saw, filled from whichever thread runs them.
struct WaiterLog {
  // Guards the fields below while blocks run. The tests read them without it, but only after the
  // recorded blocks are known to have finished.
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  // Counts the blocks during which the queue did not report itself as current; the tests expect 0
  // whichever thread ran them.
  int notCurrent = 0;

  // The block keeps the queue alive but holds the log by plain pointer, so the log must outlive
  // each block recorded with it.
  Block record(const WaiterQueuePtr& queue, int n) {
    return [this, queue, n] {
      std::lock_guard lock(mutex);
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
      if (!queue->isCurrent()) ++notCurrent;
    };
  }
};

TEST(WaiterQueue, RunsWhatOtherThreadsPostOnTheWaitingThreadInOrderUntilDone) {
  auto queue = WaiterQueue::make("test.waiter");
  WaiterLog log;
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) queue->async(log.record(queue, i));
    // Posted last, so the condition turns true only after all 100 numbers have been logged.
    queue->async([&done] { done = true; });
  });
  EXPECT_TRUE(queue->runUntil([&] { return done.load(); }, kWaiterFault));
  poster.join();

  std::vector<int> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(i);
  EXPECT_EQ(log.order, expected);
  EXPECT_EQ(log.threads, std::vector<std::thread::id>(100, std::this_thread::get_id()));
  EXPECT_EQ(log.notCurrent, 0);
  // The thread counts as the queue's only while it runs blocks, not after runUntil has returned.
  EXPECT_FALSE(queue->isCurrent());
}

TEST(WaiterQueue, AfterTheTimeRanOutWhatComesRunsElsewhereAsTheQueue) {
  auto queue = WaiterQueue::make("test.waiter");
  // The condition never holds, so the wait gives up after 0.01 seconds and the blocks posted below
  // need another thread.
  EXPECT_FALSE(queue->runUntil([] { return false; }, 0.01));

  WaiterLog log;
  Semaphore ran;
  for (int i = 0; i < 3; ++i) queue->async(log.record(queue, i));
  // Blocks run in order, so this signal means that the three before it are done and the log can be
  // read.
  queue->async([&ran] { ran.signal(); });
  ASSERT_TRUE(ran.wait(kWaiterFault));
  EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(log.notCurrent, 0);
  for (const auto& id : log.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(WaiterQueue, ABlockThatThrowsEndsTheWaitAndTheRestRunInOrderBeforeLaterOnes) {
  auto queue = WaiterQueue::make("test.waiter");
  WaiterLog log;
  // All three blocks are queued before anyone runs them. The first one throws out of runUntil on
  // this thread and leaves 1 and 2 pending.
  queue->async([] { throw std::runtime_error("broken"); });
  queue->async(log.record(queue, 1));
  queue->async(log.record(queue, 2));
  EXPECT_THROW(queue->runUntil([] { return false; }, kWaiterFault), std::runtime_error);

  Semaphore ran;
  // Posted after the failed wait, yet it must come behind 1 and 2, which were there first.
  queue->async(log.record(queue, 3));
  queue->async([&ran] { ran.signal(); });
  ASSERT_TRUE(ran.wait(kWaiterFault));
  EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.notCurrent, 0);
}

TEST(WaiterQueue, SyncRunsOnTheWaiterFromElsewhereAndAtOnceFromItsOwnBlock) {
  auto queue = WaiterQueue::make("test.waiter");
  const auto waiter = std::this_thread::get_id();
  std::thread::id syncRanOn, nestedRanOn;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    queue->sync([&] {
      syncRanOn = std::this_thread::get_id();
      // This call comes from a block the queue is already running. Waiting for a turn would never
      // end, so it has to run in place.
      queue->sync([&] { nestedRanOn = std::this_thread::get_id(); });
    });
    done = true;
    queue->async([] {});  // wakes the waiter to see it
  });
  EXPECT_TRUE(queue->runUntil([&] { return done.load(); }, kWaiterFault));
  caller.join();
  EXPECT_EQ(syncRanOn, waiter);
  EXPECT_EQ(nestedRanOn, waiter);
}

}  // namespace
}  // namespace platform::dispatch
