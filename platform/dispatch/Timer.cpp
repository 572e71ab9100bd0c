#include "platform/dispatch/Timer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/dispatch/DispatchInternal.h"

namespace platform::dispatch {

namespace {

using detail::Scheduler;

// The platform's floor for a timer's interval; also keeps a repeating timer
// of interval 0 from firing without end.
constexpr base::TimeInterval kMinimumInterval = 0.0001;

// The first point of the timer's grid (previous + k * interval) after `now`:
// a timer that fell behind fires once, not once per interval it missed.
base::Date nextFireDate(base::Date previous, base::TimeInterval interval, base::Date now) {
  double prev = previous.timeIntervalSince1970();
  double limit = now.timeIntervalSince1970() + Scheduler::kSlack;
  double next = prev + interval;
  if (next <= limit) {
    next = prev + interval * (std::floor((limit - prev) / interval) + 1);
    while (next <= limit) next += interval;
  }
  return base::Date::fromTimeIntervalSince1970(next);
}

class RunLoopTimer final : public Timer {
 public:
  RunLoopTimer(base::TimeInterval interval, bool repeats, Callback callback)
      : interval_(interval), repeats_(repeats), callback_(std::make_shared<Callback>(std::move(callback))) {}

  void schedule() {
    std::lock_guard lock(mutex_);
    scheduleLocked(base::Clock::currentDate().dateByAddingTimeInterval(interval_));
  }

  void invalidate() override {
    std::shared_ptr<Callback> dropped;  // released outside the lock: it may own the target
    std::optional<Scheduler::Key> key;
    {
      std::lock_guard lock(mutex_);
      if (!valid_) return;
      valid_ = false;
      dropped = std::move(callback_);
      key = key_;
      key_.reset();
    }
    if (key) Scheduler::shared().remove(*key);
  }

  bool isValid() const override {
    std::lock_guard lock(mutex_);
    return valid_;
  }

  base::Date fireDate() const override {
    std::lock_guard lock(mutex_);
    return fireDate_;
  }

  base::TimeInterval timeInterval() const override { return repeats_ ? interval_ : 0; }

  void fire() override {
    if (!call()) return;
    if (!repeats_) invalidate();
  }

  // What the main run loop does when the fire date came.
  void fireFromRunLoop() {
    {
      std::lock_guard lock(mutex_);
      key_.reset();  // the scheduler has dropped the entry
    }
    if (!call()) return;
    if (!repeats_) {
      invalidate();
      return;
    }
    std::lock_guard lock(mutex_);
    if (!valid_ || key_) return;  // invalidated, or the callback scheduled it anew
    scheduleLocked(nextFireDate(fireDate_, interval_, base::Clock::currentDate()));
  }

 private:
  // Runs the callback unless invalid; the callback may invalidate the timer.
  bool call() {
    std::shared_ptr<Callback> callback;
    {
      std::lock_guard lock(mutex_);
      if (!valid_) return false;
      callback = callback_;
    }
    (*callback)(*this);
    return true;
  }

  void scheduleLocked(base::Date date) {
    fireDate_ = date;
    auto self = std::static_pointer_cast<RunLoopTimer>(shared_from_this());
    key_ = Scheduler::shared().add(date, [self] {
      main()->async([self] { self->fireFromRunLoop(); });
    });
  }

  const base::TimeInterval interval_;
  const bool repeats_;
  mutable std::mutex mutex_;
  bool valid_ = true;
  base::Date fireDate_;
  std::shared_ptr<Callback> callback_;
  std::optional<Scheduler::Key> key_;  // while the scheduler holds an entry
};

}  // namespace

std::shared_ptr<Timer> Timer::scheduled(base::TimeInterval interval, bool repeats, Callback callback) {
  auto timer = std::make_shared<RunLoopTimer>(std::max(interval, kMinimumInterval), repeats, std::move(callback));
  timer->schedule();
  return timer;
}

}  // namespace platform::dispatch
