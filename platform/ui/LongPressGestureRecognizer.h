#pragma once
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace platform::dispatch {
class Timer;
}

namespace platform::ui {

// Recognises fingers held down for minimumPressDuration seconds (by
// base::Clock, through a main-run-loop timer) without moving more than
// allowableMovement points: began when the time is up, changed on each
// move after that, ended when the fingers lift. Lifting or moving away
// earlier fails it.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;

  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds < 0 ? 0 : seconds; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }
  long numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(long touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;
  void reset() override;

 private:
  void stopTimer();

  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
  long touchesRequired_ = 1;
  long down_ = 0;
  Point start_;  // centroid when the fingers came down, window coordinates
  std::shared_ptr<dispatch::Timer> timer_;
};

}  // namespace platform::ui
