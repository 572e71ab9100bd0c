/*
 * Turns the touches on a view into a drag with a state, a translation and a velocity. Positions
 * are kept in window coordinates and converted to a view's only when asked for. Each touch event
 * first updates the finger count or the last sample and then sets the state, so code that runs on
 * a state change reads values that already include that event.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/ui/View.h"

namespace platform::ui {

namespace {
// Seconds a finger may stand still before it lifts and still fling.
constexpr double kRestBeforeLift = 0.1;
}  // namespace

// Converts both ends of the vector and subtracts, so the view's position cancels out and only its
// scale or rotation counts. For an unscaled view at (100, 50), the vector (10, 0) gives (-90, -50)
// less (-100, -50), again (10, 0).
Point PanGestureRecognizer::vectorInView(Point vector, const View* view) {
  if (!view) return vector;
  Point origin = view->convertPointFromView({0, 0}, nullptr);
  Point tip = view->convertPointFromView(vector, nullptr);
  return {tip.x - origin.x, tip.y - origin.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  Point p = locationInView(nullptr);
  return vectorInView({p.x - start_.x, p.y - start_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  // Move the origin so that the translation now reads `translation`.
  Point inWindow = translation;
  if (view) {
    Point origin = view->convertPointToView({0, 0}, nullptr);
    Point tip = view->convertPointToView(translation, nullptr);
    inWindow = {tip.x - origin.x, tip.y - origin.y};
  }
  Point p = locationInView(nullptr);
  start_ = {p.x - inWindow.x, p.y - inWindow.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorInView(velocity_, view); }

void PanGestureRecognizer::touchesBegan(const Touches& touches, const Event*) {
  down_ += long(touches.size());
  if (down_ > maximumTouches_) {
    if (state() == State::possible) setState(State::failed);
    return;
  }
  // The centroid jumps when a finger comes down: count on from there.
  Point p = locationInView(nullptr);
  if (state() == State::possible) {
    start_ = p;
  } else {
    // Carries the translation across the jump: with start_ at 100, last_ at 130 and the new
    // centroid at 180, start_ becomes 150 and the translation still reads 30.
    Point t = {last_.x - start_.x, last_.y - start_.y};
    start_ = {p.x - t.x, p.y - t.y};
  }
  last_ = p;
  lastTime_ = touches.front()->timestamp();
}

void PanGestureRecognizer::touchesMoved(const Touches& touches, const Event*) {
  Point p = locationInView(nullptr);
  double t = touches.front()->timestamp();
  // Two samples with the same timestamp would divide by zero, so the earlier velocity stays.
  if (t > lastTime_) velocity_ = {(p.x - last_.x) / (t - lastTime_), (p.y - last_.y) / (t - lastTime_)};
  last_ = p;
  lastTime_ = t;
  if (state() == State::possible) {
    if (down_ < minimumTouches_) return;
    switch (beginningAfterMove()) {
      case Beginning::begin: setState(State::began); break;
      case Beginning::fail: setState(State::failed); break;
      case Beginning::wait: break;
    }
  } else if (state() == State::began || state() == State::changed) {
    setState(State::changed);
  }
}

PanGestureRecognizer::Beginning PanGestureRecognizer::beginningAfterMove() {
  // start_ is not moved when the pan begins, so the first translation reported already holds the
  // distance that began it.
  Point t = translationInView(nullptr);
  return std::hypot(t.x, t.y) >= hysteresis ? Beginning::begin : Beginning::wait;
}

void PanGestureRecognizer::touchesEnded(const Touches& touches, const Event*) {
  down_ = std::max(0L, down_ - long(touches.size()));
  // A finger that stood still before it lifted throws nothing.
  if (!touches.empty() && touches.front()->timestamp() - lastTime_ > kRestBeforeLift) velocity_ = {};
  if (state() == State::possible) {
    if (down_ == 0) setState(State::failed);
  } else if (state() == State::began || state() == State::changed) {
    // With a minimum of two, lifting one of two fingers ends the pan though one is still down.
    if (down_ < minimumTouches_) {
      setState(State::ended);
    } else {
      Point p = locationInView(nullptr);
      Point t = {last_.x - start_.x, last_.y - start_.y};
      start_ = {p.x - t.x, p.y - t.y};
      last_ = p;
    }
  }
}

void PanGestureRecognizer::touchesCancelled(const Touches&, const Event*) {
  setState(state() == State::possible ? State::failed : State::cancelled);
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  down_ = 0;
  start_ = last_ = velocity_ = {};
  lastTime_ = 0;
}

}  // namespace platform::ui
