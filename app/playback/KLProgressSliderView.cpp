/*
 * Combines a progress bar, a layer of bookmark marks and a slider with transparent tracks into one
 * seek control. Drags and taps both end in sliderEventChanged(), which applies the rules of the
 * live or film type and moves the handle through setProgressHandle(). Events go to a weakly held
 * delegate and are dropped when there is none. The three subviews share the same origin and width,
 * which lets a point or rectangle in the slider be used directly against the marks and the bounds.
 */
#include "playback/KLProgressSliderView.h"

#include <algorithm>
#include <cmath>

#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TapGestureRecognizer.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;

// The slider is added last and lies over the marks, so touches on a mark arrive at the slider and
// are matched by position in sliderTapped().
KLProgressSliderView::KLProgressSliderView(Rect frame)
    : View(frame),
      sliderView_(std::make_shared<Slider>(Rect(0, 0, frame.width(), frame.height()))),
      progressView_(std::make_shared<ProgressView>(Rect(0, std::floor(frame.height() / 2), frame.width(), 1))),
      bookmarksView_(std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()))) {
  setClipsToBounds(false);
  setBackgroundColor(Color::clearColor());
  progressView_->setAutoresizingMask(AutoresizingFlexibleWidth);
  progressView_->setProgress(0);
  addSubview(progressView_);
  bookmarksView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  addSubview(bookmarksView_);
  sliderView_->setAutoresizingMask(AutoresizingFlexibleWidth);
  sliderView_->setContinuous(true);
  // An empty, non-opaque one-pixel image replaces both slider tracks, so that the progress bar
  // beneath shows through and only the handle is drawn.
  auto empty = std::make_shared<ImageContext>(Size(1, 1), false, 1)->makeImage();
  sliderView_->setMinimumTrackImage(empty, ControlStateNormal);
  sliderView_->setMaximumTrackImage(empty, ControlStateNormal);
  sliderView_->setAccessibilityLabel("progress handle");
  addSubview(sliderView_);
  sliderView_->addTarget(this, [this](Control&, const Event*) { sliderEventStarted(); }, ControlEventTouchDown);
  sliderView_->addTarget(this, [this](Control&, const Event*) { sliderEventChanged(); },
                         ControlEventValueChanged | ControlEventTouchDragInside);
  // Lifting the finger outside the slider and a cancelled touch count as an end too, so the
  // delegate is not left waiting after a start event.
  sliderView_->addTarget(this, [this](Control&, const Event*) { sliderEventEnded(); },
                         ControlEventTouchUpInside | ControlEventTouchUpOutside | ControlEventTouchCancel);
  auto tap = std::make_shared<TapGestureRecognizer>(this, [this](GestureRecognizer& r) { sliderTapped(r, false); });
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
  sliderView_->addGestureRecognizer(tap);
  auto press = std::make_shared<LongPressGestureRecognizer>(this, [this](GestureRecognizer& r) { sliderTapped(r, true); });
  sliderView_->addGestureRecognizer(press);
}

// Centres the bar vertically: with a height of 40 and a track of 2 it starts at 19.
void KLProgressSliderView::layoutSubviews() {
  progressView_->setFrame(Rect(0, bounds().height() / 2 - trackHeight_ / 2, bounds().width(), trackHeight_));
  sliderView_->setFrame(Rect(0, 0, bounds().width(), bounds().height()));
  bookmarksView_->setFrame(bounds());
}

void KLProgressSliderView::send(std::uint64_t event, const Any& value) {
  if (auto d = delegate()) d->onProgressViewEventType(event, value);
}

// Negative values become 0. The handle is not moved by this.
void KLProgressSliderView::setProgress(double progress) {
  progress_ = std::max(progress, 0.0);
  progressView_->setProgress(progress_);
}

