// Record-only drawing: the stack of current contexts, operations in order
// with the state they ran under, and images made from a drawing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Screen.h"

namespace platform::ui {
namespace {

using Kind = DrawOperation::Kind;

std::vector<std::string> names(const std::vector<DrawOperation>& operations) {
  std::vector<std::string> out;
  for (const auto& op : operations) out.push_back(op.name());
  return out;
}

TEST(ImageContext, ContextsStackAndEndInReverse) {
  EXPECT_FALSE(graphicsGetCurrentContext());
  EXPECT_FALSE(graphicsGetImageFromCurrentImageContext());
  graphicsEndImageContext();  // none to end: nothing happens

  graphicsBeginImageContextWithOptions({61, 25}, false, 0);  // 0: the main screen's scale
  auto outer = graphicsGetCurrentContext();
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->scale(), Screen::mainScreen().scale());
  EXPECT_FALSE(outer->isOpaque());

  graphicsBeginImageContextWithOptions({10, 10}, true, 3);
  auto inner = graphicsGetCurrentContext();
  EXPECT_NE(inner, outer);
  Color::redColor().setFill();
  BezierPath::bezierPathWithRect(Rect(0, 0, 10, 10)).fill();
  graphicsEndImageContext();

  EXPECT_EQ(graphicsGetCurrentContext(), outer);
  EXPECT_TRUE(outer->operations().empty());  // the inner drawing stayed inside
  EXPECT_EQ(inner->operations().size(), 2u);
  graphicsEndImageContext();
  EXPECT_FALSE(graphicsGetCurrentContext());
}

// The curved badge behind time labels: mirrored for one direction, a closed
// path filled in the ribbon colour, taken as an image at the screen's scale.
TEST(ImageContext, RecordsOperationsWithTheStateInEffect) {
  const Color ribbon = Color::colorWithRed(0.2, 0.4, 0.6, 1);
  graphicsBeginImageContextWithOptions({61, 25}, false, 2);
  auto context = graphicsGetCurrentContext();
  context->translateCTM(61, 0);
  context->scaleCTM(-1, 1);
  BezierPath badge;
  badge.moveToPoint({0, 0});
  badge.addLineToPoint({61, 0});
  badge.addCurveToPoint({1, 25}, {46, 0}, {51, 26});
  badge.addLineToPoint({0, 25});
  badge.closePath();
  ribbon.setFill();
  badge.fill();
  context->saveGState();
  context->setAlpha(0.5);
  context->setShadow({0, 2}, 4, Color::blackColor());
  badge.addClip();
  Color::whiteColor().setStroke();
  badge.stroke();
  context->restoreGState();
  context->fillRect(Rect(0, 0, 5, 5));
  auto image = graphicsGetImageFromCurrentImageContext();
  graphicsEndImageContext();

  EXPECT_EQ(names(context->operations()),
            (std::vector<std::string>{"translateCTM", "scaleCTM", "setFillColor", "fillPath", "saveGState",
                                      "setAlpha", "setShadow", "clipToPath", "setStrokeColor", "strokePath",
                                      "restoreGState", "fillRect"}));
  const auto& ops = context->operations();
  EXPECT_EQ(ops[3].color, ribbon);
  EXPECT_EQ(ops[3].path, badge);
  EXPECT_EQ(ops[3].ctm, AffineTransform::makeScale(-1, 1).concat(AffineTransform::makeTranslation(61, 0)));
  EXPECT_EQ(ops[3].ctm.apply(Point{0, 0}), (Point{61, 0}));  // x becomes W − x
  EXPECT_EQ(ops[6].offset, (Size{0, 2}));
  EXPECT_EQ(ops[6].value, 4);
  EXPECT_EQ(ops[9].alpha, 0.5);
  EXPECT_EQ(ops[9].color, Color::whiteColor());
  // After the restore, the alpha and colours are those saved.
  EXPECT_EQ(ops[11].alpha, 1);
  EXPECT_EQ(ops[11].color, ribbon);

  ASSERT_TRUE(image);
  EXPECT_TRUE(image->isDrawn());
  EXPECT_EQ(image->size(), (Size{61, 25}));
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->pixelWidth(), 122u);
  EXPECT_TRUE(image->data().empty());
  EXPECT_EQ(names(image->drawing()->operations), names(ops));
}

TEST(ImageContext, AnImageDrawnIntoAnotherKeepsItsRectAndBlend) {
  graphicsBeginImageContextWithOptions({20, 20}, false, 1);
  Color::blueColor().setFill();
  graphicsGetCurrentContext()->fillRect(Rect(0, 0, 20, 20));
  auto square = graphicsGetImageFromCurrentImageContext();
  graphicsEndImageContext();

  graphicsBeginImageContextWithOptions({20, 20}, false, 1);
  square->drawInRect(Rect(0, 0, 20, 20), BlendMode::multiply, 0.4);
  square->drawAtPoint({5, 5});
  const auto ops = graphicsGetCurrentContext()->operations();
  graphicsEndImageContext();

  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, Kind::drawImage);
  EXPECT_EQ(ops[0].image, square);
  EXPECT_EQ(ops[0].blendMode, BlendMode::multiply);
  EXPECT_EQ(ops[0].value, 0.4);
  EXPECT_EQ(ops[1].rect, Rect(5, 5, 20, 20));

  // Without a context, drawing goes nowhere and does not fail.
  square->drawInRect(Rect(0, 0, 1, 1));
  BezierPath::bezierPathWithRect(Rect(0, 0, 1, 1)).stroke();
  Color::redColor().set();
}

}  // namespace
}  // namespace platform::ui
