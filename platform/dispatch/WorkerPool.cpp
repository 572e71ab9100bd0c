#include <pthread.h>

#include <system_error>
#include <thread>

#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/PromptWakeUps.h"

namespace platform::dispatch::detail {

namespace {
// How long an idle thread stays for more work before it leaves.
constexpr std::chrono::seconds kIdleKeep{5};

// A yield that kept this thread off its processor this long gave it to other
// work (a whole time slice of another program's), not to the thread it waits
// for: on a machine that busy a spinning thread only waits behind others'
// slices, where a sleeping one is woken at once. Spinning then stops, for
// every thread, for a while.
constexpr std::chrono::microseconds kYieldGivenAway{500};
constexpr std::chrono::milliseconds kBusyPause{50};
// Until when spinning is not worth it (steady clock, nanoseconds).
std::atomic<std::int64_t> g_busyUntil{0};

std::int64_t sinceEpoch(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

bool spinFor(std::chrono::nanoseconds limit, bool (*ready)(const void*), const void* arg) {
  static const bool several = std::thread::hardware_concurrency() > 1;
  if (!several) return ready(arg);
  auto now = std::chrono::steady_clock::now();
  if (sinceEpoch(now) < g_busyUntil.load(std::memory_order_relaxed)) return ready(arg);
  const auto end = now + limit;
  for (;;) {
    if (ready(arg)) return true;
    // Giving the processor up at each turn, not pausing on it: a thread woken
    // meanwhile is often placed on this very processor, and would otherwise
    // wait for the spin to end. (A pause loop made three hand-offs after an
    // idle take 180 us rather than 50.)
    std::this_thread::yield();
    const auto back = std::chrono::steady_clock::now();
    if (back - now >= kYieldGivenAway) {
      if (ready(arg)) return true;
      g_busyUntil.store(sinceEpoch(back + kBusyPause), std::memory_order_relaxed);
      return false;
    }
    if (back >= end) return false;
    now = back;
  }
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

namespace {
// The tasks kept for the calling thread (WorkerPool::KeepUrgent), or null.
thread_local std::vector<Block>* t_kept = nullptr;
}  // namespace

WorkerPool::KeepUrgent::KeepUrgent(std::vector<Block>& into) : outer_(t_kept) { t_kept = &into; }
WorkerPool::KeepUrgent::~KeepUrgent() { t_kept = outer_; }

void WorkerPool::runKept(std::vector<Block>& kept) {
  std::vector<Block> tasks;
  tasks.swap(kept);
  for (auto& task : tasks) {
    task();
    task = nullptr;  // what it captured goes away before the pool may count as idle
    std::lock_guard lock(mutex_);
    if (--running_ == 0 && queued_ == 0) idleCv_.notify_all();
  }
}

void WorkerPool::queueKept(std::vector<Block>& kept) {
  std::vector<Block> tasks;
  tasks.swap(kept);
  for (auto& task : tasks) enqueue(QoS::Default, std::move(task), true, true);
}

void WorkerPool::submit(QoS qos, Block task, bool urgent) {
  if (urgent && t_kept) {
    std::lock_guard lock(mutex_);
    // A closed pool keeps what it is given and never runs it (below).
    if (!closed_) {
      ++running_;
      t_kept->push_back(std::move(task));
      return;
    }
  }
  enqueue(qos, std::move(task), urgent, false);
}

void WorkerPool::enqueue(QoS qos, Block task, bool urgent, bool wasKept) {
  {
    std::lock_guard lock(mutex_);
    // Queued in the same step, so the pool never looks idle between.
    if (wasKept) --running_;
    (urgent ? urgent_ : tasks_[static_cast<std::size_t>(qos)]).push_back(std::move(task));
    ++queued_;
    // A closed pool keeps what it is given and never runs it: the process is
    // ending, and what the task would touch may already be gone.
    if (closed_) return;
    // Every queued task needs an idle thread of its own; a thread woken but
    // not yet running still counts as idle until it took its task. An urgent
    // task is taken first, so the thread added for it runs it.
    if (static_cast<std::size_t>(idle_) < queued_ && threads_ < (urgent ? kMaxUrgentThreads : kMaxThreads)) {
      try {
        std::thread([this] { work(); }).detach();
        ++threads_;
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the task waits for a busy one.
      }
    }
    // A spinning thread takes it without being woken.
    if (static_cast<std::size_t>(spinning_) >= queued_) return;
  }
  // Told after the lock is let go, so the woken thread does not at once
  // wait for it again (on a virtual machine each wait is a costly switch).
  cv_.notify_one();
}

void WorkerPool::work() {
  pthread_setname_np(pthread_self(), "dispatch-worker");
  askForPromptWakeUps();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queued_ == 0 && !closed_ && spinning_ == 0) {
      ++spinning_;
      ++idle_;
      lock.unlock();
      spinFor(kLookBeforeSleep, [this] { return queued_.load(std::memory_order_relaxed) > 0; });
      lock.lock();
      --idle_;
      --spinning_;
    }
    while (queued_ == 0 || closed_) {
      ++idle_;
      bool woken = cv_.wait_for(lock, kIdleKeep, [this] { return queued_ > 0 && !closed_; });
      --idle_;
      if (!woken) {
        --threads_;
        return;
      }
    }
    Block task;
    if (!urgent_.empty()) {
      task = std::move(urgent_.front());
      urgent_.pop_front();
    }
    for (auto it = tasks_.rbegin(); !task && it != tasks_.rend(); ++it) {
      if (!it->empty()) {
        task = std::move(it->front());
        it->pop_front();
        break;
      }
    }
    --queued_;
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // what it captured goes away outside the lock
    lock.lock();
    if (--running_ == 0 && queued_ == 0) idleCv_.notify_all();
  }
}

bool WorkerPool::idle() {
  std::lock_guard lock(mutex_);
  return closed_ || (queued_ == 0 && running_ == 0);
}

bool WorkerPool::finish(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // A task that queues another before it ends keeps the pool busy, so work
  // that goes on in steps is waited for to its last step.
  const bool idle = waitUntil(idleCv_, lock, deadline, [this] { return queued_ == 0 && running_ == 0; });
  closed_ = true;
  return idle;
}

}  // namespace platform::dispatch::detail