// The slider is set first because the rectangle sent with the moved event is computed from its
// value. The plain value callback is held back while a finger is tracking, so it reports moves
// made by code or by a tap.
void KLProgressSliderView::setProgressHandle(double handle) {
  progressHandle_ = std::max(handle, 0.0);
  sliderView_->setValue(progressHandle_, true);
  auto d = delegate();
  if (!d) return;
  const Rect thumb = thumbRect();
  d->onProgressViewEventType(KLProgressSliderEventHandleMoved,
                             Any(platform::base::Dictionary{{"x", thumb.minX()}, {"y", thumb.minY()},
                                                            {"width", thumb.width()}, {"height", thumb.height()}}));
  if (!sliderView_->isTracking()) d->onProgressChangedWithoutTrackingWithValue(sliderView_->value());
}

void KLProgressSliderView::setMinimumTrackColor(Color color) { progressView_->setProgressTintColor(color); }
void KLProgressSliderView::setMaximumTrackColor(Color color) { progressView_->setTrackTintColor(color); }

void KLProgressSliderView::setHandleColor(Color color) {
  const double side = Pavkit::isPad() ? 11 : 9;
  sliderView_->setThumbImage(generateHandleImageWithColor(color, Size(side, side)), ControlStateNormal);
}

// Draws the square between transparent bands, which makes the image taller than what is seen: a
// side of 9 with margins of 5 gives an image 9 wide and 19 high.
std::shared_ptr<Image> KLProgressSliderView::generateHandleImageWithColor(Color color, Size size) {
  const double margin = Pavkit::isPad() ? 10 : 5;
  ImageContext context(Size(size.width, size.height + 2 * margin), false, Screen::mainScreen().scale());
  context.setFillColor(color);
  context.fillRect(Rect(0, margin, size.width, size.height));
  return context.makeImage();
}

// Applies the height at once and also stores it, since layoutSubviews() rebuilds the frame from
// trackHeight_.
void KLProgressSliderView::setTrackHeight(double height) {
  trackHeight_ = height;
  progressView_->setFrame(Rect(0, bounds().height() / 2 - height / 2, bounds().width(), height));
}

// Hides the whole slider, not just its thumb; the progress bar and the marks are separate views
// and stay visible.
void KLProgressSliderView::setHandleHidden(bool hidden) { sliderView_->setHidden(hidden); }
bool KLProgressSliderView::isHandleHidden() const { return sliderView_->isHidden(); }

// Adds a 30-point-wide box centred on the fraction, with a 2-point red line in its middle and the
// time below. At a width of 600, a fraction of 0.5 puts the box at 285 and the line at 299 to 301.
// Close to the start the box is held at 0, so the line sits slightly right of its true place. The
// position comes from the bounds at the time of the call.
void KLProgressSliderView::addBookmarkWithOffset(double fraction, const std::string& time, long bookmarkId) {
  const bool pad = Pavkit::isPad();
  const double h = bounds().height();
  auto mark = std::make_shared<View>(Rect(std::max(0.0, bounds().width() * fraction - 15), 0, 30, h));
  // The tag is how removal and tap lookup find the mark again. Ids must not be negative, since
  // sliderTapped() takes a negative result as no mark.
  mark->setTag(bookmarkId);
  mark->setAccessibilityLabel("film bookmark");
  const double lineHeight = pad ? 11 : 9;
  auto line = std::make_shared<View>(Rect(14, h / 2 - (pad ? 5.5 : 4.5), 2, lineHeight));
  line->setBackgroundColor(Color::redColor());
  mark->addSubview(line);
  const double labelTop = line->frame().maxY();
  // The label gets whatever height remains under the line, and 0 rather than a negative height on
  // a very low bar.
  auto label = std::make_shared<Label>(Rect(0, labelTop, 30, std::max(0.0, h - labelTop)));
  label->setText(time);
  label->setFont(KLThemeManager::sharedInstance().fontWithFontSize(0, 0));
  label->setTextColor(KLThemeManager::sharedInstance().colorText());
  label->setTextAlignment(TextAlignment::center);
  mark->addSubview(label);
  bookmarksView_->addSubview(mark);
}

