/*
 * Builds paths as a list of move, line, curve and close elements, and answers geometric questions
 * about them. The factories go through the same building methods as callers do, and those keep the
 * current point and the subpath's start in step with the list. Hit testing first flattens the
 * curves into polygons and then counts edge crossings, while bounds reads the stored points
 * directly. Drawing hands the whole path to the current image context.
 */
#include "platform/ui/BezierPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/ImageContext.h"

namespace platform::ui {

namespace {

constexpr double kPi = std::numbers::pi;
// Control-point distance of a cubic quarter circle of radius 1.
constexpr double kKappa = 0.5522847498307936;
// Lines per flattened curve: fine enough for hit tests on screen shapes.
constexpr int kCurveSteps = 24;

// The four weights add up to 1; t = 0 gives p0 and t = 1 gives p3, so consecutive pieces meet at
// their ends.
Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Point quadAt(Point p0, Point p1, Point p2, double t) {
  const double u = 1 - t;
  return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

}  // namespace

// Factories ------------------------------------------------------------------

BezierPath BezierPath::bezierPathWithRect(Rect rect) {
  BezierPath path;
  path.moveToPoint({rect.minX(), rect.minY()});
  path.addLineToPoint({rect.maxX(), rect.minY()});
  path.addLineToPoint({rect.maxX(), rect.maxY()});
  path.addLineToPoint({rect.minX(), rect.maxY()});
  path.closePath();
  return path;
}

// Four quarter curves starting at the rightmost point and going clockwise on screen. Each control
// point lies on the tangent at its end, with kKappa scaled separately by rx and ry, so a
// non-square rectangle gives an ellipse.
BezierPath BezierPath::bezierPathWithOvalInRect(Rect rect) {
  BezierPath path;
  const double rx = rect.width() / 2, ry = rect.height() / 2, cx = rect.midX(), cy = rect.midY();
  const double kx = rx * kKappa, ky = ry * kKappa;
  path.moveToPoint({cx + rx, cy});
  path.addCurveToPoint({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
  path.addCurveToPoint({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
  path.addCurveToPoint({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
  path.addCurveToPoint({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
  path.closePath();
  return path;
}

BezierPath BezierPath::bezierPathWithRoundedRect(Rect rect, double cornerRadius) {
  return bezierPathWithRoundedRect(rect, RectCornerAllCorners, {cornerRadius, cornerRadius});
}

BezierPath BezierPath::bezierPathWithRoundedRect(Rect rect, std::uint64_t corners, Size cornerRadii) {
  // A 100 by 40 rectangle has a limit of 20, so a radius of 30 becomes 20. The inner max matters
  // for negative sizes, since std::clamp needs an upper bound no smaller than the lower one.
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double r = std::clamp(cornerRadii.width, 0.0, std::max(0.0, limit));
  auto radius = [&](std::uint64_t bit) { return (corners & bit) ? r : 0.0; };
  const double tl = radius(RectCornerTopLeft), tr = radius(RectCornerTopRight);
  const double bl = radius(RectCornerBottomLeft), br = radius(RectCornerBottomRight);
  const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  BezierPath path;
  path.moveToPoint({x0 + tl, y0});
  path.addLineToPoint({x1 - tr, y0});
  // With y down, -kPi / 2 points up and 0 points right, so this arc runs from the top edge to the
  // right edge. The line before it ends where the arc starts; for a square corner that radius is 0
  // and the two edges simply meet.
  if (tr > 0) path.addArcWithCenter({x1 - tr, y0 + tr}, tr, -kPi / 2, 0, true);
  path.addLineToPoint({x1, y1 - br});
  if (br > 0) path.addArcWithCenter({x1 - br, y1 - br}, br, 0, kPi / 2, true);
  path.addLineToPoint({x0 + bl, y1});
  if (bl > 0) path.addArcWithCenter({x0 + bl, y1 - bl}, bl, kPi / 2, kPi, true);
  path.addLineToPoint({x0, y0 + tl});
  if (tl > 0) path.addArcWithCenter({x0 + tl, y0 + tl}, tl, kPi, 3 * kPi / 2, true);
  path.closePath();
  return path;
}

BezierPath BezierPath::bezierPathWithArcCenter(Point center, double radius, double startAngle, double endAngle,
                                               bool clockwise) {
  BezierPath path;
  path.addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
  return path;
}

// Building -------------------------------------------------------------------

void BezierPath::ensureStarted(Point point) {
  if (!hasCurrent_) moveToPoint(point);
}

void BezierPath::moveToPoint(Point point) {
  elements_.push_back({PathElement::Type::moveToPoint, {point}});
  // The start is remembered because closePath returns the current point to it.
  current_ = subpathStart_ = point;
  hasCurrent_ = true;
}

void BezierPath::addLineToPoint(Point point) {
  ensureStarted(point);
  elements_.push_back({PathElement::Type::addLineToPoint, {point}});
  current_ = point;
}

void BezierPath::addCurveToPoint(Point end, Point control1, Point control2) {
  ensureStarted(end);
  elements_.push_back({PathElement::Type::addCurveToPoint, {control1, control2, end}});
  current_ = end;
}

void BezierPath::addQuadCurveToPoint(Point end, Point control) {
  ensureStarted(end);
  elements_.push_back({PathElement::Type::addQuadCurveToPoint, {control, end}});
  current_ = end;
}

void BezierPath::addArcWithCenter(Point center, double radius, double startAngle, double endAngle,
                                  bool clockwise) {
  radius = std::abs(radius);
  const Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
  // The comparison is exact, so a start that differs only by rounding still gets a tiny joining
  // line.
  if (!hasCurrent_) {
    moveToPoint(start);
  } else if (current_ != start) {
    addLineToPoint(start);
  }
  // The sign of the sweep must agree with the direction. Clockwise from 0 to -kPi / 2 starts as a
  // negative quarter turn and becomes three quarters of a turn after adding 2 * kPi.
  double sweep = endAngle - startAngle;
  // Clockwise grows the angle; a sweep of a whole turn or more is one circle.
  if (clockwise) {
    if (sweep >= 2 * kPi) sweep = 2 * kPi;
    while (sweep < 0) sweep += 2 * kPi;
  } else {
    if (sweep <= -2 * kPi) sweep = -2 * kPi;
    while (sweep > 0) sweep -= 2 * kPi;
  }
  // Equal angles draw no curve, but the move or line to the start point has already been added.
  if (sweep == 0 || radius == 0) return;
  // At most a quarter turn per cubic piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
  // A sweep of 3 * kPi / 2 gives three pieces; the small amount subtracted before rounding up
  // keeps floating-point error from making a fourth. The step is negative for a counterclockwise
  // arc.
  const double step = sweep / pieces;
  // Handle length for a circular arc of this step on a unit circle. A quarter turn gives about
  // 0.5523, the same as kKappa, and a negative step turns the handles the other way.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a0 = startAngle;
  for (int i = 0; i < pieces; ++i) {
    const double a1 = a0 + step;
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    const Point p1{center.x + radius * (c0 - k * s0), center.y + radius * (s0 + k * c0)};
    const Point p2{center.x + radius * (c1 + k * s1), center.y + radius * (s1 - k * c1)};
    const Point p3{center.x + radius * c1, center.y + radius * s1};
    elements_.push_back({PathElement::Type::addCurveToPoint, {p1, p2, p3}});
    current_ = p3;
    a0 = a1;
  }
}

// The path still has a current point afterwards, so a line added next starts from the closed
// subpath's start without a new move.
void BezierPath::closePath() {
  if (!hasCurrent_) return;
  elements_.push_back({PathElement::Type::closeSubpath, {}});
  current_ = subpathStart_;
}

// Line width, dash, fill rule and the other settings survive; only the geometry is reset.
void BezierPath::removeAllPoints() {
  elements_.clear();
  current_ = subpathStart_ = {};
  hasCurrent_ = false;
}

void BezierPath::appendPath(const BezierPath& path) {
  for (const auto& element : path.elements_) elements_.push_back(element);
  // Building continues from the appended path's end, while an empty path leaves the current point
  // alone. No joining line is added, and this path keeps its own stroke settings and fill rule.
  if (path.hasCurrent_) {
    current_ = path.current_;
    subpathStart_ = path.subpathStart_;
    hasCurrent_ = true;
  }
}

void BezierPath::applyTransform(const AffineTransform& transform) {
  for (auto& element : elements_) {
    for (auto& point : element.points) point = transform.apply(point);
  }
  // These must move with the elements, or the next arc or close would work from the old
  // coordinates. Line width and dash lengths are not scaled.
  current_ = transform.apply(current_);
  subpathStart_ = transform.apply(subpathStart_);
}

// Queries --------------------------------------------------------------------

Rect BezierPath::bounds() const {
  // Without this flag the origin would be drawn into every box. A path with a single move gives a
  // zero-sized rectangle at that point, not the null one.
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& element : elements_) {
    for (const auto& p : element.points) {
      if (!any) {
        x0 = x1 = p.x, y0 = y1 = p.y, any = true;
      } else {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    }
  }
  if (!any) return Rect::null();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::vector<std::vector<Point>> BezierPath::flattened() const {
  std::vector<std::vector<Point>> polygons;
  std::vector<Point> current;
  Point at{};
  auto finish = [&] {
    // A subpath of one point, such as a move followed by another move, has no outline and is
    // dropped.
    if (current.size() > 1) polygons.push_back(std::move(current));
    current.clear();
  };
  for (const auto& element : elements_) {
    switch (element.type) {
      case PathElement::Type::moveToPoint:
        finish();
        at = element.points[0];
        current.push_back(at);
        break;
      case PathElement::Type::addLineToPoint:
        // Empty here means the last element was a close, so the new polygon begins at the point
        // the close went back to.
        if (current.empty()) current.push_back(at);
        at = element.points[0];
        current.push_back(at);
        break;
      case PathElement::Type::addQuadCurveToPoint:
        if (current.empty()) current.push_back(at);
        // Starts at 1 because the curve's start is already in the polygon. `at` may change only
        // after the loop, since each step is computed from it.
        for (int i = 1; i <= kCurveSteps; ++i) {
          current.push_back(quadAt(at, element.points[0], element.points[1], double(i) / kCurveSteps));
        }
        at = element.points[1];
        break;
      case PathElement::Type::addCurveToPoint:
        if (current.empty()) current.push_back(at);
        for (int i = 1; i <= kCurveSteps; ++i) {
          current.push_back(
              cubicAt(at, element.points[0], element.points[1], element.points[2], double(i) / kCurveSteps));
        }
        at = element.points[2];
        break;
      case PathElement::Type::closeSubpath:
        // The start point is not repeated at the end, so a closed subpath and an open one flatten
        // to the same polygon.
        if (!current.empty()) at = current.front();
        finish();
        break;
    }
  }
  finish();
  return polygons;
}

// Casts a ray from the point towards growing x and counts the edges it meets.
bool BezierPath::containsPoint(Point point) const {
  int winding = 0;
  int crossings = 0;
  for (const auto& polygon : flattened()) {
    // Every subpath counts as closed for filling.
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point a = polygon[i];
      const Point b = polygon[(i + 1) % polygon.size()];
      // Half-open in y, so a vertex on the ray is counted once.
      if ((a.y <= point.y) == (b.y <= point.y)) continue;
      // The test above lets through only edges whose ends differ in y, so this never divides by
      // zero.
      const double x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
      // Edges at or left of the point do not count. For a rectangle from 0 to 10, x = 0 is
      // therefore inside and x = 10 is outside.
      if (x <= point.x) continue;
      ++crossings;
      winding += b.y > a.y ? 1 : -1;
    }
  }
  // Inside two nested rectangles drawn in the same direction, the ray meets two edges: the winding
  // is 2 or -2, which is inside, but even-odd sees an even count and answers outside.
  return evenOdd_ ? (crossings % 2) == 1 : winding != 0;
}

// Drawing --------------------------------------------------------------------

void BezierPath::fill() const {
  if (auto context = graphicsGetCurrentContext()) context->fillPath(*this);
}

void BezierPath::stroke() const {
  if (auto context = graphicsGetCurrentContext()) context->strokePath(*this);
}

void BezierPath::addClip() const {
  if (auto context = graphicsGetCurrentContext()) context->clipToPath(*this);
}

}  // namespace platform::ui
