#pragma once
#include <functional>
#include <memory>

#include "platform/base/Date.h"

namespace platform::dispatch {

// A timer on the main run loop, firing by base::Clock time, like the
// platform's scheduled timers: repeating or one-shot, invalidated explicitly
// or, when made with a weak target, as soon as the target is gone.
// The callback always runs on the main thread, whichever thread scheduled
// it. A repeating timer's next date is its previous one plus the interval;
// when the clock jumped past several, it fires once and keeps to its grid.
// A scheduled timer keeps its callback until invalidated or (one-shot) fired.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(Timer&)>;

  static std::shared_ptr<Timer> scheduled(base::TimeInterval interval, bool repeats, Callback callback);
  // The callback runs only while `target` lives; the timer invalidates itself
  // when it finds the target gone, so it never keeps its target alive.
  template <class T>
  static std::shared_ptr<Timer> scheduled(base::TimeInterval interval, const std::shared_ptr<T>& target,
                                          std::function<void(T&, Timer&)> callback, bool repeats) {
    std::weak_ptr<T> weak = target;
    return scheduled(interval, repeats, [weak, callback](Timer& timer) {
      if (auto strong = weak.lock()) {
        callback(*strong, timer);
      } else {
        timer.invalidate();
      }
    });
  }

  virtual ~Timer() = default;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
  virtual base::Date fireDate() const = 0;
  virtual base::TimeInterval timeInterval() const = 0;
  // Fires now (on the calling thread); a one-shot timer is then invalid.
  virtual void fire() = 0;
};
using TimerPtr = std::shared_ptr<Timer>;

}  // namespace platform::dispatch
