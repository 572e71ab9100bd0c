#pragma once
// Private to platform/dispatch: the pieces the queues, the run loop, timers
// and operation queues share. Every singleton here is made on first use and
// never destroyed (threads may still use it while the process exits).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace platform::dispatch::detail {

// A steady-clock deadline `seconds` from now; negative means never.
std::chrono::steady_clock::time_point deadlineAfter(TimeInterval seconds);

// Waits on `cv` until `pred` holds or `deadline` passed (never passes for
// time_point::max()); answers pred().
template <class Lock, class Pred>
bool waitUntil(std::condition_variable& cv, Lock& lock, std::chrono::steady_clock::time_point deadline, Pred pred) {
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_until(lock, deadline, pred);
}

// Whether `ready()` came true within about `limit`, asked again and again,
// the processor given up between asks. A thread about to sleep for something
// that usually comes within a few microseconds looks for it first: waking a
// sleeping thread costs a system call on one side and a switch on the other,
// and on a virtual machine the waking of an idle processor costs tens of
// microseconds. Never on a single processor, where the spinning thread would
// only hold back the one it waits for.
bool spinFor(std::chrono::nanoseconds limit, bool (*ready)(const void*), const void* arg);
template <class Ready>
bool spinFor(std::chrono::nanoseconds limit, const Ready& ready) {
  return spinFor(limit, [](const void* r) { return (*static_cast<const Ready*>(r))(); }, &ready);
}

// How long a worker that ran out of work, or a semaphore's waiter, looks
// for the next piece before it sleeps: longer than a caller's turn between
// two requests it waits for (a stored answer's), so the next one starts
// without a wake-up.
inline constexpr std::chrono::microseconds kLookBeforeSleep{20};

// The threads behind every queue but the main one. A task waits only while
// enough threads are idle to take it; otherwise a thread is added (up to
// kMaxThreads), because blocks often block on semaphores that later blocks
// signal, and a fixed pool would starve them. Idle threads leave after a
// while.
//
// A serial queue's turn is urgent: it is taken before any other task, and
// gets a thread of its own past kMaxThreads (up to kMaxUrgentThreads). The
// answers that blocked blocks wait for (a network load's, a disk cache's)
// come through serial queues, so a pool full of blocks waiting for them
// must still run them, or every waiter waits for ever.
class WorkerPool {
 public:
  static constexpr int kMaxThreads = 64;
  static constexpr int kMaxUrgentThreads = 512;
  static WorkerPool& shared();
  void submit(QoS qos, Block task, bool urgent = false);

  // While a thread holds one, the urgent tasks it submits are kept in
  // `into` rather than queued, counted as running, so the pool is not idle
  // meanwhile. A thread whose own work is waiting (the network thread) may
  // then hand that work to another thread and run a kept task itself: the
  // serial queue's turn starts without a wake-up, and the wake-up of the
  // thread taking over happens beside it.
  class KeepUrgent {
   public:
    explicit KeepUrgent(std::vector<Block>& into);
    ~KeepUrgent();
    KeepUrgent(const KeepUrgent&) = delete;
    KeepUrgent& operator=(const KeepUrgent&) = delete;

   private:
    std::vector<Block>* outer_;
  };
  // Runs kept tasks on the calling thread, in order, and empties `kept`.
  void runKept(std::vector<Block>& kept);
  // Queues kept tasks as submit would have, and empties `kept`.
  void queueKept(std::vector<Block>& kept);
  // Waits until no task is queued or running, or `deadline` passed; then
  // closes the pool: queued tasks, and those submitted later, never start.
  // Answers whether the pool was idle.
  bool finish(std::chrono::steady_clock::time_point deadline);
  // No task queued or running (or the pool closed: none ever will).
  bool idle();

 private:
  WorkerPool() = default;
  void work();
  // `wasKept`: the task counted as running until now (KeepUrgent).
  void enqueue(QoS qos, Block task, bool urgent, bool wasKept);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idleCv_;  // told when the last running task ends with none queued
  std::array<std::deque<Block>, 5> tasks_;  // by QoS, highest served first
  std::deque<Block> urgent_;                 // served before all of them
  // Changed under the lock; read without it by the spinning thread.
  std::atomic<std::size_t> queued_{0};
  int threads_ = 0;
  int idle_ = 0;      // waiting or spinning for a task
  int spinning_ = 0;  // at most one: looking for a task before it sleeps
  int running_ = 0;
  bool closed_ = false;
};

// Marks the calling thread as running a block of `queue` while it lives, so
// Queue::isCurrent can answer.
class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(const Queue* queue);
  ~CurrentQueueScope();
  CurrentQueueScope(const CurrentQueueScope&) = delete;
  CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;
};
bool isRunningBlockOf(const Queue* queue);

// The main queue's blocks, waiting for the main thread's run loop.
class MainLoop {
 public:
  static MainLoop& shared();
  void post(Block block);
  // The next ready block, or an empty one.
  Block tryTake();
  // Waits until a block is ready, stop was asked, or `deadline` passed.
  void waitForWork(std::chrono::steady_clock::time_point deadline);
  void requestStop();
  // Answers whether stop was asked, and forgets the request.
  bool takeStop();

 private:
  MainLoop() = default;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Block> blocks_;
  bool stop_ = false;
};
// Runs one main-queue block as the main queue.
void runMainBlock(Block& block);

// Keeps deadlines by base::Clock time for after() and timers. When an entry
// is due, its `post` runs (under the scheduler's lock, so entries due
// together are posted in deadline order) and should only hand work to a
// queue. A manual clock's jumps are handled on the thread that moved it, so
// the work is posted by the time advance() returns; a system clock's
// deadlines are kept by one thread with timed waits.
class Scheduler {
 public:
  using Key = std::pair<double, std::uint64_t>;  // deadline, order of adding
  static Scheduler& shared();
  Key add(base::Date deadline, Block post);
  void remove(const Key& key);
  // Deadlines this close to now count as due: a manual clock advanced in
  // fractions should not miss a deadline by a rounding error.
  static constexpr double kSlack = 1e-6;

 private:
  Scheduler();
  void run();
  void clockMoved();
  // Listens to the current clock (and no other); answers it.
  std::shared_ptr<base::Clock> followCurrentClockLocked();
  void postDueLocked(base::Date now);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<Key, Block> entries_;
  std::uint64_t next_ = 0;
  std::weak_ptr<base::Clock> listened_;
  int listenerToken_ = 0;
};

}  // namespace platform::dispatch::detail
