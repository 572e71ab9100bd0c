#pragma once
#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

enum SwipeGestureRecognizerDirection : std::uint32_t {
  SwipeGestureRecognizerDirectionRight = 1 << 0,
  SwipeGestureRecognizerDirectionLeft = 1 << 1,
  SwipeGestureRecognizerDirectionUp = 1 << 2,
  SwipeGestureRecognizerDirectionDown = 1 << 3,
};

// Recognises a quick stroke of at least minimumDistance points, mainly
// along one of the allowed directions (default right), made within
// maximumDuration seconds of the fingers coming down (touch timestamps).
// A stroke that goes mainly another way, or is too slow, fails.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double minimumDistance = 50;
  static constexpr double maximumDuration = 0.5;

  using GestureRecognizer::GestureRecognizer;

  std::uint32_t direction() const { return direction_; }
  void setDirection(std::uint32_t direction) { direction_ = direction; }
  long numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(long touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;
  void reset() override;

 private:
  // Recognises or fails once the stroke is long enough; false while it is not.
  bool judge(double timestamp);

  std::uint32_t direction_ = SwipeGestureRecognizerDirectionRight;
  long touchesRequired_ = 1;
  long down_ = 0;
  bool started_ = false;
  Point start_;
  double startTime_ = 0;
};

}  // namespace platform::ui
