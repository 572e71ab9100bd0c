#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

constexpr double stepInterval = 1.0 / 60.0;
// Deceleration ends when less than this is left to go.
constexpr double restDistance = 0.5;
// Finger steps of a scripted drag.
constexpr int dragSteps = 5;

double now() { return base::Clock::currentDate().timeIntervalSince1970(); }

}  // namespace

struct ScrollView::Motion {
  Point from;
  Point to;
  double start = 0;
  double duration = 0;
  bool deceleration = false;
  // Decay per second of a deceleration (from the deceleration rate).
  double decay = 0;

  double progress(double t) const {
    if (t >= duration || duration <= 0) return 1;
    if (t <= 0) return 0;
    if (deceleration) return (1 - std::exp(-decay * t)) / (1 - std::exp(-decay * duration));
    return 0.5 - 0.5 * std::cos(M_PI * t / duration);  // ease in and out
  }
};

struct ScrollView::Tracked {
  std::weak_ptr<Touch> touch;
  Point start;        // window coordinates
  Point dragOrigin;   // where the drag began
  Point last;
  double lastTime = 0;
  Point velocity;     // content direction, points per second
  bool tapPossible = true;
};

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() {
  if (timer_) timer_->invalidate();
}

void ScrollView::setBounds(Rect bounds) {
  Rect old = this->bounds();
  View::setBounds(bounds);
  if (old != bounds) boundsDidChange(old);
  if (old.origin != bounds.origin) {
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
  }
}

void ScrollView::applyOffset(Point offset) {
  Rect b = bounds();
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
}

void ScrollView::setContentOffset(Point offset) {
  stopMotion();
  applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  stopMotion();
  if (offset == contentOffset()) return;
  startMotion(offset, false);
}

void ScrollView::setContentSize(Size size) { contentSize_ = size; }

void ScrollView::setContentInset(EdgeInsets inset) {
  if (contentInset_ == inset) return;
  contentInset_ = inset;
  setNeedsLayout();
}

void ScrollView::setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior behavior) {
  adjustmentBehavior_ = behavior;
  setNeedsLayout();
}

bool ScrollView::canScrollHorizontally() const {
  return contentSize_.width > bounds().size.width || alwaysBounceHorizontal_;
}

bool ScrollView::canScrollVertically() const {
  return contentSize_.height > bounds().size.height || alwaysBounceVertical_;
}

EdgeInsets ScrollView::adjustedContentInset() const {
  EdgeInsets inset = contentInset_;
  EdgeInsets safe = safeAreaInsets();
  bool horizontal = false, vertical = false;
  switch (adjustmentBehavior_) {
    case ScrollViewContentInsetAdjustmentBehavior::never: break;
    case ScrollViewContentInsetAdjustmentBehavior::always: horizontal = vertical = true; break;
    case ScrollViewContentInsetAdjustmentBehavior::scrollableAxes:
      horizontal = canScrollHorizontally();
      vertical = canScrollVertically();
      break;
    case ScrollViewContentInsetAdjustmentBehavior::automatic:
      horizontal = canScrollHorizontally();
      vertical = true;
      break;
  }
  if (horizontal) inset.left += safe.left, inset.right += safe.right;
  if (vertical) inset.top += safe.top, inset.bottom += safe.bottom;
  return inset;
}

Point ScrollView::minimumContentOffset() const {
  EdgeInsets inset = adjustedContentInset();
  return {-inset.left, -inset.top};
}

Point ScrollView::maximumContentOffset() const {
  EdgeInsets inset = adjustedContentInset();
  Point min = minimumContentOffset();
  Size size = bounds().size;
  return {std::max(min.x, contentSize_.width + inset.right - size.width),
          std::max(min.y, contentSize_.height + inset.bottom - size.height)};
}

Point ScrollView::clampedContentOffset(Point offset) const {
  Point min = minimumContentOffset(), max = maximumContentOffset();
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
  if (rect.isNull()) return;
  EdgeInsets inset = adjustedContentInset();
  Rect visible = bounds().insetBy(inset);
  Point offset = contentOffset();
  auto axis = [](double minR, double maxR, double minV, double maxV) {
    if (minR < minV) return minR - minV;
    if (maxR > maxV) return std::min(maxR - maxV, minR - minV);
    return 0.0;
  };
  offset.x += axis(rect.minX(), rect.maxX(), visible.minX(), visible.maxX());
  offset.y += axis(rect.minY(), rect.maxY(), visible.minY(), visible.maxY());
  setContentOffset(clampedContentOffset(offset), animated);
}

