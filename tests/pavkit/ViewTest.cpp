// The kit's view helpers: frame accessors, rounded corners, pulse, spin and
// the dashed line, read back from the layer's records.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "pavkit/UIView+Pavkit.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace {

namespace ui = platform::ui;
namespace pv = pavkit::view;

TEST(PavkitViewFrame, EachSetterKeepsTheRestOfTheFrame) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*set)(ui::View&);
    ui::Rect expected;
  };
  const Case cases[] = {
      {"size", [](ui::View& v) { pv::setSize(v, {5, 6}); }, {10, 20, 5, 6}},
      {"width", [](ui::View& v) { pv::setWidth(v, 7); }, {10, 20, 7, 40}},
      {"height", [](ui::View& v) { pv::setHeight(v, 8); }, {10, 20, 30, 8}},
      {"x", [](ui::View& v) { pv::setX(v, -3); }, {-3, 20, 30, 40}},
      {"y", [](ui::View& v) { pv::setY(v, 9); }, {10, 9, 30, 40}},
  };
  for (const Case& c : cases) {
    // A new view for each case, so the change made by one setter cannot show up in the next
    // expectation.
    auto view = std::make_shared<ui::View>(ui::Rect{10, 20, 30, 40});
    c.set(*view);
    EXPECT_EQ(view->frame(), c.expected) << c.name;
  }
}

TEST(PavkitViewFrame, GettersReadTheFrame) {
  // Four different numbers, so a getter that reads the wrong field cannot pass by chance.
  ui::View view(ui::Rect{10, 20, 30, 40});
  EXPECT_EQ(pv::size(view), (ui::Size{30, 40}));
  EXPECT_EQ(pv::width(view), 30);
  EXPECT_EQ(pv::height(view), 40);
  EXPECT_EQ(pv::x(view), 10);
  EXPECT_EQ(pv::y(view), 20);
}

TEST(PavkitViewFrame, ATurnedViewReadsItsFrameBox) {
  ui::View view(ui::Rect{0, 0, 30, 10});
  // The centre (15, 5) stays in place and the sides swap, so x is 15 - 5 = 10 and y is 5 - 15 =
  // -10. The bounds would still read 30 x 10. The comparisons below allow a tiny error because the
  // cosine of M_PI / 2 is not exactly zero in floating point.
  view.setTransform(ui::AffineTransform::makeRotation(M_PI / 2));
  // The frame is the box of the turned bounds: 10 wide, 30 high, around the same centre.
  EXPECT_DOUBLE_EQ(pv::width(view), 10);
  EXPECT_DOUBLE_EQ(pv::height(view), 30);
  EXPECT_DOUBLE_EQ(pv::x(view), 10);
  EXPECT_DOUBLE_EQ(pv::y(view), -10);
}

std::shared_ptr<ui::BasicAnimation> basic(const std::shared_ptr<ui::Animation>& animation) {
  // Gives null when the animation is missing or of another kind, so callers check the result
  // before reading from it.
  return std::dynamic_pointer_cast<ui::BasicAnimation>(animation);
}

TEST(PavkitViewAnimations, PulseScalesForEverWithoutAKey) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
  pv::pulseEffectToSize(*view, 1.2, 0.8);
  // Other numbers than the first pulse, so that the checks below can tell the two apart: finding
  // 1.2 under the first key shows that the keys come in the order of adding.
  pv::pulseEffectToSize(*view, 1.5, 0.4);
  auto keys = view->layer()->animationKeys();
  ASSERT_EQ(keys.size(), 2u);  // no key: the second pulse does not replace the first
  // Although added without a key, the animation can still be reached through the one the layer
  // lists for it.
  auto pulse = basic(view->layer()->animationForKey(keys[0]));
  ASSERT_TRUE(pulse);
  EXPECT_EQ(pulse->keyPath(), "transform.scale");
  EXPECT_EQ(pulse->toValue(), 1.2);
  EXPECT_EQ(pulse->duration(), 0.8);
  EXPECT_TRUE(pulse->autoreverses());
  // The count is the largest float, widened to double so that the comparison is exact; the largest
  // double would not be equal.
  EXPECT_EQ(pulse->repeatCount(), static_cast<double>(FLT_MAX));
  EXPECT_EQ(pulse->timingFunction(), std::string(ui::kMediaTimingFunctionEaseInEaseOut));
  EXPECT_FALSE(pulse->activeDuration().has_value());  // never ends
}

