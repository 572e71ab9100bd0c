#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace platform::dispatch {
class Timer;
}

namespace platform::ui {

class ScrollViewDelegate;
class GestureRecognizer;
class PanGestureRecognizer;

enum class ScrollViewIndicatorStyle : long { defaultStyle = 0, black = 1, white = 2 };
enum class ScrollViewKeyboardDismissMode : long { none = 0, onDrag = 1, interactive = 2 };
enum class ScrollViewContentInsetAdjustmentBehavior : long { automatic = 0, scrollableAxes = 1, never = 2, always = 3 };

// The platform's scroll view. The content offset is the bounds' origin, so
// moving it moves every subview on screen (coordinates convert through it).
//
// Touches: the scroll view's pan recogniser drags the content. It begins
// once the finger has moved `dragThreshold` points along an axis the view
// scrolls on, and fails when the finger goes that far across it first, so a
// sideways row inside an up-and-down list leaves each drag to the view that
// scrolls that way. A drag may start anywhere, on a button or a cell too:
// - delaysContentTouches (default on): the content gets touchesBegan only
//   after `contentTouchDelay` seconds of the clock, or when the finger
//   lifts, so a quick drag never reaches the content and a tap reaches it
//   whole;
// - canCancelContentTouches (default on): when the drag begins, content that
//   already has the touch loses it (touchesCancelled) if
//   touchesShouldCancelInContentView answers yes (for everything but
//   controls, as on the platform); otherwise the content keeps the touch and
//   the view does not scroll.
// A touch that comes down on a moving scroll view stops it and reaches no
// content. A touch that neither dragged nor wandered is a tap on the
// content, which lists turn into selection.
//
// Scrolling runs on main-loop timers by base::Clock time: an animated
// setContentOffset steps over 0.3 s; a deceleration follows the platform's
// exponential slow-down at decelerationRate. Tests drag with UIDriver and
// advance a ManualClock.
class ScrollView : public View {
 public:
  static constexpr double decelerationRateNormal = 0.998;
  static constexpr double decelerationRateFast = 0.99;
  // A touch must move this far before the scroll view takes it as a drag.
  static constexpr double dragThreshold = 10;
  // How long the content waits for its touchesBegan while delaysContentTouches.
  static constexpr double contentTouchDelay = 0.15;
  static constexpr double animationDuration = 0.3;

  ScrollView();
  explicit ScrollView(Rect frame);
  ~ScrollView() override;

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Content.
  Point contentOffset() const { return bounds().origin; }
  // The offset property: moves at once, one scrollViewDidScroll when the
  // offset changes. A deceleration goes on from the new offset (views that
  // follow each other's scrolling keep a fling alive); a running scroll
  // animation stops (without its end call).
  void setContentOffset(Point offset);
  // Stops any scroll animation or deceleration first (without their end
  // calls), as the platform's setContentOffset:animated: does, then moves:
  // at once, or animated with didScroll at every step over 0.3 s and then
  // scrollViewDidEndScrollingAnimation (nothing when already there).
  // setContentOffset(contentOffset(), false) is how a screen stops a fling.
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
  // Whether a drag moves the content sideways (up and down): the content is
  // wider (taller) than the view, or it always bounces that way.
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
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
  void setScrollEnabled(bool enabled);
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
  // Asked when a drag begins for content that already has the touch: yes
  // takes the touch from it and scrolls. The platform's answer: yes unless
  // the view is a control.
  virtual bool touchesShouldCancelInContentView(View& view);
  // The recogniser that drags the content; off while scrolling is.
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
  ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
  void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool value) { scrollsToTop_ = value; }

  // State. Tracking: a finger is down on the view.
  bool isDragging() const { return dragging_; }
  bool isTracking() const { return tracking_; }
  bool isDecelerating() const { return decelerating_; }
  // True while an animated setContentOffset/scrollRectToVisible runs.
  bool isScrollAnimating() const;

  // The content's touches that reach the scroll view up the responder
  // chain (and end there, as on the platform): a touch that neither dragged
  // nor wandered is a tap on the content.
  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override {}
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;

  void setBounds(Rect bounds) override;

 protected:
  // Hooks for lists: a touch reached the content (highlight), it turned
  // into a drag, wandered off or was cancelled (unhighlight), it was a tap
  // (select). Points are in the scroll view's own (content) coordinates.
  virtual void contentTouchBegan(Point point) {}
  virtual void contentTouchCancelled() {}
  virtual void contentTapped(Point point) {}
  // Runs whenever the bounds change (offset or size), before the delegate
  // hears of a scroll: lists re-tile their cells here.
  virtual void boundsDidChange(Rect oldBounds) {}

  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  struct Motion;
  class Pan;
  class ContentTouchDelay;
  friend class Pan;
  friend class ContentTouchDelay;
  // Sets the offset, telling the delegate when it moved.
  void applyOffset(Point offset);
  // The offset a finger at `offset` leaves: overscroll only where bouncing.
  Point dragOffset(Point offset) const;
  void handlePan();
  void beginDrag();
  void dragTo(Point offset);
  void endDrag(Point velocity);
  // From the recognisers: a finger came down (a moving view stops: `caught`),
  // it moved far enough that it is no tap, and whether a drag may begin.
  bool touchDown();
  void touchWandered();
  bool mayBeginDrag();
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
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<GestureRecognizer> delay_;
  // False once the touch down now can no longer be a tap on the content.
  bool contentTapPossible_ = true;
};
using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace platform::ui
