// Paths as screens build them for masks and hit areas: element lists,
// bounds, and which points fall inside.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/BezierPath.h"

namespace platform::ui {
namespace {

using Type = PathElement::Type;
constexpr double kPi = std::numbers::pi;

TEST(BezierPath, RecordsElementsInOrderWithTheirPoints) {
  BezierPath path;
  path.moveToPoint({0, 0});
  path.addLineToPoint({10, 0});
  path.addCurveToPoint({20, 10}, {15, 0}, {20, 5});
  path.addQuadCurveToPoint({10, 20}, {20, 20});
  path.closePath();
  const std::vector<PathElement> expected = {
      {Type::moveToPoint, {{0, 0}}},
      {Type::addLineToPoint, {{10, 0}}},
      {Type::addCurveToPoint, {{15, 0}, {20, 5}, {20, 10}}},
      {Type::addQuadCurveToPoint, {{20, 20}, {10, 20}}},
      {Type::closeSubpath, {}},
  };
  EXPECT_EQ(path.elements(), expected);
  EXPECT_EQ(path.currentPoint(), (Point{0, 0}));  // a close returns to the subpath's start
  // The platform's bounds hold the control points too.
  EXPECT_EQ(path.bounds(), Rect(0, 0, 20, 20));
  EXPECT_EQ(BezierPath().bounds(), Rect::null());
}

TEST(BezierPath, ALineWithoutACurrentPointStartsThere) {
  BezierPath path;
  path.addLineToPoint({5, 5});
  ASSERT_EQ(path.elements().size(), 2u);
  EXPECT_EQ(path.elements()[0].type, Type::moveToPoint);
  BezierPath closedOnly;
  closedOnly.closePath();  // nothing to close
  EXPECT_TRUE(closedOnly.isEmpty());
}

// A slanted mask (a polygon with its inner edge at an angle) and an S-curved
// tab: points on either side of the slant and of the curves.
TEST(BezierPath, ContainsPointFollowsLinesAndCurves) {
  BezierPath slant;  // (w/2, 0), (w, 0), (w, h), (0, h) with w 100, h 50
  slant.moveToPoint({50, 0});
  slant.addLineToPoint({100, 0});
  slant.addLineToPoint({100, 50});
  slant.addLineToPoint({0, 50});
  slant.closePath();

  BezierPath tab;  // curves up from the bottom left, across the top, down again
  tab.moveToPoint({0, 49});
  tab.addCurveToPoint({40, 0}, {20, 45}, {20, 5});
  tab.addLineToPoint({197, 0});
  tab.addCurveToPoint({157, 49}, {180, 5}, {180, 45});
  tab.closePath();

  struct Case {
    const char* name;
    const BezierPath& path;
    Point point;
    bool inside;
  };
  const Case cases[] = {
      {"slant right half", slant, {75, 10}, true},
      {"slant left of the edge near the top", slant, {20, 5}, false},
      {"slant left of the edge near the bottom", slant, {20, 45}, true},
      {"slant outside", slant, {120, 10}, false},
      {"tab middle", tab, {100, 25}, true},
      {"tab left of the left curve at the top", tab, {10, 3}, false},
      {"tab right of the left curve near the bottom", tab, {25, 45}, true},
      {"tab below", tab, {100, 60}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.path.containsPoint(c.point), c.inside);
  }
}

TEST(BezierPath, FillRulesDifferForAHoleDrawnTheSameWay) {
  // An outer and an inner square, both clockwise: non-zero fills the hole,
  // even-odd leaves it open.
  BezierPath path = BezierPath::bezierPathWithRect(Rect(0, 0, 100, 100));
  path.appendPath(BezierPath::bezierPathWithRect(Rect(25, 25, 50, 50)));
  EXPECT_TRUE(path.containsPoint({50, 50}));
  path.setUsesEvenOddFillRule(true);
  EXPECT_FALSE(path.containsPoint({50, 50}));
  EXPECT_TRUE(path.containsPoint({10, 10}));
}

TEST(BezierPath, OvalAndArcStayOnTheirCircle) {
  const auto oval = BezierPath::bezierPathWithOvalInRect(Rect(0, 0, 100, 100));
  EXPECT_TRUE(oval.containsPoint({50, 50}));
  EXPECT_TRUE(oval.containsPoint({50, 2}));
  EXPECT_FALSE(oval.containsPoint({5, 5}));  // the corner of the box is outside the circle
  EXPECT_EQ(oval.bounds(), Rect(0, 0, 100, 100));

  // A sector from the centre: the arc runs clockwise on screen from 0 to a quarter turn.
  BezierPath sector;
  sector.moveToPoint({50, 50});
  sector.addArcWithCenter({50, 50}, 40, 0, kPi / 2, true);
  sector.closePath();
  EXPECT_TRUE(sector.containsPoint({70, 70}));   // below right: inside
  EXPECT_FALSE(sector.containsPoint({70, 30}));  // above right: outside
  const Point end = sector.elements()[sector.elements().size() - 2].points.back();
  EXPECT_NEAR(end.x, 50, 1e-9);
  EXPECT_NEAR(end.y, 90, 1e-9);

  // Counter-clockwise the other way round: the three other quarters.
  BezierPath rest;
  rest.moveToPoint({50, 50});
  rest.addArcWithCenter({50, 50}, 40, 0, kPi / 2, false);
  rest.closePath();
  EXPECT_FALSE(rest.containsPoint({70, 70}));
  EXPECT_TRUE(rest.containsPoint({70, 30}));
  EXPECT_TRUE(rest.containsPoint({30, 70}));
}

TEST(BezierPath, RoundedRectRoundsOnlyTheChosenCorners) {
  const Rect box(0, 0, 100, 60);
  struct Case {
    const char* name;
    std::uint64_t corners;
    bool topLeft, topRight, bottomLeft, bottomRight;  // the corner point is cut off
  };
  const Case cases[] = {
      {"all", RectCornerAllCorners, true, true, true, true},
      {"none", 0, false, false, false, false},
      {"top left", RectCornerTopLeft, true, false, false, false},
      {"top right", RectCornerTopRight, false, true, false, false},
      {"left pair", RectCornerTopLeft | RectCornerBottomLeft, true, false, true, false},
      {"bottom right", RectCornerBottomRight, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = BezierPath::bezierPathWithRoundedRect(box, c.corners, {20, 20});
    EXPECT_EQ(!path.containsPoint({1, 1}), c.topLeft);
    EXPECT_EQ(!path.containsPoint({98.5, 1}), c.topRight);
    EXPECT_EQ(!path.containsPoint({1, 58.5}), c.bottomLeft);
    EXPECT_EQ(!path.containsPoint({98.5, 58.5}), c.bottomRight);
    EXPECT_TRUE(path.containsPoint({50, 30}));
  }
  // A radius larger than half the shorter side is held to it: a capsule.
  const auto capsule = BezierPath::bezierPathWithRoundedRect(box, 500);
  EXPECT_TRUE(capsule.containsPoint({50, 1}));
  EXPECT_FALSE(capsule.containsPoint({3, 3}));
  EXPECT_EQ(capsule.bounds(), box);
}

TEST(BezierPath, ApplyTransformMovesEveryPoint) {
  auto path = BezierPath::bezierPathWithRect(Rect(0, 0, 10, 10));
  path.applyTransform(AffineTransform::makeScale(-1, 1).translate(20, 0));
  EXPECT_EQ(path.bounds(), Rect(-30, 0, 10, 10));
}

}  // namespace
}  // namespace platform::ui
