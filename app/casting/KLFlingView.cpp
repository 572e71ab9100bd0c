#include "casting/KLFlingView.h"

#include "platform/ui/Color.h"

namespace lumidor {

KLFlingView::KLFlingView(platform::ui::Rect frame, platform::ui::Point touchPoint) : View(frame), touchPoint_(touchPoint) {
  setBackgroundColor(platform::ui::Color::colorWithWhite(0, 0.5));
  setAccessibilityLabel("fling devices");
}

}  // namespace lumidor
