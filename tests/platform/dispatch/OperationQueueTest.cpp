// Operations and operation queues: dependencies, cancellation, asynchronous
// operations, width, suspension and the main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::dispatch {
namespace {

// Runs operations through real queues and worker threads and checks when they start, finish or are
// skipped. HeldOperation and AsyncOperation freeze an operation in a known state: a semaphore
// tells the test how far main() has come, and the test decides when the operation ends. Operations
// made by logging() write their names into a Journal, whose order and gaps show what ran. The
// constant bounds waits on a single operation or semaphore, so one that never starts or finishes
// fails its test there instead of hanging it.
constexpr double kQueueFault = 10.0;

// Records, in order, which operations ran their main().
class Journal {
 public:
  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    entries_.push_back(name);
  }
  std::vector<std::string> entries() const {
    // Hands out a copy made under the lock, so a test can compare it while workers still add
    // names.
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The block keeps only a reference to the journal, which therefore has to outlive the operation's
// run.
std::shared_ptr<BlockOperation> logging(Journal& journal, const std::string& name) {
  auto op = BlockOperation::make([&journal, name] { journal.add(name); });
  op->setName(name);
  return op;
}

// Starts, then waits for the test to let it end: "running" in between.
class HeldOperation : public Operation {
 public:
  void main() override {
    started.signal();
    // The limit frees the worker thread even if the test fails before it signals; a signal sent
    // ahead of this wait is kept and lets it pass at once.
    release.wait(kQueueFault);
  }
  Semaphore started, release;
};

// Finishes only when told, long after main() returned.
class AsyncOperation : public Operation {
 public:
  bool isAsynchronous() const override { return true; }
  // Signals from inside main(), as its last step, so a woken test may be a moment ahead of the
  // actual return. The operation stays executing until complete() calls finish().
  void main() override { mainReturned.signal(); }
  void complete() { finish(); }
  Semaphore mainReturned;
};

TEST(DispatchOperation, DependentStartsOnlyAfterItsDependencyFinished) {
  OperationQueue queue;
  Journal journal;
  auto held = std::make_shared<HeldOperation>();
  auto dependent = logging(journal, "dependent");
  dependent->addDependency(held);
  EXPECT_FALSE(dependent->isReady());
  // Added ahead of the operation it depends on, so readiness has to hold it back, not the order of
  // adding.
  queue.addOperation(dependent);
  queue.addOperation(held);

  ASSERT_TRUE(held->started.wait(kQueueFault));
  EXPECT_TRUE(held->isExecuting());
  EXPECT_FALSE(dependent->isReady());
  EXPECT_FALSE(dependent->isFinished());
  EXPECT_TRUE(journal.entries().empty());
  held->release.signal();
  ASSERT_TRUE(dependent->waitUntilFinished(kQueueFault));
  EXPECT_EQ(journal.entries(), std::vector<std::string>{"dependent"});
}

TEST(DispatchOperation, CancelledDependencyFinishesWithoutRunningAndReleasesItsDependents) {
  OperationQueue queue;
  Journal journal;
  auto cancelled = logging(journal, "cancelled");
  auto middle = logging(journal, "middle");
  auto last = logging(journal, "last");
  middle->addDependency(cancelled);
  last->addDependency(middle);
  std::atomic<bool> completionRan{false};
  // Completion blocks run for a cancelled operation too, although its own block does not.
  cancelled->setCompletionBlock([&] { completionRan = true; });
  cancelled->cancel();
  // Listed in the reverse of the order the dependencies demand, and true makes the call wait for
  // all three, so last is already finished on the next line.
  queue.addOperations({last, middle, cancelled}, true);
  EXPECT_TRUE(last->isFinished());
  queue.waitUntilAllOperationsAreFinished();  // also past the completion blocks

  EXPECT_TRUE(cancelled->isFinished());
  EXPECT_TRUE(completionRan);
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"middle", "last"}));
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(DispatchOperation, CancellingAWaitingOperationLetsItFinishAtOnce) {
  OperationQueue queue;
  Journal journal;
  auto held = std::make_shared<HeldOperation>();
  auto waiting = logging(journal, "waiting");
  waiting->addDependency(held);
  queue.addOperations({held, waiting}, false);
  ASSERT_TRUE(held->started.wait(kQueueFault));
  // held is not released until later, so waiting can finish only because the cancel frees it from
  // its dependency.
  waiting->cancel();
  EXPECT_TRUE(waiting->waitUntilFinished(kQueueFault));
  EXPECT_FALSE(held->isFinished());
  held->release.signal();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(journal.entries().empty());
}

