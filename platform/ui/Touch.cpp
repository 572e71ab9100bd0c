/*
 * Stores a finger's current and previous places in window coordinates and converts either one when
 * a view asks.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Touch::Touch(std::shared_ptr<Window> window, Point locationInWindow, base::TimeInterval timestamp, int tapCount)
    : window_(window), location_(locationInWindow), previousLocation_(locationInWindow), timestamp_(timestamp),
      tapCount_(tapCount) {}

Point Touch::locationInView(const View* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFromView(previousLocation_, nullptr) : previousLocation_;
}

void Touch::update(TouchPhase phase, Point locationInWindow, base::TimeInterval timestamp) {
  // Must come before location_ is overwritten: a move from 10 to 14 then keeps 10 as the previous
  // place, and a drag can read its step of 4.
  previousLocation_ = location_;
  location_ = locationInWindow;
  phase_ = phase;
  timestamp_ = timestamp;
}

}  // namespace platform::ui
