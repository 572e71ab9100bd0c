#include <pthread.h>

#include <system_error>
#include <thread>

#include "platform/dispatch/DispatchInternal.h"

namespace platform::dispatch::detail {

namespace {
// How long an idle thread stays for more work before it leaves.
constexpr std::chrono::seconds kIdleKeep{5};
}  // namespace

WorkerPool& WorkerPool::shared() {
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

void WorkerPool::submit(QoS qos, Block task) {
  {
    std::lock_guard lock(mutex_);
    tasks_[static_cast<std::size_t>(qos)].push_back(std::move(task));
    ++queued_;
    // A closed pool keeps what it is given and never runs it: the process is
    // ending, and what the task would touch may already be gone.
    if (closed_) return;
    // Every queued task needs an idle thread of its own; a thread woken but
    // not yet running still counts as idle until it took its task.
    if (static_cast<std::size_t>(idle_) < queued_ && threads_ < kMaxThreads) {
      try {
        std::thread([this] { work(); }).detach();
        ++threads_;
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the task waits for a busy one.
      }
    }
  }
  // Told after the lock is let go, so the woken thread does not at once
  // wait for it again (on a virtual machine each wait is a costly switch).
  cv_.notify_one();
}

void WorkerPool::work() {
  pthread_setname_np(pthread_self(), "dispatch-worker");
  std::unique_lock lock(mutex_);
  for (;;) {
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
    for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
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

bool WorkerPool::finish(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // A task that queues another before it ends keeps the pool busy, so work
  // that goes on in steps is waited for to its last step.
  const bool idle = waitUntil(idleCv_, lock, deadline, [this] { return queued_ == 0 && running_ == 0; });
  closed_ = true;
  return idle;
}

}  // namespace platform::dispatch::detail
