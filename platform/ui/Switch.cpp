#include "platform/ui/Switch.h"

#include "platform/ui/Touch.h"

namespace platform::ui {

Switch::Switch() : Switch(Rect()) {}

Switch::Switch(Rect frame) : Control(Rect(frame.origin, kSize)) {}

// The platform keeps its switch at its own size whatever frame it is given.
void Switch::setFrame(Rect frame) { Control::setFrame(Rect(frame.origin, kSize)); }

void Switch::setOn(bool on, bool) {
  if (on_ == on) return;
  on_ = on;
  setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch* touch, const Event* event) {
  if (!touch || !isInsideForTracking(touch->locationInView(this))) return;
  setOn(!on_, true);
  sendActions(ControlEventValueChanged, event);
}

void Switch::outlineContentFields(std::vector<std::string>& fields) const { fields.push_back(on_ ? "on" : "off"); }

}  // namespace platform::ui
