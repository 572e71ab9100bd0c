/*
 * Turns touch callbacks and a one-shot timer into gesture states. touchesBegan counts fingers in
 * down_ and, once enough are down, notes the start point and schedules the timer, whose callback
 * moves the state to began. Moving too far or lifting before that fails the gesture, and reset
 * clears the count, start point and timer.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/dispatch/Timer.h"

namespace platform::ui {

LongPressGestureRecognizer::~LongPressGestureRecognizer() { stopTimer(); }

void LongPressGestureRecognizer::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void LongPressGestureRecognizer::touchesBegan(const Touches& touches, const Event*) {
  if (state() != State::possible) return;
  down_ += long(touches.size());
  // With two fingers required, the first is only counted, the second starts the timer, and a third
  // fails a gesture that is still possible.
  if (down_ > touchesRequired_) {
    setState(State::failed);
    return;
  }
  if (down_ < touchesRequired_) return;
  start_ = locationInView(nullptr);
  // The weak pointer lets the recognizer die while the timer is pending. The callback checks the
  // state again because failing does not stop the timer.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = dispatch::Timer::scheduled(minimumPressDuration_, false, [weak](dispatch::Timer&) {
    auto self = weak.lock();
    if (self && self->state() == State::possible && self->numberOfTouches() > 0) self->setState(State::began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const Touches&, const Event*) {
  if (state() == State::possible) {
    Point p = locationInView(nullptr);
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) setState(State::failed);
  } else if (state() == State::began || state() == State::changed) {
    setState(State::changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& touches, const Event*) {
  down_ = std::max(0L, down_ - long(touches.size()));
  if (state() == State::possible) {
    setState(State::failed);
  } else if ((state() == State::began || state() == State::changed) && down_ < touchesRequired_) {
    setState(State::ended);
  }
}

void LongPressGestureRecognizer::touchesCancelled(const Touches&, const Event*) {
  setState(state() == State::possible ? State::failed : State::cancelled);
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  stopTimer();
  down_ = 0;
  start_ = {};
}

}  // namespace platform::ui
