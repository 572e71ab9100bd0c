/*
 * Shows progress as two stacked child views: a track that covers the bounds and a fill whose frame
 * is worked out from the stored fraction. Changes of progress, direction or layout end in
 * placeFill, which takes its rectangle from progressRect. Both constructors go through build,
 * which must create the two children before a colour or frame is set on them. Colours are kept as
 * optionals, so an unset one resolves to its default when read.
 */
#include "platform/components/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace platform::components {

using ui::Color;
using ui::Rect;

ProgressBar::ProgressBar() { build(); }

ProgressBar::ProgressBar(Rect frame) : View(frame) { build(); }

void ProgressBar::build() {
  track_ = std::make_shared<ui::View>(bounds());
  track_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  track_->setUserInteractionEnabled(false);
  addSubview(track_);
  fill_ = std::make_shared<ui::View>();
  fill_->setUserInteractionEnabled(false);
  addSubview(fill_);
  setTrackTintColor(std::nullopt);
  setProgressTintColor(std::nullopt);
  placeFill();
}

// NaN is tested before the clamp because clamp's comparisons are all false for it, so it would
// pass through into the fill's width.
void ProgressBar::setProgress(double progress, bool animated) {
  // NaN (a programme of zero length) reads as no progress.
  progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
  if (animated) {
    auto self = std::static_pointer_cast<ProgressBar>(shared_from_this());
    View::animateWithDuration(0.25, [self] { self->placeFill(); });
  } else {
    placeFill();
  }
}

// The platform's tint blue for the fill and a light grey track by default.
Color ProgressBar::progressTintColor() const { return progressTint_.value_or(tintColor()); }

// Paints the resolved colour, not the argument, so nullopt brings the default back at once.
void ProgressBar::setProgressTintColor(std::optional<Color> color) {
  progressTint_ = color;
  fill_->setBackgroundColor(progressTintColor());
}

Color ProgressBar::trackTintColor() const {
  return trackTint_.value_or(Color::colorWithRed(0.71, 0.71, 0.71, 1));
}

void ProgressBar::setTrackTintColor(std::optional<Color> color) {
  trackTint_ = color;
  track_->setBackgroundColor(trackTintColor());
}

bool ProgressBar::isRightToLeft() const {
  if (rightToLeft_) return *rightToLeft_;
  return ui::Application::sharedApplication().userInterfaceLayoutDirection() ==
         ui::UserInterfaceLayoutDirection::rightToLeft;
}

void ProgressBar::setRightToLeft(std::optional<bool> rightToLeft) {
  rightToLeft_ = rightToLeft;
  placeFill();
}

// In bounds 200 wide starting at 0, a progress of 0.25 gives a width of 50, at x 0 left to right
// and at x 150 right to left.
Rect ProgressBar::progressRect() const {
  Rect box = bounds();
  double width = box.width() * progress_;
  double x = isRightToLeft() ? box.maxX() - width : box.minX();
  return Rect(x, box.minY(), width, box.height());
}

void ProgressBar::placeFill() { fill_->setFrame(progressRect()); }

void ProgressBar::layoutSubviews() {
  track_->setFrame(bounds());
  placeFill();
}

void ProgressBar::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  char text[32];
  std::snprintf(text, sizeof text, "progress %.2f", progress_);
  fields.emplace_back(text);
  if (isRightToLeft()) fields.emplace_back("rtl");
}

}  // namespace platform::components