TEST(PavkitViewAnimations, SpinHoldsItsAngleAndTheNextSpinTurnsBack) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
  pv::spinWithDuration(*view, 0.5, M_PI);
  auto spin = basic(view->layer()->animationForKey("spinAnimation"));
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
  EXPECT_EQ(spin->fromValue(), 0.0);
  EXPECT_EQ(spin->toValue(), M_PI);
  // Additive means that the angle is put on top of the layer's own rotation, so the values start
  // at 0 whatever that rotation is.
  EXPECT_TRUE(spin->isAdditive());
  // Staying on the layer and filling forwards belong together: either one alone would let the view
  // snap back when the half second is over.
  EXPECT_FALSE(spin->isRemovedOnCompletion());
  EXPECT_EQ(spin->fillMode(), ui::kFillModeForwards);
  EXPECT_EQ(spin->repeatCount(), 0);
  EXPECT_EQ(spin->timingFunction(), std::string(ui::kMediaTimingFunctionEaseInEaseOut));

  // The layer still holds the first spin: the second one reverses it.
  pv::spinWithDuration(*view, 0.5, M_PI);
  // The second spin uses the same key and takes the place of the first, so the two never add up.
  ASSERT_EQ(view->layer()->animationKeys(), std::vector<std::string>{"spinAnimation"});
  auto back = basic(view->layer()->animationForKey("spinAnimation"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fromValue(), M_PI);
  EXPECT_EQ(back->toValue(), 0.0);
  // Unlike the first spin, the way back is dropped at its end. It finishes at 0, which is the
  // layer's own angle, so nothing jumps.
  EXPECT_TRUE(back->isRemovedOnCompletion());
}

TEST(PavkitViewAnimations, ZeroDurationSpinJumpsToTheAngleBothWays) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
  pv::spinWithDuration(*view, 0, 1.0);
  auto spin = basic(view->layer()->animationForKey("spinAnimation"));
  ASSERT_TRUE(spin);
  // With no time to turn in, the start is already the end angle, so no frame shows an angle in
  // between.
  EXPECT_EQ(spin->fromValue(), 1.0);
  EXPECT_EQ(spin->toValue(), 1.0);
  pv::spinWithDuration(*view, 0, 1.0);
  auto back = basic(view->layer()->animationForKey("spinAnimation"));
  // The way back also has equal ends, and they are the full angle, not the 0 that a turn with a
  // duration ends at.
  EXPECT_EQ(back->fromValue(), 1.0);
  EXPECT_EQ(back->toValue(), 1.0);
}

TEST(PavkitViewAnimations, AnyRunningAnimationMakesTheSpinReverse) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
  pv::pulseEffectToSize(*view, 1.1, 1);
  // Nothing has spun yet and no "spinAnimation" key exists, but the pulse alone makes the turn run
  // from 2 to 0. The direction depends on whether the layer has animations at all, not on which
  // ones.
  pv::spinWithDuration(*view, 0.3, 2.0);
  auto spin = basic(view->layer()->animationForKey("spinAnimation"));
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->fromValue(), 2.0);
  EXPECT_EQ(spin->toValue(), 0.0);
}

TEST(PavkitViewCorners, AllCornersUseTheLayersRadius) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 40});
  // With all corners asked for, the layer's own radius does the work and no mask is made, as the
  // last check shows.
  pv::maskRoundCorners(*view, ui::RectCornerAllCorners, 8);
  EXPECT_EQ(view->layer()->cornerRadius(), 8);
  EXPECT_TRUE(view->layer()->masksToBounds());
  EXPECT_TRUE(view->clipsToBounds());
  EXPECT_FALSE(view->layer()->mask());
}

