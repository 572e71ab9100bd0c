/*
 * Supplies the time from the system, from the system plus an offset, or from a value moved by
 * hand, and tells listeners when that time jumps. A move changes the state under its lock,
 * releases it and then notifies, so a listener can call now() without deadlock. The current clock
 * sits in a slot with its own mutex, and replacing it notifies the listeners of the clock that
 * leaves.
 */
#include "platform/base/Clock.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace platform::base {

struct Clock::Listeners {
  std::mutex mutex;
  int next = 1;
  std::map<int, Listener> byToken;
};

std::shared_ptr<Clock::Listeners> Clock::makeListeners() { return std::make_shared<Listeners>(); }

int Clock::addListener(Listener listener) {
  std::lock_guard lock(listeners_->mutex);
  // The counter only goes up, so a removed token is not handed out again.
  int token = listeners_->next++;
  listeners_->byToken.emplace(token, std::move(listener));
  return token;
}

void Clock::removeListener(int token) {
  std::lock_guard lock(listeners_->mutex);
  listeners_->byToken.erase(token);
}

void Clock::notifyListeners() {
  // Listeners run from a copy without the lock, so they may add or remove listeners themselves. A
  // listener removed during the calls can therefore still be called once more.
  std::vector<Listener> copy;
  {
    std::lock_guard lock(listeners_->mutex);
    for (auto& [token, l] : listeners_->byToken) copy.push_back(l);
  }
  for (auto& l : copy) l();
}

namespace {
std::mutex g_currentMutex;
// Never destroyed: worker and timer threads may still read the time while
// the process exits.
std::shared_ptr<Clock>& currentSlot() {
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}
}  // namespace

std::shared_ptr<Clock> Clock::current() {
  std::lock_guard lock(g_currentMutex);
  return currentSlot();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  // Declared outside the lock so that the old clock is notified, and possibly destroyed, after the
  // unlock; a listener that calls current() would otherwise deadlock.
  std::shared_ptr<Clock> old;
  {
    std::lock_guard lock(g_currentMutex);
    old = std::move(currentSlot());
    currentSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
  }
  // Waiters on the old clock must look at the new one.
  old->notifyListeners();
}

Date SystemClock::now() const {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return Date::fromTimeIntervalSince1970(static_cast<double>(us) / 1e6);
}

void SystemClock::sleep(TimeInterval seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct OffsetClock::State {
  mutable std::mutex mutex;
  TimeInterval offset = 0;
};

OffsetClock::OffsetClock(TimeInterval offset) : state_(std::make_shared<State>()) { state_->offset = offset; }

Date OffsetClock::now() const { return SystemClock().now().dateByAddingTimeInterval(offset()); }

// This clock ticks at the system's rate, so its seconds are real ones.
void OffsetClock::sleep(TimeInterval seconds) { SystemClock().sleep(seconds); }

TimeInterval OffsetClock::offset() const {
  std::lock_guard lock(state_->mutex);
  return state_->offset;
}

void OffsetClock::advance(TimeInterval seconds) {
  {
    std::lock_guard lock(state_->mutex);
    // Moves add up: 60 and then -20 leave the offset 40 higher.
    state_->offset += seconds;
  }
  notifyListeners();
}

struct ManualClock::State {
  mutable std::mutex mutex;
  Date now;
};

ManualClock::ManualClock(Date start) : state_(std::make_shared<State>()) { state_->now = start; }

Date ManualClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

void ManualClock::advance(TimeInterval seconds) {
  {
    std::lock_guard lock(state_->mutex);
    state_->now = state_->now.dateByAddingTimeInterval(seconds);
  }
  notifyListeners();
}

void ManualClock::set(Date date) {
  {
    std::lock_guard lock(state_->mutex);
    state_->now = date;
  }
  notifyListeners();
}

}  // namespace platform::base
