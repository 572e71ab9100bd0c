/*
 * Recognizes a set number of taps made with a set number of fingers. Each tap runs from the first
 * finger down to the last one up, and the gesture fails on extra fingers, too much movement or too
 * long a pause. Counts build up across taps while the state stays possible, and reset clears them
 * for the next attempt.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/dispatch/Timer.h"

namespace platform::ui {

namespace {
double now() { return base::Clock::currentDate().timeIntervalSince1970(); }
}  // namespace

TapGestureRecognizer::~TapGestureRecognizer() { stopTimer(); }

void TapGestureRecognizer::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void TapGestureRecognizer::touchesBegan(const Touches& touches, const Event*) {
  if (state() != State::possible) return;
  stopTimer();
  // Applies only to the first finger of a follow-up tap. The clock is checked as well as the
  // timer, since the timer may not have fired yet when a late touch arrives.
  if (tapsDone_ > 0 && down_ == 0 && now() - lastLiftTime_ > maximumTapInterval) {
    setState(State::failed);
    return;
  }
  // The raw pointer only identifies the touch in touchesMoved and is never dereferenced.
  for (auto& touch : touches) starts_.push_back({touch.get(), touch->locationInView(nullptr)});
  down_ += long(touches.size());
  // Keeps the peak, so fingers may land and lift at different moments: two landing one after the
  // other still count as a two-finger tap.
  mostDown_ = std::max(mostDown_, down_);
  if (down_ > touchesRequired_) setState(State::failed);
}

void TapGestureRecognizer::touchesMoved(const Touches& touches, const Event*) {
  if (state() != State::possible) return;
  for (auto& touch : touches) {
    for (auto& [t, start] : starts_) {
      if (t != touch.get()) continue;
      Point p = touch->locationInView(nullptr);
      if (std::hypot(p.x - start.x, p.y - start.y) > allowableMovement) {
        setState(State::failed);
        return;
      }
    }
  }
}

void TapGestureRecognizer::touchesEnded(const Touches& touches, const Event* event) {
  if (state() != State::possible) return;
  // The lift position goes through the movement check too, so a finger that ends too far away
  // fails the gesture.
  touchesMoved(touches, event);
  if (state() != State::possible) return;
  down_ = std::max(0L, down_ - long(touches.size()));
  if (down_ > 0) return;
  // Too many fingers already failed in touchesBegan, so this catches a tap made with too few.
  if (mostDown_ != touchesRequired_) {
    setState(State::failed);
    return;
  }
  ++tapsDone_;
  // The peak and start points belong to one tap; tapsDone_ carries over to the next.
  mostDown_ = 0;
  starts_.clear();
  if (tapsDone_ >= tapsRequired_) {
    setState(State::recognized);
    return;
  }
  // Wait for the next tap; without one in time the gesture fails.
  lastLiftTime_ = now();
  // The weak pointer keeps a pending timer from prolonging the recognizer's life, and the state
  // check leaves an already decided gesture alone.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = dispatch::Timer::scheduled(maximumTapInterval, false, [weak](dispatch::Timer&) {
    if (auto self = weak.lock(); self && self->state() == State::possible) self->setState(State::failed);
  });
}

void TapGestureRecognizer::touchesCancelled(const Touches&, const Event*) { setState(State::failed); }

void TapGestureRecognizer::touchBeganElsewhere(const Touch&) {
  // A finger put down on another view is not the next tap of this one.
  if (state() == State::possible && tapsDone_ > 0 && tapsDone_ < tapsRequired_ && down_ == 0) setState(State::failed);
}

// The timer is stopped here so that a wait left from the previous attempt cannot fail the next
// one.
void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  stopTimer();
  tapsDone_ = 0;
  down_ = 0;
  mostDown_ = 0;
  starts_.clear();
}

}  // namespace platform::ui