TEST(DispatchOperation, AsynchronousOperationFinishesOnlyWhenItSaysSo) {
  OperationQueue queue;
  Journal journal;
  auto op = std::make_shared<AsyncOperation>();
  auto after = logging(journal, "after");
  after->addDependency(op);
  std::atomic<int> completions{0};
  std::vector<std::string> order;  // written by the finishing thread, read after waiting
  op->addFinishObserver([&](Operation&) { order.push_back("observer"); });
  op->setCompletionBlock([&] {
    order.push_back("completion");
    ++completions;
  });
  queue.addOperations({op, after}, false);

  ASSERT_TRUE(op->mainReturned.wait(kQueueFault));
  EXPECT_TRUE(op->isExecuting());
  EXPECT_FALSE(op->isFinished());
  EXPECT_EQ(queue.operationCount(), 2u);
  EXPECT_FALSE(op->waitUntilFinished(0.05));

  Group group;
  group.async(global(), [op] { op->complete(); });
  // Waiting for the group puts the first complete() wholly before the one below, which is then
  // certain to be the repeat.
  ASSERT_TRUE(group.wait(kQueueFault));
  op->complete();  // a second finish changes nothing
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(op->isFinished());
  EXPECT_FALSE(op->isExecuting());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"observer", "completion"}));
  EXPECT_EQ(journal.entries(), std::vector<std::string>{"after"});
}

TEST(DispatchOperation, WidthOfOneRunsOperationsOneByOneInOrder) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
  Journal journal;
  std::atomic<int> inside{0}, overlaps{0};
  for (int i = 0; i < 20; ++i) {
    queue.addOperationWithBlock([&, i] {
      // fetch_add returns the value from before: 0 when no other block is inside, 1 or more when
      // two overlap.
      if (inside.fetch_add(1) != 0) ++overlaps;
      journal.add(std::to_string(i));
      inside.fetch_sub(1);
    });
  }
  queue.waitUntilAllOperationsAreFinished();
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(journal.entries(), expected);
  EXPECT_EQ(overlaps, 0);
}

TEST(DispatchOperation, SuspendedQueueHoldsItsOperationsUntilResumed) {
  OperationQueue queue;
  // Suspended before anything is added, so no worker can empty the queue between the adds and the
  // checks.
  queue.setSuspended(true);
  Journal journal;
  queue.addOperation(logging(journal, "a"));
  queue.addOperation(logging(journal, "b"));
  EXPECT_EQ(queue.operationCount(), 2u);
  EXPECT_EQ(queue.operations().size(), 2u);
  EXPECT_TRUE(journal.entries().empty());
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue.operationCount(), 0u);
  // Compares only the number, since no width of one is set and the two may run in either order.
  EXPECT_EQ(journal.entries().size(), 2u);
}

TEST(DispatchOperation, CancelAllFinishesWaitingOperationsWithoutRunningThem) {
  OperationQueue queue;
  // Keeps all three from starting before the cancel reaches them; otherwise a quick worker could
  // write to the journal first.
  queue.setSuspended(true);
  Journal journal;
  for (auto name : {"a", "b", "c"}) queue.addOperation(logging(journal, name));
  queue.cancelAllOperations();
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(journal.entries().empty());
}

TEST(DispatchOperation, MainQueueRunsOperationsOnTheMainThread) {
  auto& queue = OperationQueue::mainQueue();
  std::atomic<int> onMain{0};
  for (int i = 0; i < 3; ++i) queue.addOperationWithBlock([&] { onMain += isMainThread() ? 1 : 0; });
  // Waiting on the main thread runs the main queue meanwhile.
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(onMain, 3);

  // Added from a worker, still run on the main thread.
  global()->async([&] { queue.addOperationWithBlock([&] { onMain += isMainThread() ? 1 : 0; }); });
  // Waits for the count, not for the queue: the worker may not have added its operation yet, and
  // an empty queue would pass as finished.
  EXPECT_TRUE(runMainUntil([&] { return onMain == 4; }, kQueueFault));
}

TEST(DispatchOperation, StartRunsOnTheCallingThreadOnce) {
  // A plain int is enough, because start() runs the block on this thread before it returns.
  int runs = 0;
  auto op = BlockOperation::make([&] { ++runs; });
  EXPECT_TRUE(op->isReady());
  op->start();
  op->start();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(op->isFinished());
  EXPECT_TRUE(op->waitUntilFinished(0));
}

