#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::dispatch {

namespace detail {

std::chrono::steady_clock::time_point deadlineAfter(TimeInterval seconds) {
  using namespace std::chrono;
  // Beyond this a wait is as good as for ever, and the arithmetic stays in range.
  constexpr double kForever = 1e8;
  if (seconds < 0 || seconds >= kForever) return steady_clock::time_point::max();
  return steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
}

namespace {
thread_local std::vector<const Queue*> t_currentQueues;
}  // namespace

CurrentQueueScope::CurrentQueueScope(const Queue* queue) { t_currentQueues.push_back(queue); }
CurrentQueueScope::~CurrentQueueScope() { t_currentQueues.pop_back(); }

bool isRunningBlockOf(const Queue* queue) {
  return std::find(t_currentQueues.begin(), t_currentQueues.end(), queue) != t_currentQueues.end();
}

}  // namespace detail

namespace {

using detail::CurrentQueueScope;
using detail::WorkerPool;

const std::thread::id& mainThreadId() {
  static const std::thread::id id = std::this_thread::get_id();
  return id;
}
// Static initialisation runs on the thread that starts the process: take its
// id then, before any other thread can ask first.
[[maybe_unused]] const bool g_mainThreadTaken = (mainThreadId(), true);

// How many blocks a serial or limited queue runs before it gives its thread
// back to the pool, so one busy queue does not hold a thread for ever.
constexpr int kBatch = 32;
// The width of a concurrent queue made without one.
constexpr int kDefaultQueueWidth = WorkerPool::kMaxThreads;

// Posts the block with `post` and waits until it ran; an exception it threw
// comes back to the caller.
template <class Post>
void postAndWait(Post&& post, Block& block) {
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  auto waiter = std::make_shared<Waiter>();
  post([waiter, &block] {
    std::exception_ptr error;
    try {
      block();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(waiter->mutex);
    waiter->error = error;
    waiter->done = true;
    waiter->cv.notify_all();
  });
  std::unique_lock lock(waiter->mutex);
  waiter->cv.wait(lock, [&] { return waiter->done; });
  if (waiter->error) std::rethrow_exception(waiter->error);
}

class MainQueue final : public Queue {
 public:
  void async(Block block) override { detail::MainLoop::shared().post(std::move(block)); }
  void sync(Block block) override {
    if (isMainThread()) {
      block();
      return;
    }
    postAndWait([](Block b) { detail::MainLoop::shared().post(std::move(b)); }, block);
  }
  bool isSerial() const override { return true; }
  const std::string& label() const override { return label_; }
  bool isCurrent() const override { return isMainThread(); }

 private:
  std::string label_ = "main-thread";
};

class GlobalQueue final : public Queue {
 public:
  GlobalQueue(QoS qos, std::string label) : qos_(qos), label_(std::move(label)) {}
  void async(Block block) override {
    // Global queues are never destroyed, so their tasks may keep `this`.
    WorkerPool::shared().submit(qos_, [this, block = std::move(block)]() mutable {
      CurrentQueueScope scope(this);
      block();
      block = nullptr;
    });
  }
  // A concurrent queue runs a sync block on the calling thread.
  void sync(Block block) override {
    CurrentQueueScope scope(this);
    block();
  }
  bool isSerial() const override { return false; }
  const std::string& label() const override { return label_; }
  bool isCurrent() const override { return detail::isRunningBlockOf(this); }

 private:
  QoS qos_;
  std::string label_;
};

// Runs its blocks on the pool, at most `width` at once, in the order posted
// (width 1: a serial queue).
class LimitedQueue final : public Queue, public std::enable_shared_from_this<LimitedQueue> {
 public:
  LimitedQueue(std::string label, int width) : label_(std::move(label)), width_(width) {}

  void async(Block block) override {
    bool submit = false;
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back(std::move(block));
      if (active_ < width_ && active_ < static_cast<int>(blocks_.size())) {
        ++active_;
        submit = true;
      }
    }
    // Outside the lock: the drain that starts takes it first thing.
    if (submit) submitDrain();
  }

  void sync(Block block) override {
    if (width_ == 1) {
      if (isCurrent()) {
        block();
        return;
      }
      postAndWait([this](Block b) { async(std::move(b)); }, block);
      return;
    }
    CurrentQueueScope scope(this);
    block();
  }

  bool isSerial() const override { return width_ == 1; }
  const std::string& label() const override { return label_; }
  bool isCurrent() const override { return detail::isRunningBlockOf(this); }

 private:
  void submitDrain() {
    WorkerPool::shared().submit(QoS::Default, [self = shared_from_this()] { self->drain(); }, width_ == 1);
  }

  void drain() {
    CurrentQueueScope scope(this);
    for (int n = 0;; ++n) {
      Block block;
      {
        std::lock_guard lock(mutex_);
        if (blocks_.empty()) {
          --active_;
          return;
        }
        if (n == kBatch) {
          submitDrain();  // keeps this drain's place in `active_`
          return;
        }
        block = std::move(blocks_.front());
        blocks_.pop_front();
      }
      block();
    }
  }

  std::string label_;
  int width_;
  std::mutex mutex_;
  std::deque<Block> blocks_;
  int active_ = 0;
};

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadId(); }

void releaseOnMain(std::shared_ptr<const void> object) {
  if (!object || isMainThread()) return;
  // Posted even when others still hold it: one of them may let go on a
  // worker at the same moment, and neither would then see itself last.
  main()->async([held = std::move(object)]() mutable { held.reset(); });
}

namespace {
struct FinishHooks {
  std::mutex mutex;
  std::vector<std::function<void()>> hooks;
};
FinishHooks& finishHooks() {
  static auto* hooks = new FinishHooks;
  return *hooks;
}
}  // namespace