void KLProgressSliderView::removeBookmarkById(long bookmarkId) {
  // Iterates over a copy, because removing a mark changes the subview list. Marks that share the
  // id are all removed.
  for (const auto& mark : std::vector(bookmarksView_->subviews())) {
    if (mark->tag() == bookmarkId) mark->removeFromSuperview();
  }
}

void KLProgressSliderView::removeAllBookmarks() {
  for (const auto& mark : std::vector(bookmarksView_->subviews())) mark->removeFromSuperview();
}

// Tests the full 30-point box rather than the thin line, which gives a wider touch target. Where
// boxes overlap, the first in subview order wins; -1 means no mark was hit.
long KLProgressSliderView::bookmarkIdForTapPoint(Point point) const {
  for (const auto& mark : bookmarksView_->subviews()) {
    if (mark->frame().containsPoint(point)) return mark->tag();
  }
  return -1;
}

// Derived from the slider's current value, so it is up to date as soon as that value has been set.
Rect KLProgressSliderView::thumbRect() const {
  const Rect b = bounds();
  return sliderView_->thumbRectForBounds(b, sliderView_->trackRectForBounds(b), sliderView_->value());
}

void KLProgressSliderView::sliderEventStarted() { send(KLProgressSliderEventStarted); }
void KLProgressSliderView::sliderEventEnded() { send(KLProgressSliderEventEnded); }

void KLProgressSliderView::sliderEventChanged() {
  const double value = sliderView_->value();
  // Example: with the live edge at 0.6, a drag to 0.8 puts the handle back at 0.6. The early
  // return means no changed event is sent, although setProgressHandle() still reports the handle's
  // place.
  if (type_ == KLProgressSliderTypeLive && value > progressView_->progress()) {
    // The live edge: the handle goes no further.
    setProgressHandle(progressView_->progress());
    return;
  }
  setProgressHandle(value);
  // On a film the bar stays put during a drag and jumps to the handle only on a move without
  // tracking, such as a tap.
  if (type_ == KLProgressSliderTypeMovie && !sliderView_->isTracking()) {
    if (auto d = delegate()) d->onProgressChangedWithoutTrackingWithValue(value);
    setProgress(value);
  }
  send(KLProgressSliderEventChanged);
}

// Serves both the tap and the long press. A touch while the slider is highlighted is ignored,
// leaving it to the slider's own drag handling.
void KLProgressSliderView::sliderTapped(GestureRecognizer& recognizer, bool longPress) {
  if (recognizer.view().get() != sliderView_.get() || sliderView_->isHighlighted()) return;
  const Point point = recognizer.locationInView(sliderView_.get());
  const long mark = bookmarkIdForTapPoint(point);
  if (mark < 0) {
    const double width = sliderView_->bounds().width();
    // Guards the division below before the slider has been given a size.
    if (width <= 0) return;
    // Maps the touch to the slider's range: x = 75 on a width of 300 is a quarter of the way, so
    // 0.25 on a range from 0 to 1.
    const double target = point.x / width * (sliderView_->maximumValue() - sliderView_->minimumValue()) +
                          sliderView_->minimumValue();
    // A tap beyond the live edge is dropped without any event, unlike a drag, which is pulled back
    // to the edge.
    if (type_ == KLProgressSliderTypeLive && target > progressView_->progress()) return;
    // Plays the same start, change and end sequence as a drag, so the delegate needs no separate
    // case for taps. The value must be set before sliderEventChanged(), which reads it from the
    // slider.
    sliderEventStarted();
    sliderView_->setValue(target, true);
    sliderEventChanged();
    sliderEventEnded();
    return;
  }
  if (!longPress) {
    send(KLProgressSliderEventBookmarkSelected, Any(static_cast<std::int64_t>(mark)));
  } else if (recognizer.state() == GestureRecognizerState::began) {
    // A long press calls its handler for several states; reporting only the beginning gives one
    // event per press.
    send(KLProgressSliderEventBookmarkLongPressed, Any(static_cast<std::int64_t>(mark)));
  }
}

}  // namespace lumidor