// An asynchronous operation that may start where it is added; it notes the
// thread its main() ran on, and ends there.
class StartsHereOperation : public Operation {
 public:
  explicit StartsHereOperation(bool startsHere) : startsHere_(startsHere) {}
  bool isAsynchronous() const override { return true; }
  bool startsWhereAdded() const override { return startsHere_; }
  void main() override {
    {
      std::lock_guard lock(mutex_);
      thread_ = std::this_thread::get_id();
      forAdder_ = isStartingWhereAdded();
    }
    // Comes after the fields are stored and the lock is released, since a waiter may wake and read
    // them as soon as the operation finishes.
    finish();
  }
  std::optional<std::thread::id> thread() const {
    std::lock_guard lock(mutex_);
    return thread_;
  }
  bool startedForAdder() const {
    std::lock_guard lock(mutex_);
    return forAdder_;
  }

 private:
  const bool startsHere_;
  mutable std::mutex mutex_;
  std::optional<std::thread::id> thread_;
  bool forAdder_ = false;
};

// It starts on the adding thread only when it may start at once, from a
// thread other than the main one; otherwise the queue starts it as any
// other, once its slot, its dependency or the resumed queue lets it. A
// cancelled one never runs.
TEST(DispatchOperation, AnOperationStartsWhereItIsAddedOnlyWhenItMayStartAtOnce) {
  enum class Before { nothing, slotTaken, dependencyRunning, cancelled, suspended };
  struct Case {
    const char* name;
    bool says;        // startsWhereAdded
    bool fromMain;    // added from the main thread rather than a thread of its own
    Before before;
    bool startsHere;  // expected
  };
  // The first row meets every condition for starting on the adding thread; each later row breaks
  // exactly one, so a failing name points at the condition.
  const Case cases[] = {
      {"a free slot", true, false, Before::nothing, true},
      {"not asked for", false, false, Before::nothing, false},
      {"added from the main thread", true, true, Before::nothing, false},
      {"the only slot taken", true, false, Before::slotTaken, false},
      {"its dependency still running", true, false, Before::dependencyRunning, false},
      {"cancelled before it was added", true, false, Before::cancelled, false},
      {"the queue suspended", true, false, Before::suspended, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OperationQueue queue;
    auto op = std::make_shared<StartsHereOperation>(c.says);
    auto held = std::make_shared<HeldOperation>();
    if (c.before == Before::slotTaken || c.before == Before::dependencyRunning) {
      if (c.before == Before::slotTaken) queue.setMaxConcurrentOperationCount(1);
      if (c.before == Before::dependencyRunning) op->addDependency(held);
      queue.addOperation(held);
      // For the taken slot, held has to be running before op is added; otherwise op could find the
      // slot free.
      ASSERT_TRUE(held->started.wait(kQueueFault));
    }
    if (c.before == Before::cancelled) op->cancel();
    if (c.before == Before::suspended) queue.setSuspended(true);
    std::thread::id adder;
    if (c.fromMain) {
      adder = std::this_thread::get_id();
      queue.addOperation(op);
    } else {
      std::thread thread([&] { queue.addOperation(op); });
      // Read before join(), after which the thread object no longer has an id.
      adder = thread.get_id();
      thread.join();
    }
    if (c.before == Before::suspended) queue.setSuspended(false);
    // Frees the slot or ends the dependency in the two rows that added held; in the others nothing
    // waits for this signal.
    held->release.signal();
    ASSERT_TRUE(op->waitUntilFinished(kQueueFault));
    if (c.before == Before::cancelled) {
      EXPECT_FALSE(op->thread());
      continue;
    }
    ASSERT_TRUE(op->thread());
    EXPECT_EQ(op->startedForAdder(), c.startsHere);
    // (A thread that ended may lend its id to a later one: only a start
    // here is told by the id.)
    if (c.startsHere) {
      EXPECT_EQ(*op->thread(), adder);
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0u);
  }
}

TEST(DispatchOperation, ACompletionBlockThatHoldsItsOperationLeavesNoCycle) {
  std::weak_ptr<BlockOperation> weak;
  {
    OperationQueue queue;
    auto op = BlockOperation::make([] {});
    // The operation owns the block and the block's copy of op owns the operation. Such a cycle
    // ends only when the block is dropped after it ran, and weak can expire only then.
    op->setCompletionBlock([op] { (void)op->isFinished(); });
    weak = op;
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
  }
  // The worker that ran it lets go of it just after it finished.
  EXPECT_TRUE(runMainUntil([&] { return weak.expired(); }, kQueueFault));
}

}  // namespace
}  // namespace platform::dispatch
