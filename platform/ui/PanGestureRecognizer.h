#pragma once
#include <limits>

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

// Recognises fingers dragged across the view: began once they moved
// `hysteresis` points from where they came down, changed on each move, ended
// when they lift. The translation is measured from where the fingers came
// down; the velocity from the last two moves' touch timestamps.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double hysteresis = 10;

  using GestureRecognizer::GestureRecognizer;

  long minimumNumberOfTouches() const { return minimumTouches_; }
  void setMinimumNumberOfTouches(long touches) { minimumTouches_ = touches < 1 ? 1 : touches; }
  long maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(long touches) { maximumTouches_ = touches; }

  // In `view`'s coordinates (the window's for nullptr).
  Point translationInView(const View* view) const;
  Point translationInView(const std::shared_ptr<View>& view) const { return translationInView(view.get()); }
  void setTranslation(Point translation, const View* view);
  void setTranslation(Point translation, const std::shared_ptr<View>& view) { setTranslation(translation, view.get()); }
  // Points per second.
  Point velocityInView(const View* view) const;
  Point velocityInView(const std::shared_ptr<View>& view) const { return velocityInView(view.get()); }

  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;
  void reset() override;

 protected:
  enum class Beginning { wait, begin, fail };
  // Asked on each move while the gesture is possible and enough fingers are
  // down: whether the move so far begins the pan. The default begins once
  // the fingers are `hysteresis` points from where they came down, in any
  // direction.
  virtual Beginning beginningAfterMove();

 private:
  // A vector given in window coordinates, in `view`'s.
  static Point vectorInView(Point vector, const View* view);

  long minimumTouches_ = 1;
  long maximumTouches_ = std::numeric_limits<long>::max();
  long down_ = 0;
  Point start_;  // where the translation counts from, window coordinates
  Point last_;
  double lastTime_ = 0;
  Point velocity_;  // window coordinates
};

}  // namespace platform::ui
