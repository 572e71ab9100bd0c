/*
 * Keeps a textual snapshot of the views behind this one and decides when to renew it. Snapshots
 * are made by takeSnapshot() and recorded by applySnapshot(), whether the trigger is the first
 * move into a window, an explicit update or the timer. Changes to the settings that govern
 * refreshing go through updateTimer(), which starts or stops the repeating timer to match the
 * current state.
 */
#include "platform/components/BlurView.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"

namespace platform::components {

namespace {

// A dynamic view with no interval refreshes as often as a screen redraws.
constexpr double kFrameInterval = 1.0 / 60;

}  // namespace

BlurView::BlurView() { setClipsToBounds(true); }

BlurView::BlurView(ui::Rect frame) : View(frame) { setClipsToBounds(true); }

BlurView::~BlurView() {
  if (timer_) timer_->invalidate();
}

void BlurView::setBlurRadius(double radius) { blurRadius_ = std::max(0.0, radius); }

void BlurView::setBlurEnabled(bool enabled) {
  blurEnabled_ = enabled;
  updateTimer();
}

void BlurView::setDynamic(bool dynamic) {
  dynamic_ = dynamic;
  updateTimer();
}

void BlurView::setUpdateInterval(double interval) {
  updateInterval_ = std::max(0.0, interval);
  // updateTimer() leaves a valid timer alone, so the old one must go first for the new interval to
  // take effect.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  updateTimer();
}

std::shared_ptr<ui::View> BlurView::underlyingView() const {
  // A view that was set but has since been destroyed also falls back to the superview.
  if (auto view = underlying_.lock()) return view;
  return superview();
}

std::string BlurView::takeSnapshot() const {
  auto view = underlyingView();
  if (!view) return {};
  // What lies beneath: the underlying view's subviews behind this view (or
  // behind the one holding it), as their outlines.
  std::string snapshot;
  for (const auto& subview : view->subviews()) {
    // Stops at the first subview that is this view or contains it. With subviews A, a popup
    // holding this view, and B, the snapshot is the outline of A.
    if (subview.get() == this || isDescendantOfView(subview.get())) break;
    snapshot += subview->outline(true);
  }
  return snapshot;
}

void BlurView::applySnapshot(std::string snapshot) {
  snapshot_ = std::move(snapshot);
  snapshotDate_ = base::Clock::currentDate();
  ++snapshotCount_;
  setNeedsDisplay();
}

void BlurView::updateAsynchronously(bool async, std::function<void()> completion) {
  // Taken before the branch, so an asynchronous update shows what lay beneath at the time of the
  // call, not when it is applied.
  std::string snapshot = takeSnapshot();
  if (!async) {
    applySnapshot(std::move(snapshot));
    if (completion) completion();
    return;
  }
  std::weak_ptr<BlurView> weak = std::static_pointer_cast<BlurView>(shared_from_this());
  dispatch::main()->async([weak, snapshot = std::move(snapshot), completion = std::move(completion)]() mutable {
    // The queued block does not keep the view alive; if the view is gone, the snapshot is dropped
    // but the completion still runs.
    if (auto self = weak.lock()) self->applySnapshot(std::move(snapshot));
    if (completion) completion();
  });
}

void BlurView::didMoveToWindow() {
  // The flag is set once, so coming back into a window takes no further snapshot here; a dynamic
  // view is renewed by its timer.
  if (windowPointer() && blurEnabled_ && !snapshotOnce_) {
    snapshotOnce_ = true;
    applySnapshot(takeSnapshot());
  }
  updateTimer();
}

void BlurView::updateTimer() {
  bool wanted = dynamic_ && blurEnabled_ && windowPointer();
  if (!wanted) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    return;
  }
  if (timer_ && timer_->isValid()) return;
  // shared_from_this() needs a shared_ptr owner, so a view must be held by one before its timer
  // can start; this could not run from the constructor.
  std::weak_ptr<BlurView> weak = std::static_pointer_cast<BlurView>(shared_from_this());
  double interval = updateInterval_ > 0 ? updateInterval_ : kFrameInterval;
  // The view owns the timer, so a strong capture here would form a cycle and keep the view from
  // being destroyed.
  timer_ = dispatch::Timer::scheduled(interval, true, [weak](dispatch::Timer& timer) {
    auto self = weak.lock();
    if (!self) {
      timer.invalidate();
      return;
    }
    self->applySnapshot(self->takeSnapshot());
  });
}

void BlurView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  char text[48];
  std::snprintf(text, sizeof text, "blur %g", blurRadius_);
  fields.emplace_back(text);
  if (!dynamic_) fields.emplace_back("static");
}

}  // namespace platform::components