bool ScrollView::isScrollAnimating() const { return motion_ && !motion_->deceleration; }

// Motion.

void ScrollView::startMotion(Point to, bool deceleration) {
  if (timer_) timer_->invalidate();
  motion_ = std::make_unique<Motion>();
  motion_->from = contentOffset();
  motion_->to = to;
  motion_->start = now();
  motion_->deceleration = deceleration;
  if (deceleration) {
    double rate = pagingEnabled_ ? decelerationRateFast : std::clamp(decelerationRate_, 0.5, 0.9999);
    motion_->decay = -1000 * std::log(rate);
    double distance = std::hypot(to.x - motion_->from.x, to.y - motion_->from.y);
    motion_->duration = std::max(0.1, std::log(std::max(distance, restDistance) / restDistance) / motion_->decay);
  } else {
    motion_->duration = animationDuration;
  }
  auto self = std::static_pointer_cast<ScrollView>(shared_from_this());
  timer_ = dispatch::Timer::scheduled<ScrollView>(
      stepInterval, self, [](ScrollView& view, dispatch::Timer&) { view.stepMotion(); }, true);
}

void ScrollView::stepMotion() {
  if (!motion_) return;
  double t = now() - motion_->start;
  double p = motion_->progress(t);
  Point from = motion_->from, to = motion_->to;
  bool done = p >= 1;
  Point position = done ? to : Point{from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p};
  bool deceleration = motion_->deceleration;
  if (done) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    motion_.reset();
  }
  applyOffset(position);
  if (!done) return;
  if (deceleration) {
    decelerating_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
  } else if (auto d = delegate()) {
    d->scrollViewDidEndScrollingAnimation(*this);
  }
}

void ScrollView::stopMotion() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  motion_.reset();
  decelerating_ = false;
}

// Dragging.

Point ScrollView::dragOffset(Point offset) const {
  Point min = minimumContentOffset(), max = maximumContentOffset();
  auto axis = [this](double value, double lo, double hi, bool scrolls, double current) {
    if (!scrolls) return current;
    return bounces_ ? value : std::clamp(value, lo, hi);
  };
  Point current = contentOffset();
  return {axis(offset.x, min.x, max.x, canScrollHorizontally(), current.x),
          axis(offset.y, min.y, max.y, canScrollVertically(), current.y)};
}

void ScrollView::beginDrag() {
  stopMotion();
  dragging_ = true;
  tracking_ = true;
  dragStartOffset_ = contentOffset();
  if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::onDrag) {
    if (Window* window = windowPointer()) window->endEditing(true);
  }
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragTo(Point offset) { applyOffset(dragOffset(offset)); }

Point ScrollView::pagedTarget(Point velocity) const {
  Size page = bounds().size;
  Point offset = contentOffset();
  Point max = maximumContentOffset();
  auto axis = [](double value, double startValue, double pageLength, double v, double maxValue) {
    if (pageLength <= 0) return value;
    double position = value / pageLength;
    double startPage = std::round(startValue / pageLength);
    double target = v > 0 ? std::floor(position) + 1 : v < 0 ? std::ceil(position) - 1 : std::round(position);
    // One page at most from where the drag began, as the platform pages.
    target = std::clamp(target, startPage - 1, startPage + 1);
    double maxPage = std::ceil(maxValue / pageLength);
    target = std::clamp(target, 0.0, std::max(0.0, maxPage));
    return std::min(target * pageLength, maxValue);
  };
  Point target = {axis(offset.x, dragStartOffset_.x, page.width, velocity.x, max.x),
                  axis(offset.y, dragStartOffset_.y, page.height, velocity.y, max.y)};
  return clampedContentOffset(target);
}

void ScrollView::endDrag(Point velocity) {
  tracking_ = false;
  if (!canScrollHorizontally()) velocity.x = 0;
  if (!canScrollVertically()) velocity.y = 0;
  Point offset = contentOffset();
  Point target;
  if (pagingEnabled_) {
    target = pagedTarget(velocity);
  } else {
    double rate = std::clamp(decelerationRate_, 0.5, 0.9999);
    double factor = rate / (1 - rate) / 1000;  // distance per point-per-second of velocity
    target = clampedContentOffset({offset.x + velocity.x * factor, offset.y + velocity.y * factor});
  }
  if (auto d = delegate()) d->scrollViewWillEndDragging(*this, {velocity.x / 1000, velocity.y / 1000}, &target);
  target = clampedContentOffset(target);
  dragging_ = false;
  bool decelerate = velocity.x != 0 || velocity.y != 0 || target != contentOffset();
  if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
  if (!decelerate || dragging_) return;
  decelerating_ = true;
  if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
  if (!decelerating_) return;  // the delegate moved the offset itself
  startMotion(target, true);
}

