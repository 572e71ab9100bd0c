/*
 * Turns touches into tracking calls, state flags and control events, and runs the actions
 * registered for those events. One touch is followed at a time: touchesBegan records it in
 * trackedTouch_, touchesMoved updates whether it is inside, and touchesEnded or touchesCancelled
 * clears it. Touches that are not the tracked one are ignored, or passed on to View while the
 * control is disabled.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace platform::ui {

Control::~Control() = default;

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    // A control disabled under a finger stops tracking it, quietly.
    if (tracking_) cancelTrackingWithEvent(nullptr);
    trackedTouch_ = nullptr;
    // The flags are written directly because setHighlighted would report a state change of its own
    // before the one below.
    tracking_ = touchInside_ = highlighted_ = false;
  }
  noteContentChanged(*this);
  stateDidChange();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  noteContentChanged(*this);
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  noteContentChanged(*this);
  stateDidChange();
}

std::uint32_t Control::state() const {
  std::uint32_t bits = ControlStateNormal;
  if (highlighted_) bits |= ControlStateHighlighted;
  if (!enabled_) bits |= ControlStateDisabled;
  if (selected_) bits |= ControlStateSelected;
  return bits;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment) {
  horizontalAlignment_ = alignment;
  setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment alignment) {
  verticalAlignment_ = alignment;
  setNeedsLayout();
}

// Registrations are not merged, so adding the same target and action twice runs the action twice
// per event.
void Control::addTarget(const void* target, Action action, std::uint64_t events) {
  if (!action || events == 0) return;
  registrations_.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, std::uint64_t events) {
  for (auto& registration : registrations_) {
    // Only the given event bits are taken away, and a null target matches every registration. One
    // registered for bits 0b011 keeps 0b010 after 0b001 is removed, and is dropped once no bits
    // are left.
    if (target == nullptr || registration.target == target) registration.events &= ~events;
  }
  std::erase_if(registrations_, [](const Registration& r) { return r.events == 0; });
}

std::vector<const void*> Control::allTargets() const {
  std::vector<const void*> targets;
  for (const auto& registration : registrations_) {
    // Each target is listed once, in the order of first registration.
    if (std::find(targets.begin(), targets.end(), registration.target) == targets.end()) {
      targets.push_back(registration.target);
    }
  }
  return targets;
}

std::uint64_t Control::allControlEvents() const {
  std::uint64_t events = 0;
  for (const auto& registration : registrations_) events |= registration.events;
  return events;
}

void Control::sendActionsForControlEvents(std::uint64_t events) { sendActions(events, nullptr); }

void Control::sendActions(std::uint64_t events, const Event* event) {
  // Keep the control alive and work on a copy: an action may remove targets
  // or drop the last owner of the control.
  std::shared_ptr<View> keep = weak_from_this().lock();
  // Events go out one bit at a time, lowest first, so an action registered for two of the sent
  // events runs twice.
  for (int bit = 0; bit < 64; ++bit) {
    std::uint64_t mask = std::uint64_t{1} << bit;
    if (!(events & mask)) continue;
    // Collected afresh for each bit: a target removed by an action still gets the current event
    // but not the later ones.
    std::vector<Action> actions;
    for (const auto& registration : registrations_) {
      if (registration.events & mask) actions.push_back(registration.action);
    }
    for (auto& action : actions) action(*this, event);
  }
}

bool Control::isInsideForTracking(Point point) const {
  // The negative inset enlarges the bounds, so a finger slightly outside still counts as inside.
  return bounds().insetBy(-kTouchSlack, -kTouchSlack).containsPoint(point);
}

bool Control::ownsTouch(const Touches& touches) const {
  return trackedTouch_ &&
         std::any_of(touches.begin(), touches.end(), [&](const TouchPtr& t) { return t.get() == trackedTouch_; });
}

void Control::touchesBegan(const Touches& touches, const Event* event) {
  // An enabled control already following a touch swallows further ones; a disabled one lets View
  // handle them.
  if (!enabled_ || touches.empty() || trackedTouch_) {
    if (!enabled_) View::touchesBegan(touches, event);
    return;
  }
  const TouchPtr& touch = touches.front();
  trackedTouch_ = touch.get();
  touchInside_ = true;
  setHighlighted(true);
  // Even when tracking is refused the touch stays recorded, so drag and up events are still sent
  // for it; only the highlight is withdrawn, unless highlightsWithoutTracking keeps it.
  tracking_ = beginTrackingWithTouch(*touch, event);
  if (!tracking_ && !highlightsWithoutTracking()) setHighlighted(false);
  std::uint64_t events = ControlEventTouchDown;
  if (touch->tapCount() > 1) events |= ControlEventTouchDownRepeat;
  sendActions(events, event);
}

void Control::touchesMoved(const Touches& touches, const Event* event) {
  if (!ownsTouch(touches)) {
    if (!enabled_) View::touchesMoved(touches, event);
    return;
  }
  Touch& touch = *trackedTouch_;
  // Read before the update below, so that crossing the edge can be noticed: moving out sends drag
  // outside together with drag exit.
  bool wasInside = touchInside_;
  touchInside_ = isInsideForTracking(touch.locationInView(this));
  if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
  setHighlighted(touchInside_ && (tracking_ || highlightsWithoutTracking()));
  std::uint64_t events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  if (wasInside != touchInside_) events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  sendActions(events, event);
}

void Control::touchesEnded(const Touches& touches, const Event* event) {
  if (!ownsTouch(touches)) {
    if (!enabled_) View::touchesEnded(touches, event);
    return;
  }
  Touch& touch = *trackedTouch_;
  touchInside_ = isInsideForTracking(touch.locationInView(this));
  // Cleared before the callbacks below, which is why the touch was taken into a local reference
  // first.
  trackedTouch_ = nullptr;
  setHighlighted(false);
  if (tracking_) endTrackingWithTouch(&touch, event);
  tracking_ = false;
  // touchInside_ is reset only after this, since it decides between up inside and up outside.
  sendActions(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
  touchInside_ = false;
}

void Control::touchesCancelled(const Touches& touches, const Event* event) {
  if (!ownsTouch(touches)) {
    if (!enabled_) View::touchesCancelled(touches, event);
    return;
  }
  trackedTouch_ = nullptr;
  setHighlighted(false);
  // Subclasses hear of the cancellation before the registered actions do, and only if tracking was
  // still going on.
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  touchInside_ = false;
  sendActions(ControlEventTouchCancel, event);
}

void Control::outlineFields(std::vector<std::string>& fields) const {
  // The base view's fields come first, then the content's, then just those flags that differ from
  // an ordinary enabled control.
  View::outlineFields(fields);
  outlineContentFields(fields);
  if (!enabled_) fields.push_back("disabled");
  if (selected_) fields.push_back("selected");
  if (highlighted_) fields.push_back("highlighted");
}

}  // namespace platform::ui