void beforeFinishingWorkers(std::function<void()> hook) {
  if (!hook) return;
  auto& all = finishHooks();
  std::lock_guard lock(all.mutex);
  all.hooks.push_back(std::move(hook));
}

bool finishWorkers(TimeInterval timeout) {
  assert(isMainThread());
  const auto deadline = detail::deadlineAfter(timeout);
  std::vector<std::function<void()>> hooks;
  {
    auto& all = finishHooks();
    std::lock_guard lock(all.mutex);
    hooks = all.hooks;
  }
  for (const auto& hook : hooks) hook();
  return WorkerPool::shared().finish(deadline);
}

bool waitForWorkers(TimeInterval timeout) {
  assert(isMainThread());
  // The main queue runs meanwhile: a worker may wait for a block of its own there.
  return runMainUntil([] { return WorkerPool::shared().idle(); }, timeout);
}

QueuePtr main() {
  static auto* queue = new QueuePtr(std::make_shared<MainQueue>());
  return *queue;
}

QueuePtr global(QoS qos) {
  static auto* queues = new std::array<QueuePtr, 5>{
      std::make_shared<GlobalQueue>(QoS::Background, "global.background"),
      std::make_shared<GlobalQueue>(QoS::Utility, "global.utility"),
      std::make_shared<GlobalQueue>(QoS::Default, "global.default"),
      std::make_shared<GlobalQueue>(QoS::UserInitiated, "global.user-initiated"),
      std::make_shared<GlobalQueue>(QoS::UserInteractive, "global.user-interactive"),
  };
  return (*queues)[static_cast<std::size_t>(qos)];
}

QueuePtr makeSerial(std::string label) { return std::make_shared<LimitedQueue>(std::move(label), 1); }

QueuePtr makeConcurrent(std::string label, int width) {
  return std::make_shared<LimitedQueue>(std::move(label), width > 0 ? width : kDefaultQueueWidth);
}

void after(TimeInterval delay, QueuePtr queue, Block block) {
  // A missing queue would lose the block, and with it a completion; the
  // main queue is where such work usually belongs.
  if (!queue) queue = main();
  if (delay <= 0) {
    queue->async(std::move(block));
    return;
  }
  auto deadline = base::Clock::currentDate().dateByAddingTimeInterval(delay);
  detail::Scheduler::shared().add(deadline, [queue = std::move(queue), block = std::move(block)]() mutable {
    queue->async(std::move(block));
  });
}

// ---- Semaphore

struct Semaphore::State {
  struct Count {
    std::mutex mutex;
    std::condition_variable cv;
    // Changed under the lock; read without it by a waiter looking for a
    // signal before it sleeps.
    std::atomic<long> value{0};
  };
  // Shared so that a signal can tell the waiter after letting go of the lock
  // (the woken waiter then need not wait for it again) even when the waiter,
  // back at once, has already destroyed the semaphore.
  std::shared_ptr<Count> count = std::make_shared<Count>();
};

Semaphore::Semaphore(long value) : state_(std::make_unique<State>()) { state_->count->value = value; }
Semaphore::~Semaphore() = default;

void Semaphore::signal() {
  const auto count = state_->count;  // taken before the waiter can return
  {
    std::lock_guard lock(count->mutex);
    ++count->value;
  }
  count->cv.notify_one();
}

bool Semaphore::wait(TimeInterval timeout) {
  auto& count = *state_->count;
  // An answer from another queue often comes within microseconds: looked
  // for first, it costs the signaller no wake-up and this thread no sleep.
  if (timeout != 0) {
    // A timed wait looks no longer than its timeout.
    std::chrono::nanoseconds limit = detail::kLookBeforeSleep;
    if (timeout > 0) {
      limit = std::min(limit, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeout)));
    }
    detail::spinFor(limit, [&count] { return count.value.load(std::memory_order_relaxed) > 0; });
  }
  std::unique_lock lock(count.mutex);
  if (!detail::waitUntil(count.cv, lock, detail::deadlineAfter(timeout), [&count] { return count.value > 0; })) {
    return false;
  }
  --count.value;
  return true;
}

// ---- Group

struct Group::State {
  std::mutex mutex;
  std::condition_variable cv;
  long count = 0;
  std::vector<std::pair<QueuePtr, Block>> notifies;

  void leave() {
    std::vector<std::pair<QueuePtr, Block>> due;
    {
      std::lock_guard lock(mutex);
      if (count == 0) return;  // unbalanced: more leaves than enters
      if (--count > 0) return;
      due.swap(notifies);
      cv.notify_all();
    }
    for (auto& [queue, block] : due) queue->async(std::move(block));
  }
};

Group::Group() : state_(std::make_shared<State>()) {}
Group::~Group() = default;

void Group::enter() {
  std::lock_guard lock(state_->mutex);
  ++state_->count;
}

void Group::leave() { state_->leave(); }

void Group::async(const QueuePtr& queue, Block block) {
  enter();
  // The state, not the group, so the block may outlive the group.
  (queue ? queue : main())->async([state = state_, block = std::move(block)]() mutable {
    block();
    block = nullptr;
    state->leave();
  });
}

void Group::notify(const QueuePtr& queue, Block block) {
  QueuePtr target = queue ? queue : main();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->count > 0) {
      state_->notifies.emplace_back(std::move(target), std::move(block));
      return;
    }
  }
  target->async(std::move(block));
}

bool Group::wait(TimeInterval timeout) {
  std::unique_lock lock(state_->mutex);
  return detail::waitUntil(state_->cv, lock, detail::deadlineAfter(timeout), [this] { return state_->count == 0; });
}

}  // namespace platform::dispatch
