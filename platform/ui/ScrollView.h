#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace platform::dispatch {
class Timer;
}

namespace platform::ui {

class ScrollViewDelegate;

enum class ScrollViewIndicatorStyle : long { defaultStyle = 0, black = 1, white = 2 };
enum class ScrollViewKeyboardDismissMode : long { none = 0, onDrag = 1, interactive = 2 };
enum class ScrollViewContentInsetAdjustmentBehavior : long { automatic = 0, scrollableAxes = 1, never = 2, always = 3 };

// The platform's scroll view. The content offset is the bounds' origin, so
// moving it moves every subview on screen (coordinates convert through it).
//
// Scrolling runs on main-loop timers by base::Clock time: an animated
// setContentOffset steps over 0.3 s; a deceleration follows the platform's
// exponential slow-down at decelerationRate. Tests drive drags with
// simulateDrag* and advance a ManualClock; touches through the window
// (a pan beyond 10 points) drag it too, and a touch that does not drag is a
// tap, which lists turn into selection.
class ScrollView : public View {
 public:
  static constexpr double decelerationRateNormal = 0.998;
  static constexpr double decelerationRateFast = 0.99;
  // A touch must move this far before the scroll view takes it as a drag.
  static constexpr double dragThreshold = 10;
  static constexpr double animationDuration = 0.3;

  ScrollView();
  explicit ScrollView(Rect frame);
  ~ScrollView() override;

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Content.
  Point contentOffset() const { return bounds().origin; }
  // Moves at once: one scrollViewDidScroll when the offset changes. Stops a
  // running scroll animation or deceleration (without their end calls).
  void setContentOffset(Point offset);
  // Animated: didScroll at every step over 0.3 s, then
  // scrollViewDidEndScrollingAnimation; nothing when already there.
  void setContentOffset(Point offset, bool animated);
  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets inset);
  ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return adjustmentBehavior_; }
  void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior behavior);
  // contentInset plus the safe-area insets the behaviour lets in. "automatic"
  // always takes the top and bottom safe area (a list under bars) and the
  // sides when the content scrolls sideways.
  EdgeInsets adjustedContentInset() const;
  // The range the offset rests in (overscroll only while dragging).
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  Point clampedContentOffset(Point offset) const;

  // Moves the least that shows `rect` (content coordinates), within range.
  void scrollRectToVisible(Rect rect, bool animated);

  // Indicators (recorded; nothing is drawn).
  EdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets insets) { scrollIndicatorInsets_ = insets; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
  void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
  bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
  void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
  ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
  void setIndicatorStyle(ScrollViewIndicatorStyle style) { indicatorStyle_ = style; }
  void flashScrollIndicators() { ++flashCount_; }
  // How many times flashScrollIndicators was called.
  int flashScrollIndicatorsCount() const { return flashCount_; }

  // Behaviour.
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool enabled) { directionalLock_ = enabled; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double rate) { decelerationRate_ = rate; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool can) { canCancelContentTouches_ = can; }
  ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
  void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool value) { scrollsToTop_ = value; }

  // State.
  bool isDragging() const { return dragging_; }
  bool isTracking() const { return tracking_; }
  bool isDecelerating() const { return decelerating_; }
  // True while an animated setContentOffset/scrollRectToVisible runs.
  bool isScrollAnimating() const;

  // Scripted user scrolling, with the delegate calls of a real drag. The
  // finger drags the content to `offset` (or moves by `translation`, the
  // content following the finger) in a few steps and lets go at `velocity`
  // (points per second, in the direction the offset moves). Then, with
  // paging the offset settles on a page; with a velocity it decelerates; out
  // of range it bounces back. Advance the clock to finish a deceleration.
  // Nothing happens when scrolling is disabled.
  void simulateDragToOffset(Point offset, Point velocity = {});
  void simulateDragByTranslation(Point translation, Point velocity = {});

  // The scroll view as a touch target: a touch moving beyond dragThreshold
  // drags; one that does not is a tap on the content.
  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;

  void setBounds(Rect bounds) override;

 protected:
  // Hooks for lists: a touch went down on the content (highlight), it turned
  // into a drag or was cancelled (unhighlight), it was a tap (select).
  // Points are in the scroll view's own (content) coordinates.
  virtual void contentTouchBegan(Point point) {}
  virtual void contentTouchCancelled() {}
  virtual void contentTapped(Point point) {}
  // Runs whenever the bounds change (offset or size), before the delegate
  // hears of a scroll: lists re-tile their cells here.
  virtual void boundsDidChange(Rect oldBounds) {}

  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  struct Motion;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  // Sets the offset, telling the delegate when it moved.
  void applyOffset(Point offset);
  // The offset a finger at `offset` leaves: overscroll only where bouncing.
  Point dragOffset(Point offset) const;
  void beginDrag();
  void dragTo(Point offset);
  void endDrag(Point velocity);
  Point pagedTarget(Point velocity) const;
  void startMotion(Point to, bool deceleration);
  void stepMotion();
  void stopMotion();

  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  ScrollViewContentInsetAdjustmentBehavior adjustmentBehavior_ = ScrollViewContentInsetAdjustmentBehavior::automatic;
  EdgeInsets scrollIndicatorInsets_;
  bool showsHorizontalIndicator_ = true;
  bool showsVerticalIndicator_ = true;
  ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::defaultStyle;
  int flashCount_ = 0;
  bool pagingEnabled_ = false;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool alwaysBounceHorizontal_ = false;
  bool alwaysBounceVertical_ = false;
  bool directionalLock_ = false;
  double decelerationRate_ = decelerationRateNormal;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::none;
  bool scrollsToTop_ = true;
  bool dragging_ = false;
  bool tracking_ = false;
  bool decelerating_ = false;
  Point dragStartOffset_;
  std::unique_ptr<Motion> motion_;
  std::shared_ptr<dispatch::Timer> timer_;
  // The touch being followed.
  struct Tracked;
  std::unique_ptr<Tracked> tracked_;
  bool cancellingContent_ = false;
};
using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace platform::ui
