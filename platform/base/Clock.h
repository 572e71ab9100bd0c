#pragma once
#include <functional>
#include <memory>

#include "platform/base/Date.h"

namespace platform::base {

// Everything in the app that reads the time reads it here, so tests can run
// on a manual clock: timers and delayed work fire by this clock, and a
// blocking sleep on a manual clock advances it instead of waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date now() const = 0;
  // Blocks the calling thread for `seconds` of this clock's time.
  virtual void sleep(TimeInterval seconds) = 0;
  virtual bool isManual() const { return false; }

  // Called (on the thread that moved the time) whenever this clock's time
  // jumps, so run loops waiting for a deadline can look again.
  using Listener = std::function<void()>;
  int addListener(Listener listener);
  void removeListener(int token);

  static std::shared_ptr<Clock> current();
  static void setCurrent(std::shared_ptr<Clock> clock);  // nullptr restores the system clock
  static Date currentDate() { return current()->now(); }

 protected:
  void notifyListeners();

 private:
  struct Listeners;
  std::shared_ptr<Listeners> listeners_ = makeListeners();
  static std::shared_ptr<Listeners> makeListeners();
};

class SystemClock final : public Clock {
 public:
  Date now() const override;
  void sleep(TimeInterval seconds) override;
};

// The system clock moved on by an offset, and ticking from there: the app
// lives at a later time (a walk meets what happens just before the next
// programme) while playback, timers and countdowns keep running. Moving it
// wakes what waits for a deadline, as ManualClock's moves do.
class OffsetClock final : public Clock {
 public:
  explicit OffsetClock(TimeInterval offset = 0);
  Date now() const override;
  void sleep(TimeInterval seconds) override;
  TimeInterval offset() const;
  // Moves the time on by `seconds` (back when negative).
  void advance(TimeInterval seconds);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date::fromTimeIntervalSince1970(1500000000.0));
  Date now() const override;
  void sleep(TimeInterval seconds) override { advance(seconds); }
  bool isManual() const override { return true; }
  void advance(TimeInterval seconds);
  void set(Date date);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::base
