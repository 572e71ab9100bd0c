#pragma once
#include "platform/ui/Geometry.h"

namespace platform::ui {

class ScrollView;

// What a scroll view tells its delegate, in the platform's order:
//   programmatic, not animated: didScroll once;
//   programmatic, animated: didScroll at each step, then didEndScrollingAnimation;
//   a drag: willBeginDragging, didScroll steps, willEndDragging,
//     didEndDragging(decelerate), and when decelerating willBeginDecelerating,
//     didScroll steps, didEndDecelerating.
// Every call has an empty default, so a delegate overrides what it uses.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;

  virtual void scrollViewDidScroll(ScrollView& scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
  // `velocity` in points per millisecond, as the platform reports it; the
  // delegate may move `targetContentOffset`, where deceleration will stop.
  virtual void scrollViewWillEndDragging(ScrollView& scrollView, Point velocity, Point* targetContentOffset) {}
  virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

}  // namespace platform::ui
