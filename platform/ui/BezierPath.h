#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// The platform's rectangle-corner bits, for rounding some corners only.
enum RectCorner : std::uint64_t {
  RectCornerTopLeft = 1 << 0,
  RectCornerTopRight = 1 << 1,
  RectCornerBottomLeft = 1 << 2,
  RectCornerBottomRight = 1 << 3,
  RectCornerAllCorners = ~std::uint64_t{0},
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// One element of a path, as the platform's path walker reports it: a move,
// a line, a quadratic curve (control, end), a cubic curve (control 1,
// control 2, end) or a close.
struct PathElement {
  enum class Type { moveToPoint, addLineToPoint, addQuadCurveToPoint, addCurveToPoint, closeSubpath };
  Type type = Type::moveToPoint;
  std::vector<Point> points;
  bool operator==(const PathElement&) const = default;
};

// A path of lines and curves with its stroke settings. A value: copying it
// copies the path (a shape layer keeps its own copy, as it keeps the
// platform's path). Arcs, ovals and rounded corners are kept as cubic
// curves, as the platform keeps them. Drawing (fill, stroke, addClip) goes
// to the current image context and is recorded there.
class BezierPath {
 public:
  BezierPath() = default;
  static BezierPath bezierPath() { return {}; }
  static BezierPath bezierPathWithRect(Rect rect);
  static BezierPath bezierPathWithOvalInRect(Rect rect);
  // The radius is held to half the shorter side.
  static BezierPath bezierPathWithRoundedRect(Rect rect, double cornerRadius);
  // Only the corners whose bits are set are rounded (radii: width is used).
  static BezierPath bezierPathWithRoundedRect(Rect rect, std::uint64_t corners, Size cornerRadii);
  static BezierPath bezierPathWithArcCenter(Point center, double radius, double startAngle, double endAngle,
                                            bool clockwise);

  // Building. A line or curve with no current point starts at its own end
  // point's move, as the platform would refuse it; we keep the path usable.
  void moveToPoint(Point point);
  void addLineToPoint(Point point);
  void addCurveToPoint(Point end, Point control1, Point control2);
  void addQuadCurveToPoint(Point end, Point control);
  // Angles in radians from the x axis; clockwise on screen (y down) is
  // growing angles. A line joins the current point to the arc's start.
  void addArcWithCenter(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void closePath();
  void removeAllPoints();
  void appendPath(const BezierPath& path);
  void applyTransform(const AffineTransform& transform);

  const std::vector<PathElement>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The end of the last element (the subpath's start after a close).
  Point currentPoint() const { return current_; }
  // The box of every point, control points included (as the platform's
  // bounds); Rect::null() for an empty path.
  Rect bounds() const;
  // Inside the filled area by the path's fill rule (non-zero winding, or
  // even-odd when set), every subpath closed and curves flattened.
  bool containsPoint(Point point) const;
  // The outline as polygons, one per subpath, curves cut into short lines.
  std::vector<std::vector<Point>> flattened() const;

  // Stroke settings.
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  LineCap lineCapStyle() const { return lineCap_; }
  void setLineCapStyle(LineCap cap) { lineCap_ = cap; }
  LineJoin lineJoinStyle() const { return lineJoin_; }
  void setLineJoinStyle(LineJoin join) { lineJoin_ = join; }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double limit) { miterLimit_ = limit; }
  const std::vector<double>& lineDashPattern() const { return dash_; }
  double lineDashPhase() const { return dashPhase_; }
  void setLineDash(std::vector<double> pattern, double phase) { dash_ = std::move(pattern), dashPhase_ = phase; }
  bool usesEvenOddFillRule() const { return evenOdd_; }
  void setUsesEvenOddFillRule(bool value) { evenOdd_ = value; }

  // Draws into the current image context (nothing without one), with the
  // context's fill or stroke colour.
  void fill() const;
  void stroke() const;
  // Clips the current image context to the path.
  void addClip() const;

  bool operator==(const BezierPath&) const = default;

 private:
  void ensureStarted(Point point);
  std::vector<PathElement> elements_;
  Point current_;
  Point subpathStart_;
  bool hasCurrent_ = false;
  double lineWidth_ = 1;
  LineCap lineCap_ = LineCap::butt;
  LineJoin lineJoin_ = LineJoin::miter;
  double miterLimit_ = 10;
  std::vector<double> dash_;
  double dashPhase_ = 0;
  bool evenOdd_ = false;
};

}  // namespace platform::ui
