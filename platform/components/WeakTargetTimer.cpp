/*
 * Runs an action on a dispatch queue after an interval, once or repeatedly, for as long as its
 * target lives. Each firing is posted separately: scheduleAt posts it, fireFromQueue runs the
 * action and then schedules the next. The mutex guards the validity, generation, date and action,
 * and is released before the action is called.
 */
#include "platform/components/WeakTargetTimer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace platform::components {

namespace {

// Keeps a repeating timer of interval 0 from firing without end.
constexpr base::TimeInterval kMinimumInterval = 0.0001;

// The first point of the grid previous + k × interval after `now`.
base::Date nextOnGrid(base::Date previous, base::TimeInterval interval, base::Date now) {
  double prev = previous.timeIntervalSince1970();
  double next = prev + interval;
  double limit = now.timeIntervalSince1970();
  // Jumps over missed points in one step. With previous 100, interval 10 and now 137, floor(3.7) +
  // 1 = 4 gives 140; the loop after it makes up for rounding.
  if (next <= limit) next = prev + interval * (std::floor((limit - prev) / interval) + 1);
  while (next <= limit) next += interval;
  return base::Date::fromTimeIntervalSince1970(next);
}

}  // namespace

WeakTargetTimer::WeakTargetTimer(base::TimeInterval interval, Call call, base::Any userInfo, bool repeats,
                                 QueuePtr queue)
    : interval_(std::max(interval, kMinimumInterval)),
      repeats_(repeats),
      userInfo_(std::move(userInfo)),
      queue_(queue ? std::move(queue) : dispatch::main()),
      call_(std::move(call)) {}

WeakTargetTimer::~WeakTargetTimer() { invalidate(); }

void WeakTargetTimer::schedule() {
  std::unique_lock lock(mutex_);
  if (!valid_ || scheduled_) return;
  // Set under the lock, so of two threads calling at once just one starts the timer.
  scheduled_ = true;
  // scheduleAt locks the same non-recursive mutex, so it has to be free by then.
  lock.unlock();
  scheduleAt(base::Clock::currentDate().dateByAddingTimeInterval(interval_));
}

void WeakTargetTimer::scheduleAt(base::Date date) {
  unsigned long generation;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    fireDate_ = date;
    generation = ++generation_;
  }
  // The pending firing holds the timer weakly: its owner decides how long it lives.
  std::weak_ptr<WeakTargetTimer> weak = weak_from_this();
  double delay = date.timeIntervalSinceDate(base::Clock::currentDate());
  dispatch::after(delay, queue_, [weak, generation] {
    if (auto self = weak.lock()) self->fireFromQueue(generation);
  });
}

void WeakTargetTimer::fireFromQueue(unsigned long generation) {
  base::Date fired;
  {
    std::lock_guard lock(mutex_);
    if (!valid_ || generation != generation_) return;
    fired = fireDate_;
  }
  if (!callAction()) return;
  if (!repeats_) {
    invalidate();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // The action may have invalidated it.
    if (!valid_ || generation != generation_) return;
  }
  // Counted from the planned date, not from when the action finished, so delays do not add up.
  scheduleAt(nextOnGrid(fired, interval_, base::Clock::currentDate()));
}

bool WeakTargetTimer::callAction() {
  Call call;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return false;
    // Calling a copy without the lock lets the action use the timer, even invalidate it, without
    // deadlock or destroying the function being run.
    call = call_;
  }
  if (call(*this)) return true;
  invalidate();  // the target has gone
  return false;
}

void WeakTargetTimer::fire() {
  if (!callAction()) return;
  // For a one-shot timer this also disarms the firing still pending on the queue.
  if (!repeats_) invalidate();
}

void WeakTargetTimer::invalidate() {
  // Declared before the lock, so it is destroyed after it: releasing what the action captured may
  // run code that calls back into the timer.
  Call dropped;  // released outside the lock
  std::lock_guard lock(mutex_);
  if (!valid_) return;
  valid_ = false;
  ++generation_;
  dropped = std::move(call_);
}

bool WeakTargetTimer::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

base::TimeInterval WeakTargetTimer::tolerance() const {
  std::lock_guard lock(mutex_);
  return tolerance_;
}

void WeakTargetTimer::setTolerance(base::TimeInterval tolerance) {
  std::lock_guard lock(mutex_);
  tolerance_ = std::max(0.0, tolerance);
}

base::Date WeakTargetTimer::fireDate() const {
  std::lock_guard lock(mutex_);
  // While the action runs from the queue, this is still the date of that firing.
  return fireDate_;
}

}  // namespace platform::components
