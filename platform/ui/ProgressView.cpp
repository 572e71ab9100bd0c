/*
 * Keeps a progress fraction within 0 to 1 and derives from it the filled rectangle and one outline
 * field.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/Image.h"

namespace platform::ui {

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 0, kHeight)), style_(style) {}
ProgressView::ProgressView(Rect frame) : View(frame), style_(ProgressViewStyle::defaultStyle) {}

void ProgressView::setProgress(double progress, bool) {
  progress_ = std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay();
}

// Bounds 200 wide at progress 0.25 give a rectangle 50 wide, at the full height of the bounds.
Rect ProgressView::progressRect() const {
  Rect b = bounds();
  return Rect(b.minX(), b.minY(), b.width() * progress_, b.height());
}

void ProgressView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "progress %g", progress_);
  fields.push_back(buffer);
}

}  // namespace platform::ui
