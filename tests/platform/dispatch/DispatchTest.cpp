// Main queue and run loop, serial/concurrent/global queues, semaphores and
// groups.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::dispatch {
namespace {

// Generous: reached only when something is broken.
constexpr double kFault = 10.0;

// ---- main queue and run loop

TEST(DispatchMainQueue, RunsBlocksInPostingOrderOnTheMainThread) {
  auto log = std::make_shared<std::vector<int>>();  // touched on the main thread only
  auto offMain = std::make_shared<std::atomic<int>>(0);
  auto record = [log, offMain](int n) {
    return [log, offMain, n] {
      if (!isMainThread() || !main()->isCurrent()) ++*offMain;
      log->push_back(n);
    };
  };
  for (int i = 0; i < 5; ++i) main()->async(record(i));
  // Posted from a worker, after the five above.
  global()->async([record] {
    for (int i = 5; i < 10; ++i) main()->async(record(i));
  });
  ASSERT_TRUE(runMainUntil([&] { return log->size() == 10; }, kFault));
  EXPECT_EQ(*log, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(*offMain, 0);
}

TEST(DispatchMainQueue, DrainRunsReadyBlocksAndTheBlocksTheyPost) {
  std::vector<std::string> log;
  main()->async([&] {
    log.push_back("a");
    main()->async([&] { log.push_back("c"); });
  });
  main()->async([&] { log.push_back("b"); });
  EXPECT_EQ(drainMain(), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(drainMain(), 0);
}

TEST(DispatchMainQueue, SyncOnTheMainThreadRunsInlineEvenFromAMainBlock) {
  std::vector<int> log;
  main()->sync([&] { log.push_back(1); });
  main()->async([&] {
    main()->sync([&] { log.push_back(2); });
    log.push_back(3);
  });
  drainMain();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchMainQueue, SyncFromAWorkerWaitsForTheMainRunLoop) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  global()->async([&] {
    main()->sync([&] { ranOnMain = isMainThread(); });
    returned = true;
  });
  ASSERT_TRUE(runMainUntil([&] { return returned.load(); }, kFault));
  EXPECT_TRUE(ranOnMain);
}

TEST(DispatchMainQueue, RunMainUntilAnswersFalseWhenThePredicateNeverHolds) {
  EXPECT_FALSE(runMainUntil([] { return false; }, 0.05));
  EXPECT_TRUE(runMainUntil([] { return true; }, 0));
}

TEST(DispatchMainQueue, RunMainUntilSeesWorkDoneOffTheMainQueue) {
  std::atomic<bool> done{false};
  global()->async([&] { done = true; });
  EXPECT_TRUE(runMainUntil([&] { return done.load(); }, kFault));
}

TEST(DispatchMainQueue, RunMainReturnsWhenStoppedFromAnotherThread) {
  int ran = 0;
  main()->async([&] {
    ++ran;
    global()->async([] { stopMain(); });
  });
  runMain();
  EXPECT_EQ(ran, 1);
}

// ---- serial, concurrent and global queues

TEST(DispatchQueues, SerialQueueRunsOneBlockAtATimeInPostingOrder) {
  auto queue = makeSerial("test.serial");
  constexpr int kPosters = 4, kEach = 200;
  std::mutex mutex;
  std::vector<std::vector<int>> seen(kPosters);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> notCurrent{0};
  Group group;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        group.enter();
        queue->async([&, p, i] {
          if (inside.fetch_add(1) != 0) ++overlaps;
          if (!queue->isCurrent()) ++notCurrent;
          {
            std::lock_guard lock(mutex);
            seen[p].push_back(i);
          }
          inside.fetch_sub(1);
          group.leave();
        });
      }
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(group.wait(kFault));
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(notCurrent, 0);
  EXPECT_FALSE(queue->isCurrent());
  for (auto& list : seen) {
    ASSERT_EQ(list.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(list[i], i);
  }
}

TEST(DispatchQueues, SyncOnASerialQueueWaitsAndRunsInlineFromItsOwnBlock) {
  auto queue = makeSerial("test.sync");
  std::vector<int> log;  // touched only by the queue's blocks, read after sync
  queue->async([&] { log.push_back(1); });
  queue->sync([&] {
    log.push_back(2);
    queue->sync([&] { log.push_back(3); });  // would deadlock if posted
  });
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueues, ConcurrentQueueRunsAtMostItsWidthAtOnce) {
  auto queue = makeConcurrent("test.width", 2);
  EXPECT_FALSE(queue->isSerial());
  constexpr int kBlocks = 6;
  Semaphore started, release;
  std::atomic<int> active{0}, most{0};
  Group group;
  for (int i = 0; i < kBlocks; ++i) {
    group.async(queue, [&] {
      int now = ++active;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      started.signal();
      release.wait(kFault);
      --active;
    });
  }
  // Each block holds its place until released: two start, and each release
  // lets exactly one more start; a third running at once would show in `most`.
  ASSERT_TRUE(started.wait(kFault));
  ASSERT_TRUE(started.wait(kFault));
  for (int i = 2; i < kBlocks; ++i) {
    release.signal();
    ASSERT_TRUE(started.wait(kFault));
  }
  release.signal();
  release.signal();
  ASSERT_TRUE(group.wait(kFault));
  EXPECT_EQ(most, 2);
}

TEST(DispatchQueues, GlobalPoolGrowsSoBlockedBlocksDoNotStarveTheirSignaller) {
  // Every block but the last waits for the last one: a pool that does not
  // add threads while all are blocked never runs it.
  constexpr int kWaiters = 24;
  Semaphore gate;
  std::atomic<int> passed{0};
  Group group;
  for (int i = 0; i < kWaiters; ++i) {
    group.async(global(QoS::Utility), [&] {
      if (gate.wait(kFault)) ++passed;
    });
  }
  group.async(global(QoS::Utility), [&] {
    for (int i = 0; i < kWaiters; ++i) gate.signal();
  });
  ASSERT_TRUE(group.wait(2 * kFault));
  EXPECT_EQ(passed, kWaiters);
}

TEST(DispatchQueues, ASerialQueueRunsWhileEveryPoolThreadWaitsForIt) {
  // More blocks than the pool has threads wait for what a serial queue
  // posts after them (as a network load's answer comes through its
  // session's queue). Were the serial queue's turn behind them, with every
  // thread taken, nothing would signal them.
  constexpr int kWaiters = detail::WorkerPool::kMaxThreads + 8;
  Semaphore gate;
  std::atomic<int> passed{0};
  Group group;
  for (int i = 0; i < kWaiters; ++i) {
    group.async(global(), [&] {
      if (gate.wait(3 * kFault)) ++passed;
    });
  }
  auto answers = makeSerial("test.answers");
  group.async(answers, [&] {
    for (int i = 0; i < kWaiters; ++i) gate.signal();
  });
  ASSERT_TRUE(group.wait(6 * kFault));
  EXPECT_EQ(passed, kWaiters);
}

TEST(DispatchQueues, IsCurrentOnlyWhileRunningABlockOfThatQueue) {
  auto serial = makeSerial("test.current");
  std::atomic<bool> serialCurrent{false}, mainCurrent{true}, globalCurrent{true}, globalInGlobal{false};
  serial->sync([&] {
    serialCurrent = serial->isCurrent();
    mainCurrent = main()->isCurrent();
    globalCurrent = global()->isCurrent();
  });
  Group group;
  group.async(global(QoS::Background), [&] { globalInGlobal = global(QoS::Background)->isCurrent(); });
  ASSERT_TRUE(group.wait(kFault));
  EXPECT_TRUE(serialCurrent);
  EXPECT_FALSE(mainCurrent);
  EXPECT_FALSE(globalCurrent);
  EXPECT_TRUE(globalInGlobal);
  EXPECT_TRUE(main()->isCurrent());
  EXPECT_TRUE(isMainThread());
  EXPECT_FALSE(serial->isCurrent());
  EXPECT_FALSE(global(QoS::Background)->isCurrent());
}

// ---- semaphores

TEST(DispatchSemaphore, WaitAnswersByCountAndTimesOut) {
  Semaphore two(2);
  EXPECT_TRUE(two.wait(0));
  EXPECT_TRUE(two.wait(0.05));
  EXPECT_FALSE(two.wait(0.05));  // count used up, nobody signals

  Semaphore none;
  global()->async([&] { none.signal(); });
  EXPECT_TRUE(none.wait(kFault));
  EXPECT_FALSE(none.wait(0));
}

// A waiter may destroy its semaphore the moment its wait returns, while the
// signalling thread is still telling it.
TEST(DispatchSemaphore, AWaiterMayDestroyItAsSoonAsItIsSignalled) {
  for (int i = 0; i < 200; ++i) {
    auto semaphore = std::make_unique<Semaphore>();
    Semaphore* raw = semaphore.get();
    global()->async([raw] { raw->signal(); });
    ASSERT_TRUE(semaphore->wait(kFault));
    semaphore.reset();
  }
}

// A thread that ran out of work, and a waiter, look for the next piece
// briefly before they sleep. Work handed over before, during and just after
// that window must all be taken: none may wait for a wake-up nobody sends.
TEST(DispatchSemaphore, HandOffsAroundTheIdleWindowAreNeverLost) {
  auto serial = makeSerial("test.handoffs");
  for (int i = 0; i < 1500; ++i) {
    // 0 to 150 us of work between hand-offs, so they fall on every side of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds((i * 37) % 151);
    while (std::chrono::steady_clock::now() < until) {
    }
    Semaphore answered;
    serial->async([&answered] { answered.signal(); });
    ASSERT_TRUE(answered.wait(kFault)) << "hand-off " << i;
  }
}

// ---- groups

TEST(DispatchGroup, NotifyRunsOnceEveryEnteredWorkLeft) {
  Group group;
  bool notified = false;
  group.enter();
  group.enter();
  group.notify(main(), [&] { notified = true; });
  group.leave();
  drainMain();
  EXPECT_FALSE(notified);
  global()->async([&] { group.leave(); });
  EXPECT_TRUE(runMainUntil([&] { return notified; }, kFault));
}

TEST(DispatchGroup, NotifyOnAnEmptyGroupRunsSoon) {
  Group group;
  bool notified = false;
  group.notify(main(), [&] { notified = true; });
  EXPECT_TRUE(runMainUntil([&] { return notified; }, kFault));
}

TEST(DispatchGroup, WaitTimesOutWhileWorkIsInAndSucceedsOnceItLeft) {
  Group group;
  group.enter();
  EXPECT_FALSE(group.wait(0.05));
  global()->async([&] { group.leave(); });
  EXPECT_TRUE(group.wait(kFault));
  EXPECT_TRUE(group.wait(0));
}

TEST(DispatchGroup, AsyncBlocksCountUntilTheyRan) {
  std::atomic<int> ran{0};
  {
    auto group = std::make_shared<Group>();
    for (int i = 0; i < 16; ++i) group->async(global(), [&] { ++ran; });
    group->notify(main(), [&] { ran += 100; });
    ASSERT_TRUE(group->wait(kFault));
  }
  // The notify block got through even though the group object is gone.
  EXPECT_TRUE(runMainUntil([&] { return ran == 116; }, kFault));
}

// ---- main-thread objects held by workers

// Records the thread it ended on.
struct EndsSomewhere {
  explicit EndsSomewhere(std::atomic<int>* ended) : ended(ended) {}
  ~EndsSomewhere() { *ended = isMainThread() ? 1 : 2; }
  std::atomic<int>* ended;
};

TEST(DispatchMainHeld, TheObjectEndsOnTheMainThreadWhicheverCopyGoesLast) {
  std::atomic<int> ended{0};
  {
    MainHeld<EndsSomewhere> held(std::make_shared<EndsSomewhere>(&ended));
    std::thread worker([copy = held]() mutable {
      MainHeld<EndsSomewhere> moved = std::move(copy);
      MainHeld<EndsSomewhere> assigned;
      assigned = moved;
    });
    held = MainHeld<EndsSomewhere>();  // the main thread's copy goes first
    worker.join();
    EXPECT_EQ(ended, 0) << "ended on the worker that let go last";
  }
  EXPECT_TRUE(runMainUntil([&] { return ended != 0; }, kFault));
  EXPECT_EQ(ended, 1);

  // Let go last on the main thread: at once.
  ended = 0;
  { MainHeld<EndsSomewhere> held(std::make_shared<EndsSomewhere>(&ended)); }
  EXPECT_EQ(ended, 1);
}

// ---- the orderly exit

// Closing the workers cannot be undone, so each case runs in a child process
// and tells what it saw on its standard error.
using DispatchFinishWorkersDeathTest = ::testing::Test;

TEST_F(DispatchFinishWorkersDeathTest, WaitsForEveryBlockAndWhatTheyQueueThenStartsNoMore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto serial = makeSerial("test.finish");
        Semaphore release;
        std::atomic<int> ran{0};
        // Still blocked when the exit begins; let go by a real-time deadline,
        // it queues one more block as its last step.
        serial->async([&] {
          release.wait(kFault);
          ++ran;
          global()->async([&] { ++ran; });
        });
        serial->async([&] { ++ran; });
        after(0.2, global(), [&] { release.signal(); });
        const bool idle = finishWorkers(kFault);
        const int ranBefore = ran;

        std::atomic<bool> late{false};
        global()->async([&] { late = true; });
        serial->async([&] { late = true; });
        const bool lateRan = runMainUntil([&] { return late.load(); }, 0.3);
        std::fprintf(stderr, "idle=%d ran=%d late=%d\n", idle, ranBefore, lateRan);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "idle=1 ran=3 late=0");
}

// What still runs threads of its own (a player's engine) is closed by a
// hook as the exit begins, and the blocks that join them are waited for.
TEST_F(DispatchFinishWorkersDeathTest, RunsItsHooksFirstAndWaitsForWhatTheyQueue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> onMain{false};
        std::atomic<int> joined{0};
        beforeFinishingWorkers([&] {
          onMain = isMainThread();
          // A worker's join that ends a moment later, by a real-time deadline.
          auto done = std::make_shared<Semaphore>();
          after(0.2, global(), [done] { done->signal(); });
          global()->async([&joined, done] {
            if (done->wait(kFault)) ++joined;
          });
        });
        const bool idle = finishWorkers(kFault);
        std::fprintf(stderr, "idle=%d main=%d joined=%d\n", idle, onMain.load(), joined.load());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "idle=1 main=1 joined=1");
}

TEST_F(DispatchFinishWorkersDeathTest, GivesUpOnABlockThatOutlastsTheWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Semaphore started;
        Semaphore never;
        global()->async([&] {
          started.signal();
          never.wait();
        });
        started.wait(kFault);
        std::fprintf(stderr, "idle=%d\n", finishWorkers(0.1));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "idle=0");
}

}  // namespace
}  // namespace platform::dispatch
