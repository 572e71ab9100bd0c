/*
 * Judges a finger stroke from its start point, current point and touch timestamps. touchesBegan
 * waits until the required number of fingers is down and records the start; moves then call judge,
 * which settles the state once the stroke is long enough. Lifting the fingers earlier fails it,
 * and reset clears the record for the next attempt.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace platform::ui {

void SwipeGestureRecognizer::touchesBegan(const Touches& touches, const Event*) {
  if (state() != State::possible) return;
  down_ += long(touches.size());
  // Too many fingers, or one added after the stroke started, spoil it.
  if (down_ > touchesRequired_ || started_) {
    setState(State::failed);
    return;
  }
  // With two fingers required, the first only raises down_ to 1 and the second starts the stroke.
  if (down_ == touchesRequired_) {
    started_ = true;
    start_ = locationInView(nullptr);
    startTime_ = touches.front()->timestamp();
  }
}

bool SwipeGestureRecognizer::judge(double timestamp) {
  Point p = locationInView(nullptr);
  double dx = p.x - start_.x, dy = p.y - start_.y;
  bool horizontal = std::abs(dx) >= std::abs(dy);
  double along = horizontal ? std::abs(dx) : std::abs(dy);
  double across = horizontal ? std::abs(dy) : std::abs(dx);
  if (along < minimumDistance) return false;
  std::uint32_t way = horizontal ? (dx > 0 ? SwipeGestureRecognizerDirectionRight : SwipeGestureRecognizerDirectionLeft)
                                 : (dy > 0 ? SwipeGestureRecognizerDirectionDown : SwipeGestureRecognizerDirectionUp);
  // Mainly along the direction: within about 27 degrees of it.
  bool straight = across <= along / 2;
  bool quick = timestamp - startTime_ <= maximumDuration;
  // A move of (60, 20) gives along 60 and across 20, within 30, so it is straight; (60, 40) is not
  // and fails.
  setState((direction_ & way) && straight && quick ? State::recognized : State::failed);
  return true;
}

void SwipeGestureRecognizer::touchesMoved(const Touches& touches, const Event*) {
  if (state() != State::possible || !started_) return;
  double t = touches.front()->timestamp();
  // A stroke still too short fails on the first move after its time is up, without waiting for the
  // lift.
  if (!judge(t) && t - startTime_ > maximumDuration) setState(State::failed);
}

void SwipeGestureRecognizer::touchesEnded(const Touches& touches, const Event*) {
  if (state() != State::possible) return;
  if (!started_ || !judge(touches.front()->timestamp())) setState(State::failed);
}

void SwipeGestureRecognizer::touchesCancelled(const Touches&, const Event*) { setState(State::failed); }

void SwipeGestureRecognizer::reset() {
  GestureRecognizer::reset();
  down_ = 0;
  started_ = false;
  start_ = {};
  startTime_ = 0;
}

}  // namespace platform::ui