TEST(PavkitViewCorners, SomeCornersMaskWithAPathRoundingOnlyThose) {
  struct Case {
    const char* name;
    // A set of bits, one for each corner, joined with "|".
    std::uint64_t corners;
    bool topLeftCut, topRightCut, bottomLeftCut, bottomRightCut;
  };
  const Case cases[] = {
      {"top", ui::RectCornerTopLeft | ui::RectCornerTopRight, true, true, false, false},
      {"bottom right", ui::RectCornerBottomRight, false, false, false, true},
      {"left", ui::RectCornerTopLeft | ui::RectCornerBottomLeft, true, false, true, false},
      {"none", 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    // The origin is not zero on purpose: a path built from the frame would start at (50, 80)
    // instead of (0, 20), half of the height 40.
    auto view = std::make_shared<ui::View>(ui::Rect{50, 60, 100, 40});
    pv::maskRoundCorners(*view, c.corners, 10);
    auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(view->layer()->mask());
    ASSERT_TRUE(mask && mask->path()) << c.name;
    const ui::BezierPath& path = *mask->path();
    // Built in bounds coordinates, starting in the middle of the left edge.
    EXPECT_EQ(path.elements().front().points.front(), (ui::Point{0, 20})) << c.name;
    EXPECT_EQ(path.elements().back().type, ui::PathElement::Type::closeSubpath) << c.name;
    // A rounded corner leaves its very tip outside; the middle stays inside.
    EXPECT_EQ(!mask->containsPoint({0.5, 0.5}), c.topLeftCut) << c.name;
    // With radius 10 the arc here has its centre at (90, 10). The point tested is 9.5 away in both
    // directions, about 13.4 in all, so a rounded corner leaves it out and a square one keeps it.
    EXPECT_EQ(!mask->containsPoint({99.5, 0.5}), c.topRightCut) << c.name;
    EXPECT_EQ(!mask->containsPoint({0.5, 39.5}), c.bottomLeftCut) << c.name;
    EXPECT_EQ(!mask->containsPoint({99.5, 39.5}), c.bottomRightCut) << c.name;
    EXPECT_TRUE(mask->containsPoint({50, 20})) << c.name;
    // The layer's radius must stay 0, because it would round all four corners whatever the mask
    // says. With no corners chosen there is still a mask, a plain rectangle.
    EXPECT_EQ(view->layer()->cornerRadius(), 0) << c.name;
  }
}

TEST(PavkitViewCorners, ANewMaskReplacesTheOldOne) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 40});
  pv::maskRoundCorners(*view, ui::RectCornerTopLeft, 10);
  // Holding on to the old mask keeps its memory in use, so the new one cannot get the same address
  // and the comparison below means something.
  auto first = view->layer()->mask();
  pv::maskRoundCorners(*view, ui::RectCornerBottomRight, 10);
  auto second = std::dynamic_pointer_cast<ui::ShapeLayer>(view->layer()->mask());
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // The top left corner is whole again, so the new mask does not carry over the corners of the old
  // one.
  EXPECT_TRUE(second->containsPoint({0.5, 0.5}));
}

TEST(PavkitViewDashedLine, OneDashedShapeAcrossTheMiddle) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 2});
  // Set to a visible colour first, so that the clear background afterwards is known to come from
  // the call.
  view->setBackgroundColor(ui::Color::whiteColor());
  const ui::Color red{1, 0, 0, 1};
  pv::dashedLineWithColor(*view, red);
  EXPECT_EQ(view->backgroundColor(), ui::Color::clearColor());
  ASSERT_EQ(view->layer()->sublayers().size(), 1u);
  auto line = std::dynamic_pointer_cast<ui::ShapeLayer>(view->layer()->sublayers()[0]);
  ASSERT_TRUE(line && line->path());
  const auto& elements = line->path()->elements();
  // Just a start and an end point. Both have y = 1, half of the view's height of 2, and the x
  // values span its full width of 200.
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].points[0], (ui::Point{0, 1}));
  EXPECT_EQ(elements[1].points[0], (ui::Point{200, 1}));
  EXPECT_EQ(line->strokeColor(), red);
  EXPECT_EQ(line->lineWidth(), 2);
  EXPECT_EQ(line->lineJoin(), ui::kLineJoinMiter);
  EXPECT_EQ(line->lineDashPattern(), (std::vector<double>{1, 1}));

  // Drawn again (another colour, say): the old line goes, the new one comes.
  pv::dashedLineWithColor(*view, ui::Color::blackColor());
  // Still one sublayer, so redrawing does not pile up lines. The variable line keeps the old shape
  // alive, which makes the comparison of the two pointers reliable.
  ASSERT_EQ(view->layer()->sublayers().size(), 1u);
  auto again = std::dynamic_pointer_cast<ui::ShapeLayer>(view->layer()->sublayers()[0]);
  EXPECT_NE(again, line);
  EXPECT_EQ(again->strokeColor(), ui::Color::blackColor());
}

}  // namespace
