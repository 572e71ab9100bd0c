#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/base/Any.h"
#include "platform/base/Date.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::components {

// A timer that holds its target weakly and fires on a dispatch queue (the
// main queue unless told otherwise), by base::Clock time.
//
// - It never keeps its target alive: when the target has gone, the next
//   firing invalidates the timer instead of calling anything.
// - Its owner keeps it: the last reference going invalidates it, so a timer
//   replaced in a field never fires again.
// - invalidate() may be called from any thread; after it returns no new
//   firing starts.
// - A repeating timer keeps to its grid (start + k × interval); when the
//   clock jumped past several firings it fires once.
class WeakTargetTimer : public std::enable_shared_from_this<WeakTargetTimer> {
 public:
  using QueuePtr = std::shared_ptr<dispatch::Queue>;
  template <class T>
  using Action = std::type_identity_t<std::function<void(T&, WeakTargetTimer&)>>;

  // Made and started: the first firing comes `interval` seconds from now.
  // `queue` nullptr is the main queue.
  template <class T>
  static std::shared_ptr<WeakTargetTimer> scheduledTimerWithTimeInterval(base::TimeInterval interval,
                                                                         const std::shared_ptr<T>& target,
                                                                         Action<T> action, base::Any userInfo,
                                                                         bool repeats, QueuePtr queue = nullptr) {
    auto timer = timerWithTimeInterval<T>(interval, target, std::move(action), std::move(userInfo), repeats,
                                          std::move(queue));
    timer->schedule();
    return timer;
  }

  // Made but not started: schedule() starts it.
  template <class T>
  static std::shared_ptr<WeakTargetTimer> timerWithTimeInterval(base::TimeInterval interval,
                                                                const std::shared_ptr<T>& target, Action<T> action,
                                                                base::Any userInfo, bool repeats,
                                                                QueuePtr queue = nullptr) {
    std::weak_ptr<T> weak = target;
    auto call = [weak, action = std::move(action)](WeakTargetTimer& timer) {
      auto strong = weak.lock();
      if (!strong) return false;
      if (action) action(*strong, timer);
      return true;
    };
    return std::shared_ptr<WeakTargetTimer>(
        new WeakTargetTimer(interval, std::move(call), std::move(userInfo), repeats, std::move(queue)));
  }

  ~WeakTargetTimer();
  WeakTargetTimer(const WeakTargetTimer&) = delete;
  WeakTargetTimer& operator=(const WeakTargetTimer&) = delete;

  // Starts the timer; nothing when it was started before or is invalid.
  void schedule();
  // Runs the action now, on the calling thread, without changing the
  // schedule; a one-shot timer is invalid afterwards.
  void fire();
  void invalidate();
  bool isValid() const;

  base::TimeInterval timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  const base::Any& userInfo() const { return userInfo_; }
  // Recorded only: firings come at their exact dates here.
  base::TimeInterval tolerance() const;
  void setTolerance(base::TimeInterval tolerance);
  // The next firing date (distant past before scheduling).
  base::Date fireDate() const;

 private:
  using Call = std::function<bool(WeakTargetTimer&)>;
  WeakTargetTimer(base::TimeInterval interval, Call call, base::Any userInfo, bool repeats, QueuePtr queue);

  void scheduleAt(base::Date date);  // with mutex_ held
  void fireFromQueue(unsigned long generation);
  // Calls the action unless invalid; false when nothing was called.
  bool callAction();

  const base::TimeInterval interval_;
  const bool repeats_;
  const base::Any userInfo_;
  QueuePtr queue_;
  mutable std::mutex mutex_;
  Call call_;
  bool valid_ = true;
  bool scheduled_ = false;
  unsigned long generation_ = 0;  // a pending firing of an older generation does nothing
  base::Date fireDate_ = base::Date::distantPast();
  base::TimeInterval tolerance_ = 0;
};
using WeakTargetTimerPtr = std::shared_ptr<WeakTargetTimer>;

}  // namespace platform::components
