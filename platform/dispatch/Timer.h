#pragma once
#include <functional>
#include <memory>

#include "platform/base/Date.h"

namespace platform::dispatch {

// A timer on the main run loop, firing by base::Clock time, like the
// platform's scheduled timers: repeating or one-shot, invalidated explicitly.
// The callback always runs on the main thread, whichever thread scheduled
// it. A repeating timer's next date is its previous one plus the interval;
// when the clock jumped past several, it fires once and keeps to its grid.
// A scheduled timer keeps its callback until invalidated or (one-shot) fired,
// so a callback that must not keep its owner alive captures it weakly. The
// timer that holds a target weakly for the app's screens and managers is
// platform::components::WeakTargetTimer.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(Timer&)>;

  static std::shared_ptr<Timer> scheduled(base::TimeInterval interval, bool repeats, Callback callback);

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
