/*
 * Turns a thumb drag into a value between two bounds and lays out the track and thumb that show
 * it. The value changes through setValue, which clamps it, so the bounds have to be in order
 * before it is called. thumbRectForBounds maps a value to a thumb position, and trackTo maps the
 * finger back to a value. beginTrackingWithTouch records the starting value, which the end and
 * cancel handlers compare against when the slider is not continuous.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace platform::ui {

Slider::Slider() : Slider(Rect()) {}
Slider::Slider(Rect frame) : Control(frame) {}
Slider::~Slider() = default;

void Slider::setValue(double value, bool) {
  value = std::clamp(value, minimumValue_, maximumValue_);
  if (value == value_) return;
  value_ = value;
  setNeedsDisplay();
}

void Slider::setMinimumValue(double value) {
  noteContentChanged(*this);
  minimumValue_ = value;
  // The other bound moves before setValue, because std::clamp needs the minimum not to exceed the
  // maximum. From 0 to 1 with value 0.5, a minimum of 2 makes all three 2.
  if (maximumValue_ < value) maximumValue_ = value;
  setValue(value_);
}

void Slider::setMaximumValue(double value) {
  noteContentChanged(*this);
  maximumValue_ = value;
  if (minimumValue_ > value) minimumValue_ = value;
  setValue(value_);
}

std::shared_ptr<Image> Slider::lookup(const Images& images, std::uint32_t state) {
  // Only an exact match of the state counts; a combined state is not split into its bits before
  // falling back to normal.
  if (auto it = images.find(state); it != images.end()) return it->second;
  if (auto it = images.find(ControlStateNormal); it != images.end()) return it->second;
  return nullptr;
}

void Slider::store(Images& images, std::shared_ptr<Image> image, std::uint32_t state) {
  if (image) {
    images[state] = std::move(image);
  } else {
    // A null image removes the entry, so lookups for that state fall back to normal.
    images.erase(state);
  }
}

void Slider::setMinimumTrackImage(std::shared_ptr<Image> image, std::uint32_t state) {
  store(minimumTrackImages_, std::move(image), state);
  noteContentChanged(*this);
}
std::shared_ptr<Image> Slider::minimumTrackImageForState(std::uint32_t state) const {
  return lookup(minimumTrackImages_, state);
}
void Slider::setMaximumTrackImage(std::shared_ptr<Image> image, std::uint32_t state) {
  store(maximumTrackImages_, std::move(image), state);
  noteContentChanged(*this);
}
std::shared_ptr<Image> Slider::maximumTrackImageForState(std::uint32_t state) const {
  return lookup(maximumTrackImages_, state);
}
void Slider::setThumbImage(std::shared_ptr<Image> image, std::uint32_t state) {
  store(thumbImages_, std::move(image), state);
  noteContentChanged(*this);
}
std::shared_ptr<Image> Slider::thumbImageForState(std::uint32_t state) const { return lookup(thumbImages_, state); }

Rect Slider::trackRectForBounds(Rect bounds) const {
  double height = kTrackHeight;
  if (auto image = currentMinimumTrackImage(); image && image->size().height > 0) height = image->size().height;
  return Rect(bounds.minX(), bounds.midY() - height / 2, bounds.width(), height);
}

Rect Slider::thumbRectForBounds(Rect bounds, Rect trackRect, double value) const {
  Size thumb = kDefaultThumbSize;
  if (auto image = currentThumbImage()) thumb = image->size();
  double span = maximumValue_ - minimumValue_;
  double fraction = span > 0 ? std::clamp((value - minimumValue_) / span, 0.0, 1.0) : 0.0;
  // A track of 200 and a thumb of 31 leave 169 points of travel, so a quarter of the range puts
  // the left edge 42.25 points in.
  double travel = std::max(0.0, trackRect.width() - thumb.width);
  return Rect(trackRect.minX() + fraction * travel, trackRect.midY() - thumb.height / 2, thumb.width, thumb.height);
}

Size Slider::sizeThatFits(Size size) const {
  Size thumb = kDefaultThumbSize;
  if (auto image = currentThumbImage()) thumb = image->size();
  return {std::max(size.width, thumb.width), thumb.height};
}

bool Slider::beginTrackingWithTouch(const Touch& touch, const Event*) {
  Rect track = trackRectForBounds(bounds());
  Rect thumb = thumbRectForBounds(bounds(), track, value_).insetBy(-kThumbSlack, -kThumbSlack);
  valueAtBegin_ = value_;
  return thumb.containsPoint(touch.locationInView(this));
}

void Slider::trackTo(const Touch& touch, const Event* event) {
  Rect track = trackRectForBounds(bounds());
  Size thumb = thumbRectForBounds(bounds(), track, value_).size;
  double travel = track.width() - thumb.width;
  // Half the thumb is taken off so its centre follows the finger: 100 points into a 200-point
  // track gives 84.5 of 169, a fraction of 0.5.
  double x = touch.locationInView(this).x - track.minX() - thumb.width / 2;
  double fraction = travel > 0 ? std::clamp(x / travel, 0.0, 1.0) : 0.0;
  double before = value_;
  setValue(minimumValue_ + fraction * (maximumValue_ - minimumValue_));
  if (continuous_ && value_ != before) sendActions(ControlEventValueChanged, event);
}

bool Slider::continueTrackingWithTouch(const Touch& touch, const Event* event) {
  trackTo(touch, event);
  return true;
}

void Slider::endTrackingWithTouch(const Touch* touch, const Event* event) {
  if (touch) trackTo(*touch, event);
  if (!continuous_ && value_ != valueAtBegin_) sendActions(ControlEventValueChanged, event);
}

// A cancelled drag keeps the value it reached, so a slider that is not continuous still reports
// the change.
void Slider::cancelTrackingWithEvent(const Event* event) {
  if (!continuous_ && value_ != valueAtBegin_) sendActions(ControlEventValueChanged, event);
}

void Slider::outlineContentFields(std::vector<std::string>& fields) const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "value %g", value_);
  fields.push_back(buffer);
}

}  // namespace platform::ui
