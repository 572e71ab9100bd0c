/*
 * Holds the help tips in index order over a dimmed background, and takes itself out of its
 * superview on closing.
 */
#include "shell/KLHelpOverlayView.h"

#include <algorithm>

#include "shell/KLHelpDataObject.h"
#include "shell/KLHelpOverlayViewDelegate.h"

namespace lumidor {

namespace ui = platform::ui;

std::shared_ptr<KLHelpOverlayView> KLHelpOverlayView::make(ui::Rect frame, Tips data, std::uint64_t forScreen) {
  // The constructor sets only the frame; tips, screen number and background come from build, so
  // overlays should be made here.
  auto overlay = std::make_shared<KLHelpOverlayView>(frame);
  overlay->build(std::move(data), forScreen);
  return overlay;
}

KLHelpOverlayView::KLHelpOverlayView(ui::Rect frame) : View(frame) {}

KLHelpOverlayView::~KLHelpOverlayView() = default;

void KLHelpOverlayView::build(Tips data, std::uint64_t forScreen) {
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.6));
  helpForScreen_ = forScreen;
  // Tips added as 2, 0, 1 become 0, 1, 2, and equal indexes keep their order. Null tips are not
  // allowed.
  std::stable_sort(data.begin(), data.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  itemsDataArray_ = std::move(data);
}

void KLHelpOverlayView::tapGestureMethod() { close(); }
void KLHelpOverlayView::swipeLeftHandler() { close(); }
void KLHelpOverlayView::swipeRightHandler() {}
void KLHelpOverlayView::closeAllButtonTouchUp() { close(); }

void KLHelpOverlayView::close() { removeFromSuperview(); }

}  // namespace lumidor
