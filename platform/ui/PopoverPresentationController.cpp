/*
 * Places a popover beside its anchor and closes it on a tap outside. frameInWindow turns the
 * anchor into a window rectangle, tries the permitted arrow directions in a fixed order and fits
 * the chosen frame into the usable area. It also stores the arrow's direction and tip, which
 * describe the last call and go stale when the anchor, size or window changes.
 */
#include "platform/ui/PopoverPresentationController.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Rect PopoverPresentationController::frameInWindow(Window& window, Size size) {
  Rect bounds = window.bounds();
  // Without a source view or bar item, the anchor is a point in the middle of the window. A live
  // source view wins over a bar item.
  Rect anchor(bounds.midX(), bounds.midY(), 0, 0);
  if (auto source = sourceView()) {
    anchor = source->convertRectToView(sourceRect_, &window);
  } else if (barButtonItem_ && barButtonItem_->customView()) {
    auto custom = barButtonItem_->customView();
    anchor = custom->convertRectToView(custom->bounds(), &window);
  } else if (barButtonItem_) {
    // A bar item without a view of its own sits in the top bar.
    anchor = Rect(bounds.maxX() - 44, window.safeAreaInsets().top, 44, 44);
  }
  constexpr double arrow = kArrowLength;
  // The area a popover may use: the safe area, less a margin.
  const EdgeInsets safe = window.safeAreaInsets();
  // In a window 800 high with safe insets of 50 and 30, the room runs from y = 60 to 760.
  const Rect room(bounds.minX() + safe.left + kEdgeMargin, bounds.minY() + safe.top + kEdgeMargin,
                  std::max(0.0, bounds.width() - safe.left - safe.right - 2 * kEdgeMargin),
                  std::max(0.0, bounds.height() - safe.top - safe.bottom - 2 * kEdgeMargin));
  struct Choice {
    std::uint64_t direction;
    Rect frame;
    bool fits;
  };
  auto place = [&](std::uint64_t direction) -> Choice {
    Rect frame;
    switch (direction) {
      case PopoverArrowDirectionUp:  // below the anchor, arrow pointing up at it
        frame = Rect(anchor.midX() - size.width / 2, anchor.maxY() + arrow, size.width, size.height);
        break;
      case PopoverArrowDirectionDown:
        frame = Rect(anchor.midX() - size.width / 2, anchor.minY() - arrow - size.height, size.width, size.height);
        break;
      case PopoverArrowDirectionLeft:  // right of the anchor
        frame = Rect(anchor.maxX() + arrow, anchor.midY() - size.height / 2, size.width, size.height);
        break;
      default:  // right arrow: left of the anchor
        frame = Rect(anchor.minX() - arrow - size.width, anchor.midY() - size.height / 2, size.width, size.height);
        break;
    }
    // Only the axis the arrow points along decides; an overflow along the other is cured by
    // sliding the frame at the end.
    bool fits = direction == PopoverArrowDirectionUp || direction == PopoverArrowDirectionDown
                    ? frame.minY() >= room.minY() && frame.maxY() <= room.maxY()
                    : frame.minX() >= room.minX() && frame.maxX() <= room.maxX();
    return {direction, frame, fits};
  };
  std::optional<Choice> chosen;
  for (std::uint64_t d : {PopoverArrowDirectionUp, PopoverArrowDirectionDown, PopoverArrowDirectionLeft,
                          PopoverArrowDirectionRight}) {
    if (!(permittedArrowDirections_ & d)) continue;
    Choice c = place(d);
    // The first permitted direction is kept in case none fits; the first that fits replaces it and
    // ends the search.
    if (!chosen) chosen = c;
    if (c.fits) {
      chosen = c;
      break;
    }
  }
  // Reached when the permitted mask holds none of the four directions.
  if (!chosen) chosen = place(PopoverArrowDirectionUp);
  arrowDirection_ = chosen->direction;
  switch (arrowDirection_) {
    // Taken from the anchor, not the frame, so sliding the frame later leaves the tip in place.
    case PopoverArrowDirectionUp: arrowTip_ = Point(anchor.midX(), anchor.maxY()); break;
    case PopoverArrowDirectionDown: arrowTip_ = Point(anchor.midX(), anchor.minY()); break;
    case PopoverArrowDirectionLeft: arrowTip_ = Point(anchor.maxX(), anchor.midY()); break;
    default: arrowTip_ = Point(anchor.minX(), anchor.midY()); break;
  }
  Rect f = chosen->frame;
  // Kept inside the room; slid along the anchor's side, never onto it.
  const double width = std::min(f.width(), room.width() > 0 ? room.width() : bounds.width());
  const double height = std::min(f.height(), room.height() > 0 ? room.height() : bounds.height());
  const Rect area = room.width() > 0 && room.height() > 0 ? room : bounds;
  // In an area from 10 to 390, a frame 200 wide that wants x = 250 is moved to 190. The inner max
  // keeps the upper limit from falling below the lower one, which std::clamp requires.
  double x = std::clamp(f.minX(), area.minX(), std::max(area.minX(), area.maxX() - width));
  double y = std::clamp(f.minY(), area.minY(), std::max(area.minY(), area.maxY() - height));
  return Rect(x, y, width, height);
}

bool PopoverPresentationController::dismissByTappingOutside() {
  auto presented = presentedViewController();
  if (!presented || !presented->presentingViewController()) return false;
  // Content that is modal in its popover stays open without the delegate being asked.
  if (presented->isModalInPopover()) return false;
  // This reference keeps the delegate alive through the dismissal, so that it can still be told
  // afterwards. With no delegate the popover simply closes.
  auto d = delegate();
  if (d && !d->popoverPresentationControllerShouldDismissPopover(*this)) return false;
  presented->dismissViewControllerAnimated(false, nullptr);
  if (d) d->popoverPresentationControllerDidDismissPopover(*this);
  return true;
}

}  // namespace platform::ui
