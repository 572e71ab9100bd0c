#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;
class Window;
class ViewController;
class BarButtonItem;
class PopoverPresentationController;
enum class ModalPresentationStyle : long;

enum PopoverArrowDirection : std::uint64_t {
  PopoverArrowDirectionUp = 1 << 0,
  PopoverArrowDirectionDown = 1 << 1,
  PopoverArrowDirectionLeft = 1 << 2,
  PopoverArrowDirectionRight = 1 << 3,
  PopoverArrowDirectionAny = 0xf,
  PopoverArrowDirectionUnknown = ~std::uint64_t(0),
};

class PopoverPresentationControllerDelegate {
 public:
  virtual ~PopoverPresentationControllerDelegate() = default;
  // The style to use in a compact environment (a phone); nullopt lets the
  // platform choose full screen. `none` keeps the popover.
  virtual std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
      PopoverPresentationController& controller) {
    return std::nullopt;
  }
  virtual void prepareForPopoverPresentation(PopoverPresentationController& controller) {}
  virtual bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController& controller) {
    return true;
  }
  // Only when the user closes the popover (a tap outside), not on a dismissal in code.
  virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController& controller) {}
};

// What anchors a controller presented as a popover: a source view and a
// rectangle in it, or a bar button item; the arrows it may use; and the
// delegate told when the user closes it. Main thread only.
class PopoverPresentationController {
 public:
  PopoverPresentationController() = default;

  std::shared_ptr<ViewController> presentedViewController() const { return presented_.lock(); }
  // Set by the presentation.
  void setPresentedViewController(const std::shared_ptr<ViewController>& presented) { presented_ = presented; }
  std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
  void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
  Rect sourceRect() const { return sourceRect_; }
  void setSourceRect(Rect rect) { sourceRect_ = rect; }
  std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_; }
  void setBarButtonItem(std::shared_ptr<BarButtonItem> item) { barButtonItem_ = std::move(item); }
  std::uint64_t permittedArrowDirections() const { return permittedArrowDirections_; }
  void setPermittedArrowDirections(std::uint64_t directions) { permittedArrowDirections_ = directions; }
  // The arrow chosen when presented (Unknown before).
  std::uint64_t arrowDirection() const { return arrowDirection_; }
  std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PopoverPresentationControllerDelegate>& delegate) { delegate_ = delegate; }
  const std::vector<std::shared_ptr<View>>& passthroughViews() const { return passthroughViews_; }
  void setPassthroughViews(std::vector<std::shared_ptr<View>> views) { passthroughViews_ = std::move(views); }

  // Whether an anchor (source view or bar button item) is set.
  bool hasAnchor() const { return !sourceView_.expired() || barButtonItem_ != nullptr; }

  // The popover's frame in the window for content of `size`: beside the
  // anchor on the side of the first permitted arrow that fits, kept
  // kEdgeMargin inside the window's safe area. Chooses arrowDirection and
  // arrowTip.
  Rect frameInWindow(Window& window, Size size);
  // Where the arrow points, in window coordinates: the middle of the
  // anchor's side that faces the popover (set with the frame).
  Point arrowTip() const { return arrowTip_; }

  // How far the arrow stands out of the panel, and the room a popover keeps
  // from the window's edges.
  static constexpr double kArrowLength = 13;
  static constexpr double kEdgeMargin = 10;

  // The user taps outside the popover: asks the delegate, dismisses, then
  // tells it. Answers whether the popover closed.
  bool dismissByTappingOutside();

 private:
  std::weak_ptr<ViewController> presented_;
  std::weak_ptr<View> sourceView_;
  Rect sourceRect_;
  std::shared_ptr<BarButtonItem> barButtonItem_;
  std::uint64_t permittedArrowDirections_ = PopoverArrowDirectionAny;
  std::uint64_t arrowDirection_ = PopoverArrowDirectionUnknown;
  Point arrowTip_;
  std::weak_ptr<PopoverPresentationControllerDelegate> delegate_;
  std::vector<std::shared_ptr<View>> passthroughViews_;
};

}  // namespace platform::ui
