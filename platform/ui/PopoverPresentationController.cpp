#include "platform/ui/PopoverPresentationController.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Rect PopoverPresentationController::frameInWindow(Window& window, Size size) {
  Rect bounds = window.bounds();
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
  constexpr double arrow = 13;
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
    bool fits = direction == PopoverArrowDirectionUp || direction == PopoverArrowDirectionDown
                    ? frame.minY() >= bounds.minY() && frame.maxY() <= bounds.maxY()
                    : frame.minX() >= bounds.minX() && frame.maxX() <= bounds.maxX();
    return {direction, frame, fits};
  };
  std::optional<Choice> chosen;
  for (std::uint64_t d : {PopoverArrowDirectionUp, PopoverArrowDirectionDown, PopoverArrowDirectionLeft,
                          PopoverArrowDirectionRight}) {
    if (!(permittedArrowDirections_ & d)) continue;
    Choice c = place(d);
    if (!chosen) chosen = c;
    if (c.fits) {
      chosen = c;
      break;
    }
  }
  if (!chosen) chosen = place(PopoverArrowDirectionUp);
  arrowDirection_ = chosen->direction;
  Rect f = chosen->frame;
  // Kept inside the window.
  double x = std::clamp(f.minX(), bounds.minX(), std::max(bounds.minX(), bounds.maxX() - f.width()));
  double y = std::clamp(f.minY(), bounds.minY(), std::max(bounds.minY(), bounds.maxY() - f.height()));
  return Rect(x, y, std::min(f.width(), bounds.width()), std::min(f.height(), bounds.height()));
}

bool PopoverPresentationController::dismissByTappingOutside() {
  auto presented = presentedViewController();
  if (!presented || !presented->presentingViewController()) return false;
  if (presented->isModalInPopover()) return false;
  auto d = delegate();
  if (d && !d->popoverPresentationControllerShouldDismissPopover(*this)) return false;
  presented->dismissViewControllerAnimated(false, nullptr);
  if (d) d->popoverPresentationControllerDidDismissPopover(*this);
  return true;
}

}  // namespace platform::ui