void ScrollView::simulateDragToOffset(Point offset, Point velocity) {
  if (!scrollEnabled_) return;
  beginDrag();
  Point from = contentOffset();
  for (int i = 1; i <= dragSteps; ++i) {
    double p = double(i) / dragSteps;
    dragTo({from.x + (offset.x - from.x) * p, from.y + (offset.y - from.y) * p});
  }
  endDrag(velocity);
}

void ScrollView::simulateDragByTranslation(Point translation, Point velocity) {
  Point offset = contentOffset();
  simulateDragToOffset({offset.x - translation.x, offset.y - translation.y}, velocity);
}

// Touches.

void ScrollView::touchesBegan(const Touches& touches, const Event* event) {
  if (touches.empty() || cancellingContent_) return;
  if (tracked_) return;  // one finger scrolls
  const TouchPtr& touch = touches.front();
  tracked_ = std::make_unique<Tracked>();
  tracked_->touch = touch;
  tracked_->start = tracked_->last = touch->locationInView(nullptr);
  tracked_->lastTime = touch->timestamp();
  // A touch that catches a moving list stops it and selects nothing.
  if (motion_) {
    stopMotion();
    tracked_->tapPossible = false;
    return;
  }
  contentTouchBegan(touch->locationInView(this));
}

void ScrollView::touchesMoved(const Touches& touches, const Event* event) {
  if (!tracked_ || cancellingContent_) return;
  TouchPtr touch = tracked_->touch.lock();
  if (!touch) return;
  Point location = touch->locationInView(nullptr);
  if (!dragging_) {
    double distance = std::hypot(location.x - tracked_->start.x, location.y - tracked_->start.y);
    if (distance <= dragThreshold || !scrollEnabled_) return;
    tracked_->tapPossible = false;
    contentTouchCancelled();
    auto content = touch->view();
    if (canCancelContentTouches_ && content && content.get() != this) {
      // The content loses the touch; it comes to the scroll view from now on.
      cancellingContent_ = true;
      content->touchesCancelled({touch}, event);
      cancellingContent_ = false;
      touch->setView(shared_from_this());
    }
    tracked_->dragOrigin = location;
    tracked_->last = location;
    tracked_->lastTime = touch->timestamp();
    beginDrag();
    return;
  }
  double dt = touch->timestamp() - tracked_->lastTime;
  if (dt > 0) {
    tracked_->velocity = {-(location.x - tracked_->last.x) / dt, -(location.y - tracked_->last.y) / dt};
  }
  tracked_->last = location;
  tracked_->lastTime = touch->timestamp();
  Point translation = {location.x - tracked_->dragOrigin.x, location.y - tracked_->dragOrigin.y};
  if (directionalLock_) {
    if (std::abs(translation.x) > std::abs(translation.y)) {
      translation.y = 0;
    } else {
      translation.x = 0;
    }
  }
  dragTo({dragStartOffset_.x - translation.x, dragStartOffset_.y - translation.y});
}

void ScrollView::touchesEnded(const Touches& touches, const Event* event) {
  if (!tracked_ || cancellingContent_) return;
  TouchPtr touch = tracked_->touch.lock();
  if (touch && std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
  auto tracked = std::move(tracked_);
  if (dragging_) {
    endDrag(tracked->velocity);
    return;
  }
  if (!tracked->tapPossible || !touch) return;
  contentTapped(touch->locationInView(this));
}

void ScrollView::touchesCancelled(const Touches& touches, const Event* event) {
  if (!tracked_ || cancellingContent_) return;
  tracked_.reset();
  if (dragging_) {
    endDrag({});
  } else {
    contentTouchCancelled();
  }
}

void ScrollView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  Point offset = contentOffset();
  if (offset != Point{}) fields.push_back("offset=" + outlineNumber(offset.x) + "," + outlineNumber(offset.y));
  if (contentSize_ != Size{}) {
    fields.push_back("content=" + outlineNumber(contentSize_.width) + "x" + outlineNumber(contentSize_.height));
  }
  if (pagingEnabled_) fields.push_back("paging");
}

}  // namespace platform::ui
