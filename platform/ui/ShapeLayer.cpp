/*
 * Tests points against a copy of the path, set to the layer's own fill rule.
 */
#include "platform/ui/ShapeLayer.h"

namespace platform::ui {

bool ShapeLayer::containsPoint(Point point) const {
  if (!path_) return false;
  BezierPath path = *path_;
  path.setUsesEvenOddFillRule(fillRule_ == kFillRuleEvenOdd);
  return path.containsPoint(point);
}

}  // namespace platform::ui
