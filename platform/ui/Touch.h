#pragma once
#include <memory>
#include <vector>

#include "platform/base/Date.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

// One finger on the screen. Its location is kept in window coordinates and
// converted on request, so a touch answers for any view of its window.
class Touch {
 public:
  Touch(std::shared_ptr<Window> window, Point locationInWindow, base::TimeInterval timestamp, int tapCount = 1);

  TouchPhase phase() const { return phase_; }
  base::TimeInterval timestamp() const { return timestamp_; }
  int tapCount() const { return tapCount_; }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // The view that was hit when the touch began.
  std::shared_ptr<View> view() const { return view_.lock(); }

  // In `view`'s coordinates; in the window's for nullptr.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point locationInView(const std::shared_ptr<View>& view) const { return locationInView(view.get()); }
  Point previousLocationInView(const std::shared_ptr<View>& view) const { return previousLocationInView(view.get()); }

  // Moves the touch on: the driver of touches (window delivery, tests).
  void update(TouchPhase phase, Point locationInWindow, base::TimeInterval timestamp);
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  void setTapCount(int count) { tapCount_ = count; }

  // The recognisers that receive this touch, fixed when it began.
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  void setGestureRecognizers(std::vector<std::shared_ptr<GestureRecognizer>> recognizers) {
    recognizers_ = std::move(recognizers);
  }

 private:
  TouchPhase phase_ = TouchPhase::began;
  std::weak_ptr<Window> window_;
  std::weak_ptr<View> view_;
  Point location_;
  Point previousLocation_;
  base::TimeInterval timestamp_;
  int tapCount_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};
using TouchPtr = std::shared_ptr<Touch>;
using Touches = std::vector<TouchPtr>;

// What kind of motion a motion event is.
enum class EventSubtype { none, motionShake };

// The event a set of touches belongs to, or a motion of the device (a shake).
class Event {
 public:
  enum class Type { touches, motion };
  Event(Type type, base::TimeInterval timestamp, Touches allTouches = {})
      : type_(type), timestamp_(timestamp), allTouches_(std::move(allTouches)) {}
  Event(Type type, EventSubtype subtype, base::TimeInterval timestamp)
      : type_(type), subtype_(subtype), timestamp_(timestamp) {}

  Type type() const { return type_; }
  EventSubtype subtype() const { return subtype_; }
  base::TimeInterval timestamp() const { return timestamp_; }
  const Touches& allTouches() const { return allTouches_; }

 private:
  Type type_;
  EventSubtype subtype_ = EventSubtype::none;
  base::TimeInterval timestamp_;
  Touches allTouches_;
};

}  // namespace platform::ui
