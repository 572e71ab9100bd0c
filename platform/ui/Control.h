#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

// The platform's control states: bits, normal being none of them.
enum ControlState : std::uint32_t {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

// The platform's control events, with its bit values.
enum ControlEvents : std::uint64_t {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventPrimaryActionTriggered = 1 << 13,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEditingEvents = 0x000F0000,
  ControlEventAllEvents = 0xFFFFFFFF,
};

enum class ControlContentHorizontalAlignment { center, left, right, fill, leading, trailing };
enum class ControlContentVerticalAlignment { center, top, bottom, fill };

// The base of controls: state (enabled, selected, highlighted), target-action
// and the tracking of one finger.
//
// Targets: the platform sends a selector to a target object; here a target is
// an identity (usually the owner's `this`) and the action a function. One
// target may register several actions; they run in the order added.
//
// Touches: a touch that begins on an enabled control highlights it and sends
// touch-down; moving sends drag inside/outside (and enter/exit when it
// crosses the edge) and highlights only while inside; lifting sends
// touch-up-inside or touch-up-outside, a cancel sends touch-cancel. "Inside"
// is the bounds grown by 70 points on each side, the slack the platform
// allows a finger that slides off. A disabled control handles no touch: it
// passes them up the responder chain and sends nothing.
class Control : public View {
 public:
  using Action = std::function<void(Control& sender, const Event* event)>;

  static constexpr double kTouchSlack = 70;

  using View::View;
  ~Control() override;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  // The ControlState bits of the present state.
  std::uint32_t state() const;

  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment);
  ControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment alignment);

  // Target-action.
  void addTarget(const void* target, Action action, std::uint64_t events);
  // Stops `target`'s actions for `events` (nullptr: every target's).
  void removeTarget(const void* target, std::uint64_t events = ControlEventAllEvents);
  // Each distinct target, in the order first added.
  std::vector<const void*> allTargets() const;
  std::uint64_t allControlEvents() const;
  // Runs the actions of each event bit in `events`, lowest bit first, as a
  // real interaction would (the event is null).
  void sendActionsForControlEvents(std::uint64_t events);

  // Tracking.
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  // Override points: begin answers whether to keep tracking the touch.
  virtual bool beginTrackingWithTouch(const Touch& touch, const Event* event) { return true; }
  virtual bool continueTrackingWithTouch(const Touch& touch, const Event* event) { return true; }
  virtual void endTrackingWithTouch(const Touch* touch, const Event* event) {}
  virtual void cancelTrackingWithEvent(const Event* event) {}

  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;

 protected:
  // Sends the actions of each bit in `events` with `event`.
  void sendActions(std::uint64_t events, const Event* event);
  // Whether a touch highlights the control when tracking was declined
  // (a slider lights up only with its thumb under the finger).
  virtual bool highlightsWithoutTracking() const { return true; }
  // Called after enabled, selected or highlighted changed.
  virtual void stateDidChange() {}
  // The outline shows the view's fields, then what the control shows
  // (outlineContentFields: a title, a value), then its state flags.
  void outlineFields(std::vector<std::string>& fields) const override;
  virtual void outlineContentFields(std::vector<std::string>& fields) const {}
  // Whether a point in this control's coordinates counts as inside for tracking.
  bool isInsideForTracking(Point point) const;

 private:
  struct Registration {
    const void* target;
    Action action;
    std::uint64_t events;
  };
  bool ownsTouch(const Touches& touches) const;

  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  ControlContentHorizontalAlignment horizontalAlignment_ = ControlContentHorizontalAlignment::center;
  ControlContentVerticalAlignment verticalAlignment_ = ControlContentVerticalAlignment::center;
  std::vector<Registration> registrations_;
  Touch* trackedTouch_ = nullptr;  // identity only, while a touch is down on the control
  bool tracking_ = false;
  bool touchInside_ = false;
};

}  // namespace platform::ui
