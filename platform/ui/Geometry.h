#pragma once
#include <algorithm>
#include <cmath>
#include <limits>

// Points, sizes, rectangles, insets and affine transforms in points, as the
// platform's layout uses them (origin top left, y growing downwards).
namespace platform::ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  // The rectangle the platform answers for an empty intersection.
  static Rect null() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return Rect(inf, inf, 0, 0);
  }

  double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
  double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
  double width() const { return size.width < 0 ? -size.width : size.width; }
  double height() const { return size.height < 0 ? -size.height : size.height; }
  double maxX() const { return minX() + width(); }
  double maxY() const { return minY() + height(); }
  double midX() const { return minX() + width() / 2; }
  double midY() const { return minY() + height() / 2; }
  Point mid() const { return {midX(), midY()}; }

  bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
  bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }
  // Half-open, as the platform tests a point: the max edges are outside.
  bool containsPoint(Point p) const {
    return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool containsRect(const Rect& r) const {
    return !isNull() && !r.isNull() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
           r.maxY() <= maxY();
  }
  Rect intersection(const Rect& r) const {
    if (isNull() || r.isNull()) return null();
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }
  // True when the two share some area (touching edges do not count).
  bool intersects(const Rect& r) const {
    Rect i = intersection(r);
    return !i.isNull() && i.size.width > 0 && i.size.height > 0;
  }
  Rect unionWith(const Rect& r) const {
    if (isNull()) return r;
    if (r.isNull()) return *this;
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    return Rect(x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0);
  }
  Rect insetBy(double dx, double dy) const { return Rect(minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy); }
  Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
  Rect insetBy(const EdgeInsets& i) const {
    return Rect(minX() + i.left, minY() + i.top, width() - i.left - i.right, height() - i.top - i.bottom);
  }
  // Edges moved out to whole points.
  Rect integral() const {
    if (isNull()) return *this;
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
  }
  bool operator==(const Rect&) const = default;
};

// The platform's affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // Positive angles turn clockwise on screen (y grows downwards).
  static AffineTransform makeRotation(double radians) {
    double s = std::sin(radians), co = std::cos(radians);
    // Exact zeros for quarter turns, so frames of turned views stay whole.
    if (std::abs(s) < 1e-12) s = 0;
    if (std::abs(co) < 1e-12) co = 0;
    return {co, s, -s, co, 0, 0};
  }

  bool isIdentity() const { return *this == AffineTransform{}; }

  // This transform, then `t` (the platform's concat order).
  AffineTransform concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c,         a * t.b + b * t.d,         c * t.a + d * t.c,
            c * t.b + d * t.d,         tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
  }
  AffineTransform scale(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
  AffineTransform rotate(double radians) const { return makeRotation(radians).concat(*this); }
  AffineTransform translate(double x, double y) const { return makeTranslation(x, y).concat(*this); }

  bool isInvertible() const { return a * d - b * c != 0; }
  // A singular transform is answered unchanged, as the platform does.
  AffineTransform inverted() const {
    double det = a * d - b * c;
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
  // The smallest rectangle holding the transformed corners.
  Rect apply(const Rect& r) const {
    if (r.isNull()) return r;
    Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                  apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
      x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }

  bool operator==(const AffineTransform&) const = default;
};

}  // namespace platform::ui
