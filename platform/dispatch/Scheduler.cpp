#include <pthread.h>

#include <algorithm>
#include <thread>

#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/PromptWakeUps.h"

namespace platform::dispatch::detail {

namespace {
// A system clock's wall time can be set back or forward; look again at least
// this often rather than trusting one long wait.
constexpr double kLongestWait = 1.0;
}  // namespace

Scheduler& Scheduler::shared() {
  static Scheduler* scheduler = new Scheduler;
  return *scheduler;
}

Scheduler::Scheduler() { std::thread([this] { run(); }).detach(); }

Scheduler::Key Scheduler::add(base::Date deadline, Block post) {
  std::lock_guard lock(mutex_);
  auto clock = followCurrentClockLocked();
  Key key{deadline.timeIntervalSince1970(), next_++};
  entries_.emplace(key, std::move(post));
  postDueLocked(clock->now());
  cv_.notify_all();
  return key;
}

void Scheduler::remove(const Key& key) {
  Block dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    dropped = std::move(it->second);
    entries_.erase(it);
  }
}

std::shared_ptr<base::Clock> Scheduler::followCurrentClockLocked() {
  for (;;) {
    auto clock = base::Clock::current();
    auto old = listened_.lock();
    if (old == clock) return clock;
    if (old) old->removeListener(listenerToken_);
    // The scheduler is never destroyed, so the listener may keep `this`.
    listenerToken_ = clock->addListener([this] { clockMoved(); });
    listened_ = clock;
    // A clock replaced before we listened to it could not tell us: look again.
  }
}

void Scheduler::clockMoved() {
  // Either this clock jumped or another clock replaced it.
  std::lock_guard lock(mutex_);
  auto clock = followCurrentClockLocked();
  postDueLocked(clock->now());
  cv_.notify_all();
}

void Scheduler::postDueLocked(base::Date now) {
  double limit = now.timeIntervalSince1970() + kSlack;
  while (!entries_.empty() && entries_.begin()->first.first <= limit) {
    Block post = std::move(entries_.begin()->second);
    entries_.erase(entries_.begin());
    post();
  }
}

void Scheduler::run() {
  pthread_setname_np(pthread_self(), "dispatch-timers");
  askForPromptWakeUps();
  std::unique_lock lock(mutex_);
  for (;;) {
    auto clock = followCurrentClockLocked();
    base::Date now = clock->now();
    postDueLocked(now);
    if (entries_.empty() || clock->isManual()) {
      // A manual clock only moves by advance() or set(), whose listener
      // posts what became due; nothing to time here.
      cv_.wait(lock);
    } else {
      double wait = entries_.begin()->first.first - now.timeIntervalSince1970();
      wait = std::clamp(wait, 0.0, kLongestWait);
      cv_.wait_for(lock, std::chrono::duration<double>(wait));
    }
  }
}

}  // namespace platform::dispatch::detail
