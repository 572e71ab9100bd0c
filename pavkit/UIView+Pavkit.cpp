/*
 * Changes views through their layers and frames. The partial corner mask and the dashed line are
 * paths built from the bounds at the time of the call, so after a resize they have to be made
 * again. The pulse and the spin add animations to the view's layer, and the spin picks its
 * direction by whether that layer holds any animation, a pulse included. Each frame setter changes
 * a local copy, so nothing moves until setFrame.
 */
#include "pavkit/UIView+Pavkit.h"

#include <cmath>

#include "platform/ui/BasicAnimation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace pavkit::view {

namespace ui = platform::ui;

namespace {
// The platform's "for ever": the largest finite single-precision number.
constexpr double kRepeatForever = 3.4028234663852886e38;

// The corner's arc from the current point (on the edge before it) to the
// edge after it, turning clockwise on screen from `startAngle`; a corner
// without a radius is a sharp one.
void addCorner(ui::BezierPath& path, ui::Point corner, ui::Point center, double radius, double startAngle) {
  if (radius == 0) {
    path.addLineToPoint(corner);
    return;
  }
  // The platform joins the current point to the arc's start with a line, which draws the straight
  // edge between corners. The quarter turn ends on the next edge: the top left arc runs from pi,
  // at the left, to 3 * pi / 2, at the top.
  path.addArcWithCenter(center, radius, startAngle, startAngle + M_PI / 2, true);
}

}  // namespace

void maskRoundCorners(ui::View& view, std::uint64_t corners, double radius) {
  auto layer = view.layer();
  // The layer's own radius follows later changes of the bounds, which the mask path below does
  // not.
  if (corners == ui::RectCornerAllCorners) {
    layer->setCornerRadius(radius);
    layer->setMasksToBounds(true);
    return;
  }
  const ui::Rect b = view.bounds();
  // A corner that was not chosen gets radius 0, which addCorner draws as a sharp one.
  auto r = [&](std::uint64_t bit) { return (corners & bit) ? radius : 0.0; };
  const double tl = r(ui::RectCornerTopLeft), tr = r(ui::RectCornerTopRight);
  const double br = r(ui::RectCornerBottomRight), bl = r(ui::RectCornerBottomLeft);
  ui::BezierPath path;
  // Starting halfway down the left edge puts the seam on a straight part; closePath then draws the
  // rest of that edge from the bottom left corner.
  path.moveToPoint({b.minX(), b.midY()});
  addCorner(path, {b.minX(), b.minY()}, {b.minX() + tl, b.minY() + tl}, tl, M_PI);
  addCorner(path, {b.maxX(), b.minY()}, {b.maxX() - tr, b.minY() + tr}, tr, 3 * M_PI / 2);
  addCorner(path, {b.maxX(), b.maxY()}, {b.maxX() - br, b.maxY() - br}, br, 0);
  addCorner(path, {b.minX(), b.maxY()}, {b.minX() + bl, b.maxY() - bl}, bl, M_PI / 2);
  path.closePath();
  auto mask = ui::ShapeLayer::layer();
  mask->setPath(path);
  layer->setMask(mask);
}

void dashedLineWithColor(ui::View& view, const ui::Color& color) {
  view.setBackgroundColor(ui::Color::clearColor());
  const ui::Rect b = view.bounds();
  ui::BezierPath path;
  path.moveToPoint({0, b.size.height / 2});
  path.addLineToPoint({b.size.width, b.size.height / 2});
  auto line = ui::ShapeLayer::layer();
  line->setPath(path);
  line->setStrokeColor(color);
  // A stroke is centred on its path, so a line at half the height and as wide as the height covers
  // the view: at height 2 it runs at y = 1 and reaches 1 point each way.
  line->setLineWidth(b.size.height);
  line->setLineJoin(ui::kLineJoinMiter);
  line->setLineDashPattern({1, 1});
  auto layer = view.layer();
  if (!layer->sublayers().empty()) {
    auto first = layer->sublayers().front();  // held: removal drops the layer's own reference
    first->removeFromSuperlayer();
  }
  layer->addSublayer(line);
}

void pulseEffectToSize(ui::View& view, double size, double duration) {
  auto pulse = ui::BasicAnimation::animationWithKeyPath("transform.scale");
  pulse->setDuration(duration);
  pulse->setRepeatCount(kRepeatForever);
  // The duration covers one direction only, so a pulse of 0.5 s takes 1 s to grow and return.
  pulse->setAutoreverses(true);
  pulse->setToValue(size);
  pulse->setTimingFunction(ui::kMediaTimingFunctionEaseInEaseOut);
  view.layer()->addAnimation(pulse, std::nullopt);
}

void spinWithDuration(ui::View& view, double duration, double angle) {
  auto layer = view.layer();
  auto spin = ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->setAdditive(true);
  // This and the forwards fill mode work together: without either, the layer would jump back to
  // its own rotation when the turn ends.
  spin->setRemovedOnCompletion(false);
  spin->setFillMode(ui::kFillModeForwards);
  spin->setRepeatCount(0);
  spin->setTimingFunction(ui::kMediaTimingFunctionEaseInEaseOut);
  // With a zero duration both ends are the angle, so the layer stands at it from the start.
  spin->setFromValue(duration != 0 ? 0 : angle);
  spin->setToValue(angle);
  spin->setDuration(duration);
  // A layer that already runs an animation (an earlier spin held at its
  // end, usually) is turned back.
  if (!layer->animationKeys().empty()) {
    spin->setFromValue(angle);
    spin->setToValue(duration != 0 ? 0 : angle);
    // Going back ends at the layer's own rotation, so removal shows no jump, and it lets the next
    // call turn forward again. With angle pi and 0.3 s, calls made after each turn has ended run 0
    // to pi, pi to 0, then 0 to pi.
    spin->setRemovedOnCompletion(true);
  }
  // The fixed key makes this spin replace the held one; two additive spins side by side would add
  // up their angles.
  layer->addAnimation(spin, "spinAnimation");
}

ui::Size size(const ui::View& view) { return view.frame().size; }

void setSize(ui::View& view, ui::Size size) {
  ui::Rect frame = view.frame();
  frame.size = size;
  view.setFrame(frame);
}

double width(const ui::View& view) { return view.frame().size.width; }

void setWidth(ui::View& view, double width) {
  ui::Rect frame = view.frame();
  frame.size.width = width;
  view.setFrame(frame);
}

double height(const ui::View& view) { return view.frame().size.height; }

void setHeight(ui::View& view, double height) {
  ui::Rect frame = view.frame();
  frame.size.height = height;
  view.setFrame(frame);
}

double x(const ui::View& view) { return view.frame().minX(); }

void setX(ui::View& view, double x) {
  ui::Rect frame = view.frame();
  frame.origin.x = x;
  view.setFrame(frame);
}

double y(const ui::View& view) { return view.frame().minY(); }

void setY(ui::View& view, double y) {
  ui::Rect frame = view.frame();
  frame.origin.y = y;
  view.setFrame(frame);
}

}  // namespace pavkit::view
