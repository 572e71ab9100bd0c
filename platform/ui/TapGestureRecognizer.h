#pragma once
#include <memory>
#include <vector>

#include "platform/ui/GestureRecognizer.h"

namespace platform::dispatch {
class Timer;
}

namespace platform::ui {

// Recognises a number of taps made with a number of fingers. It fails when
// a finger moves more than `allowableMovement` points, when more fingers
// come down than required, or when the next tap does not begin within
// maximumTapInterval seconds of the last one lifting (by base::Clock).
class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double maximumTapInterval = 0.35;
  static constexpr double allowableMovement = 10;

  using GestureRecognizer::GestureRecognizer;
  ~TapGestureRecognizer() override;

  long numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(long taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
  long numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(long touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;
  void touchBeganElsewhere(const Touch& touch) override;
  void reset() override;

 protected:
  bool yieldsToControls() const override { return tapsRequired_ == 1 && touchesRequired_ == 1; }

 private:
  void stopTimer();

  long tapsRequired_ = 1;
  long touchesRequired_ = 1;
  long tapsDone_ = 0;
  long down_ = 0;          // fingers down in this tap
  long mostDown_ = 0;      // most fingers down at once in this tap
  double lastLiftTime_ = 0;
  std::vector<std::pair<const Touch*, Point>> starts_;  // window coordinates
  std::shared_ptr<dispatch::Timer> timer_;
};

}  // namespace platform::ui
