/*
 * Turns drags and offset requests into a moving bounds origin, and tells the subclass hooks and
 * the delegate about it. The pan recogniser drives beginDrag, dragTo and endDrag; endDrag picks a
 * resting place and gives it to startMotion, whose timer calls stepMotion until it is reached.
 * Animated offset changes run on the same motion and timer. A second recogniser holds touches back
 * from the content and lets a new touch stop a motion. Delegate calls may re-enter this class, so
 * state is settled before them or read again after them.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureArena.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

constexpr double stepInterval = 1.0 / 60.0;
// Deceleration ends when less than this is left to go.
constexpr double restDistance = 0.5;

double now() { return base::Clock::currentDate().timeIntervalSince1970(); }

}  // namespace

// One running movement of the offset, either an eased animation or a deceleration. The view has at
// most one, in motion_, and null means it is at rest or being dragged.
struct ScrollView::Motion {
  Point from;
  Point to;
  double start = 0;
  double duration = 0;
  bool deceleration = false;
  // Decay per second of a deceleration (from the deceleration rate).
  double decay = 0;

  // The progress of the last step applied.
  double applied = 0;

  // Maps elapsed seconds to the share of the way covered, 0 to 1. The deceleration is divided by
  // its own value at the full duration, so that it arrives at 1 instead of only nearing it. For
  // the eased curve, 0.075 s of 0.3 s gives 0.5 - 0.5 * cos(π/4), about 0.15.
  double progress(double t) const {
    if (t >= duration || duration <= 0) return 1;
    if (t <= 0) return 0;
    if (deceleration) return (1 - std::exp(-decay * t)) / (1 - std::exp(-decay * duration));
    return 0.5 - 0.5 * std::cos(M_PI * t / duration);  // ease in and out
  }
};

// The drag: begins along the axes the view scrolls on, fails across them,
// and lets content keep a touch it may not lose. (A touch may keep the
// recogniser past its view: without a view it touches nothing.)
class ScrollView::Pan : public PanGestureRecognizer {
 public:
  explicit Pan(ScrollView* scrollView)
      : PanGestureRecognizer(scrollView,
                             [scrollView](GestureRecognizer& pan) {
                               if (pan.viewPointer()) scrollView->handlePan();
                             }),
        scrollView_(scrollView) {}

  void touchesBegan(const Touches& touches, const Event* event) override {
    if (state() == State::possible) scrollView_->tracking_ = true;
    PanGestureRecognizer::touchesBegan(touches, event);
  }
  void reset() override {
    PanGestureRecognizer::reset();
    // While a drag runs, tracking_ is left for endDrag to clear.
    if (viewPointer() && !scrollView_->dragging_) scrollView_->tracking_ = false;
  }

 protected:
  // Splits the move into the part along the scrolling axes and the part across them. In a view
  // that scrolls only up and down, a move of (12, 3) has 3 along and 12 across, so the recogniser
  // fails; (3, 12) has 12 along and may begin. Along is tested first and so wins when both are far
  // enough. If both axes scroll, across stays 0.
  Beginning beginningAfterMove() override {
    Point t = translationInView(scrollView_);
    bool x = scrollView_->canScrollHorizontally(), y = scrollView_->canScrollVertically();
    double along = std::hypot(x ? t.x : 0, y ? t.y : 0);
    double across = std::hypot(x ? 0 : t.x, y ? 0 : t.y);
    if (along >= dragThreshold) {
      // Comes before the question below, so the touch is no longer a tap even if the drag is
      // refused.
      scrollView_->touchWandered();
      return scrollView_->mayBeginDrag() ? Beginning::begin : Beginning::fail;
    }
    if (across >= dragThreshold) {
      scrollView_->touchWandered();
      return Beginning::fail;
    }
    return Beginning::wait;
  }

 private:
  ScrollView* scrollView_;  // owns this recogniser
};

// Holds the content's touchesBegan back (delaysContentTouches) and catches a
// touch that comes down on a moving view, so that it reaches no content. It
// never keeps the drag from beginning.
class ScrollView::ContentTouchDelay : public GestureRecognizer {
 public:
  explicit ContentTouchDelay(ScrollView* scrollView) : scrollView_(scrollView) { setDelaysTouchesEnded(false); }
  ~ContentTouchDelay() override { stopTimer(); }

  // Failing is how this recogniser lets the content have its touches: at once when nothing is
  // delayed, otherwise when the timer fires or the last finger lifts. Recognising keeps the touch
  // from the content.
  void touchesBegan(const Touches& touches, const Event*) override {
    if (state() != State::possible) return;
    down_ += long(touches.size());
    if (scrollView_->touchDown()) {
      setState(State::recognized);  // claims the touch: the content never sees it
      return;
    }
    setDelaysTouchesBegan(scrollView_->delaysContentTouches());
    if (!delaysTouchesBegan()) {
      setState(State::failed);
      return;
    }
    // A second finger does not restart the wait begun by the first.
    if (timer_) return;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = dispatch::Timer::scheduled(contentTouchDelay, false, [weak](dispatch::Timer&) {
      // The recogniser may be gone, or may have left the possible state, by the time the timer
      // fires.
      if (auto self = weak.lock(); self && self->state() == State::possible) self->setState(State::failed);
    });
  }
  void touchesEnded(const Touches& touches, const Event*) override {
    // Touches that began outside the possible state were not counted, so the count is kept from
    // falling below zero.
    down_ = std::max(0L, down_ - long(touches.size()));
    if (down_ == 0 && state() == State::possible) setState(State::failed);
  }
  void touchesCancelled(const Touches&, const Event*) override {
    if (state() == State::possible) setState(State::failed);
  }
  void reset() override {
    GestureRecognizer::reset();
    stopTimer();
    down_ = 0;
  }
  bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }

 private:
  void stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
  }

  ScrollView* scrollView_;  // owns this recogniser
  long down_ = 0;
  std::shared_ptr<dispatch::Timer> timer_;
};

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(Rect frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<Pan>(this);
  delay_ = std::make_shared<ContentTouchDelay>(this);
  addGestureRecognizer(pan_);
  addGestureRecognizer(delay_);
}

ScrollView::~ScrollView() {
  if (timer_) timer_->invalidate();
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

bool ScrollView::touchesShouldCancelInContentView(View& view) { return dynamic_cast<Control*>(&view) == nullptr; }

void ScrollView::setBounds(Rect bounds) {
  Rect old = this->bounds();
  View::setBounds(bounds);
  // A change of size alone runs the hook but is no scroll, so the delegate hears nothing of it.
  if (old != bounds) boundsDidChange(old);
  if (old.origin != bounds.origin) {
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
  }
}

void ScrollView::applyOffset(Point offset) {
  Rect b = bounds();
  // Steps that do not move the offset end here and tell nobody.
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
}

void ScrollView::setContentOffset(Point offset) {
  Point current = contentOffset();
  if (offset == current) return;
  if (!motion_ || !motion_->deceleration) {
    stopMotion();
    applyOffset(offset);
    return;
  }
  // The deceleration goes on from here: the rest of its curve is bent so
  // that it passes through the new offset now and still comes to rest
  // where it was going, moved by as much as this offset moved it (and
  // within range).
  Motion& m = *motion_;
  Point to = clampedContentOffset({m.to.x + offset.x - current.x, m.to.y + offset.y - current.y});
  double p = m.applied;
  if (p < 1) {
    // Solves from + (to - from) * p = offset for from. With from 0, to 100 and p 0.5 the content
    // is at 50; setting 70 moves to to 120 (if in range) and from to (70 - 60) / 0.5 = 20, and 20
    // + 100 * 0.5 is 70 again. At p = 1 the division would be by zero, hence the test above.
    m.from = {(offset.x - to.x * p) / (1 - p), (offset.y - to.y * p) / (1 - p)};
    m.to = to;
  }
  // Must come after the curve is bent: the delegate may be called from here and stop the motion,
  // which would leave m dangling.
  applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  stopMotion();
  if (!animated) {
    applyOffset(offset);
    return;
  }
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
  // Content exactly as wide as the view does not scroll.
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
  // The safe area is added to the content inset: an inset of 10 and a safe area of 20 at the top
  // make 30.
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
  // Never less than the minimum, so short content has a single resting offset and std::clamp gets
  // a valid range. Content 1000 high with a bottom inset of 34 in a view 600 high gives 434;
  // content 300 high without insets gives 0.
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
  // Gives the signed move for one axis. With 0 to 100 visible, a rectangle from 80 to 130 needs
  // min(30, 80) = 30. One from 80 to 300 does not fit and gets min(200, 80) = 80, which lines up
  // its start instead of its end.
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
  // A motion already running is replaced without its end call.
  if (timer_) timer_->invalidate();
  motion_ = std::make_unique<Motion>();
  motion_->from = contentOffset();
  motion_->to = to;
  motion_->start = now();
  motion_->deceleration = deceleration;
  if (deceleration) {
    // Paging uses the fast rate whatever decelerationRate_ holds. The clamp keeps the rate below
    // 1, where the logarithm would be 0 and the duration a division by zero.
    double rate = pagingEnabled_ ? decelerationRateFast : std::clamp(decelerationRate_, 0.5, 0.9999);
    // The rate is the share of speed kept per millisecond, so 0.998 gives a decay of about 2 per
    // second.
    motion_->decay = -1000 * std::log(rate);
    double distance = std::hypot(to.x - motion_->from.x, to.y - motion_->from.y);
    // The time until the exponential has only restDistance left: 500 points at decay 2 take
    // ln(1000) / 2, about 3.5 s. Shorter distances than restDistance have a logarithm of 0 and get
    // the 0.1 s floor.
    motion_->duration = std::max(0.1, std::log(std::max(distance, restDistance) / restDistance) / motion_->decay);
  } else {
    motion_->duration = animationDuration;
  }
  // The timer does not keep the view alive and stops itself once the view is gone. The view must
  // be owned by a shared_ptr, or lock() fails at the first tick and nothing moves.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = dispatch::Timer::scheduled(stepInterval, true, [weak](dispatch::Timer& timer) {
    if (auto view = weak.lock()) {
      static_cast<ScrollView&>(*view).stepMotion();
    } else {
      timer.invalidate();
    }
  });
}

// Works out the position from the time passed, not from the number of ticks, so a late tick lands
// where the curve is by then.
void ScrollView::stepMotion() {
  if (!motion_) return;
  double t = now() - motion_->start;
  double p = motion_->progress(t);
  motion_->applied = p;
  Point from = motion_->from, to = motion_->to;
  bool done = p >= 1;
  Point position = done ? to : Point{from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p};
  bool deceleration = motion_->deceleration;
  // Cleared before the offset is applied and the end calls go out, so that a motion the delegate
  // starts from there is not wiped here.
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
  // endDrag reads this after scrollViewWillBeginDecelerating to learn whether the delegate stopped
  // the motion.
  decelerating_ = false;
}

// Dragging.

Point ScrollView::dragOffset(Point offset) const {
  Point min = minimumContentOffset(), max = maximumContentOffset();
  auto axis = [this](double value, double lo, double hi, bool scrolls, double current) {
    if (!scrolls) return current;
    // In a range of 0 to 400, a finger asking for -30 gets -30 when bouncing and 0 when not.
    return bounces_ ? value : std::clamp(value, lo, hi);
  };
  Point current = contentOffset();
  return {axis(offset.x, min.x, max.x, canScrollHorizontally(), current.x),
          axis(offset.y, min.y, max.y, canScrollVertically(), current.y)};
}

void ScrollView::handlePan() {
  switch (pan_->state()) {
    case GestureRecognizerState::began:
      // The content follows the finger from here, not from where it came down.
      pan_->setTranslation({0, 0}, this);
      beginDrag();
      break;
    case GestureRecognizerState::changed: {
      if (!dragging_) break;
      Point translation = pan_->translationInView(this);
      if (directionalLock_) {
        // Decided afresh at each change from the whole translation since the drag began: (30, 20)
        // moves sideways by 30 only, and equal amounts move up or down.
        if (std::abs(translation.x) > std::abs(translation.y)) {
          translation.y = 0;
        } else {
          translation.x = 0;
        }
      }
      // Measured from the start of the drag, so steps add up no rounding. A finger 40 points up
      // has translation -40 and raises the offset by 40.
      dragTo({dragStartOffset_.x - translation.x, dragStartOffset_.y - translation.y});
      break;
    }
    case GestureRecognizerState::ended: {
      if (!dragging_) break;
      Point velocity = pan_->velocityInView(this);
      endDrag({-velocity.x, -velocity.y});
      break;
    }
    case GestureRecognizerState::cancelled:
      // Ends with zero velocity, so the delegate still gets its end calls and overscrolled content
      // still returns into range.
      if (dragging_) endDrag({});
      break;
    default: break;
  }
}

bool ScrollView::touchDown() {
  contentTapPossible_ = true;
  // With scrolling disabled a touch stops nothing and goes on to the content.
  if (!motion_ || !scrollEnabled_) return false;
  // A finger on a moving list stops it, and the touch selects nothing.
  stopMotion();
  contentTapPossible_ = false;
  return true;
}

void ScrollView::touchWandered() {
  // The flag keeps the hook from running again as the finger moves on, and from running for a
  // touch that stopped a motion.
  if (!contentTapPossible_) return;
  contentTapPossible_ = false;
  contentTouchCancelled();
}

// Only content that already has its touch can object, so a drag quicker than the content delay
// begins unasked. With several fingers down, one objection is enough.
bool ScrollView::mayBeginDrag() {
  for (auto& touch : pan_->trackedTouches()) {
    auto content = touch->view();
    if (!content || content.get() == this || !GestureArena::viewHasTouch(*touch)) continue;
    // The content already tracks this touch.
    if (!canCancelContentTouches_) return false;
    if (!touchesShouldCancelInContentView(*content)) return false;
  }
  return true;
}

void ScrollView::beginDrag() {
  stopMotion();
  dragging_ = true;
  tracking_ = true;
  // Both dragTo's offsets and the page limit in pagedTarget count from here.
  dragStartOffset_ = contentOffset();
  if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::onDrag) {
    if (Window* window = windowPointer()) window->endEditing(true);
  }
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragTo(Point offset) { applyOffset(dragOffset(offset)); }

// Picks the page to rest on. With pages of 320 and a drag from 0 to 100, a forward velocity gives
// floor(0.31) + 1 = 1, so 320; no velocity rounds back to 0.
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
    // Rounded up so that a partial last page can be reached: a maximum of 500 with pages of 320
    // gives page 2, and the min below turns 640 into 500.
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
  // Dropped so that sideways speed cannot start a deceleration in a view that does not scroll
  // sideways.
  if (!canScrollHorizontally()) velocity.x = 0;
  if (!canScrollVertically()) velocity.y = 0;
  Point offset = contentOffset();
  Point target;
  if (pagingEnabled_) {
    target = pagedTarget(velocity);
  } else {
    double rate = std::clamp(decelerationRate_, 0.5, 0.9999);
    // What an exponential slow-down covers in all: rate 0.998 gives 0.499, so 1000 points per
    // second travel 499 points.
    double factor = rate / (1 - rate) / 1000;  // distance per point-per-second of velocity
    target = clampedContentOffset({offset.x + velocity.x * factor, offset.y + velocity.y * factor});
  }
  // The delegate gets the velocity in points per millisecond and may rewrite the target, which is
  // why it is clamped again afterwards.
  if (auto d = delegate()) d->scrollViewWillEndDragging(*this, {velocity.x / 1000, velocity.y / 1000}, &target);
  target = clampedContentOffset(target);
  dragging_ = false;
  // True even without velocity when the content is overscrolled: at -30 with a minimum of 0 the
  // target is 0, and the motion carries it back.
  bool decelerate = velocity.x != 0 || velocity.y != 0 || target != contentOffset();
  if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
  // dragging_ is read again because the delegate call above may have changed it.
  if (!decelerate || dragging_) return;
  decelerating_ = true;
  if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
  if (!decelerating_) return;  // the delegate moved the offset itself
  startMotion(target, true);
}

// Touches.

void ScrollView::touchesBegan(const Touches& touches, const Event*) {
  // A touch that stopped a motion or has already wandered highlights nothing.
  if (touches.empty() || !contentTapPossible_) return;
  contentTouchBegan(touches.front()->locationInView(this));
}

void ScrollView::touchesEnded(const Touches& touches, const Event*) {
  if (touches.empty()) return;
  if (!contentTapPossible_) return;
  // Cleared before the hook runs, so when two fingers lift one after the other only the first
  // makes a tap.
  contentTapPossible_ = false;
  contentTapped(touches.front()->locationInView(this));
}

void ScrollView::touchesCancelled(const Touches&, const Event*) { contentTouchCancelled(); }

void ScrollView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  Point offset = contentOffset();
  // A zero offset and an empty content size are left out, which keeps the outline of an untouched
  // scroll view short.
  if (offset != Point{}) fields.push_back("offset=" + outlineNumber(offset.x) + "," + outlineNumber(offset.y));
  if (contentSize_ != Size{}) {
    fields.push_back("content=" + outlineNumber(contentSize_.width) + "x" + outlineNumber(contentSize_.height));
  }
  if (pagingEnabled_) fields.push_back("paging");
}

}  // namespace platform::ui
