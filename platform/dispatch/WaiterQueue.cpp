#include "platform/dispatch/WaiterQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/dispatch/DispatchInternal.h"

namespace platform::dispatch {

struct WaiterQueue::State {
  std::string label;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Block> blocks;
  // Changed under the lock; read without it by the waiter looking for a
  // block before it sleeps.
  std::atomic<std::size_t> queued{0};
  bool waited = false;
  bool left = false;
  QueuePtr after;  // where blocks go once the waiter left; made then
};

std::shared_ptr<WaiterQueue> WaiterQueue::make(std::string label) {
  return std::shared_ptr<WaiterQueue>(new WaiterQueue(std::move(label)));
}

WaiterQueue::WaiterQueue(std::string label) : state_(std::make_unique<State>()) { state_->label = std::move(label); }

WaiterQueue::~WaiterQueue() = default;

const std::string& WaiterQueue::label() const { return state_->label; }

bool WaiterQueue::isCurrent() const { return detail::isRunningBlockOf(this); }

void WaiterQueue::async(Block block) {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.left) {
    // Posted under the lock, so a block posted meanwhile by another thread
    // cannot overtake the ones leave() handed over.
    s.after->async([self = shared_from_this(), block = std::move(block)] {
      detail::CurrentQueueScope scope(self.get());
      block();
    });
    return;
  }
  s.blocks.push_back(std::move(block));
  s.queued.store(s.blocks.size(), std::memory_order_relaxed);
  lock.unlock();
  s.cv.notify_one();
}

void WaiterQueue::sync(Block block) {
  if (isCurrent()) {
    block();
    return;
  }
  Semaphore ran;
  async([&block, &ran] {
    block();
    ran.signal();
  });
  ran.wait();
}

void WaiterQueue::leave() {
  auto& s = *state_;
  std::lock_guard lock(s.mutex);
  s.left = true;
  s.after = makeSerial(s.label + ".after");
  if (s.blocks.empty()) return;
  s.after->async([self = shared_from_this(), blocks = std::move(s.blocks)]() mutable {
    detail::CurrentQueueScope scope(self.get());
    for (auto& block : blocks) block();
  });
  s.blocks.clear();
  s.queued.store(0, std::memory_order_relaxed);
}

bool WaiterQueue::runUntil(const std::function<bool()>& done, TimeInterval timeout) {
  auto& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.waited) return done();
    s.waited = true;
  }
  struct Leave {
    WaiterQueue* queue;
    ~Leave() { queue->leave(); }
  } leaveAtEnd{this};

  const auto deadline = detail::deadlineAfter(timeout);
  detail::CurrentQueueScope scope(this);
  for (;;) {
    if (done()) return true;
    if (deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    Block block;
    {
      // An answer from another thread often comes within microseconds:
      // looked for first, it costs the poster no wake-up and this thread no
      // sleep.
      if (s.queued.load(std::memory_order_relaxed) == 0) {
        detail::spinFor(detail::kLookBeforeSleep, [&s] { return s.queued.load(std::memory_order_relaxed) > 0; });
      }
      std::unique_lock lock(s.mutex);
      if (!detail::waitUntil(s.cv, lock, deadline, [&s] { return !s.blocks.empty(); })) return done();
      block = std::move(s.blocks.front());
      s.blocks.pop_front();
      s.queued.store(s.blocks.size(), std::memory_order_relaxed);
    }
    block();
  }
}

}  // namespace platform::dispatch
