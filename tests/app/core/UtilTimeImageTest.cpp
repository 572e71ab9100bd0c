// Util's curved badge image: its drawing, the mirrored left form and the
// memory cache.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/KLCacheManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "platform/base/Any.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Screen.h"

namespace {

using lumidor::KLCacheManager;
using lumidor::KLThemeManager;
using lumidor::Util;
namespace ui = platform::ui;
using Kind = ui::DrawOperation::Kind;
using Type = ui::PathElement::Type;

class UtilTimeImage : public ::testing::Test {
 protected:
  // The ribbon colour is given to the theme before an image is drawn, since the badge takes its
  // fill from there. Scale 3 differs from a plain 1, so an image that ignored the screen's scale
  // would be noticed.
  void SetUp() override {
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"color-meta-ribbon", "#336699"}}, false);
    ui::Screen::mainScreen().setScale(3);
  }
  void TearDown() override {
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().reset();
  }
  // Posts the platform's own notification, so the cache is emptied by the way it reacts to a
  // memory warning and not by a direct call.
  static void memoryWarning() {
    platform::foundation::NotificationCenter::defaultCenter().post(
        platform::foundation::UIApplicationDidReceiveMemoryWarningNotification);
  }
  // Finds the first filled path among the recorded drawing operations. The result refers into the
  // image's drawing, so the caller must keep the image while using it. A drawing without a fill
  // throws, which fails the test with a clear reason.
  static const ui::DrawOperation& fill(const std::shared_ptr<ui::Image>& image) {
    for (const auto& op : image->drawing()->operations) {
      if (op.kind == Kind::fillPath) return op;
    }
    throw std::runtime_error("no fill");
  }
};

TEST_F(UtilTimeImage, PhoneRightBadge) {
  auto image = Util::getTimeImageWithCurveDirection(1);
  ASSERT_TRUE(image && image->isDrawn());
  // The size is in points and the scale is kept apart from it: 61 x 25 points at scale 3 make 183
  // x 75 pixels.
  EXPECT_EQ(image->size(), (ui::Size{61, 25}));
  EXPECT_EQ(image->scale(), 3);
  EXPECT_FALSE(image->drawing()->opaque);
  const auto& op = fill(image);
  EXPECT_EQ(op.color, KLThemeManager::sharedInstance().colorMetaRibbon());
  // The right badge is drawn as the path stands; the left one uses a mirroring transform instead
  // of a second path.
  EXPECT_TRUE(op.ctm.isIdentity());
  ASSERT_TRUE(op.path);
  // The outline runs along the top edge to x 61, then one curve sweeps down to (1, 25). The first
  // two points of the curve are its control points and the third is its end. A short line to (0,
  // 25) completes the bottom edge before the path closes.
  const std::vector<ui::PathElement> expected = {
      {Type::moveToPoint, {{0, 0}}},
      {Type::addLineToPoint, {{61, 0}}},
      {Type::addCurveToPoint, {{46, 0}, {51, 26}, {1, 25}}},
      {Type::addLineToPoint, {{0, 25}}},
      {Type::closeSubpath, {}},
  };
  EXPECT_EQ(op.path->elements(), expected);
}

TEST_F(UtilTimeImage, TabletLeftBadgeIsMirrored) {
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  auto image = Util::getTimeImageWithCurveDirection(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (ui::Size{31, 25}));
  const auto& op = fill(image);
  // x becomes 31 - x.
  EXPECT_EQ(op.ctm.apply(ui::Point{0, 7}), (ui::Point{31, 7}));
  // Two points are needed to pin the mirror down: turning x into -x without the shift by 31 would
  // leave the first at 0 and send this one to -31. The y values stay as they were.
  EXPECT_EQ(op.ctm.apply(ui::Point{31, 25}), (ui::Point{0, 25}));
  ASSERT_TRUE(op.path);
  // The curve ends R = 30 points short of the far edge: at x 1.
  EXPECT_EQ(op.path->elements()[2].points[2], (ui::Point{1, 25}));
}

// Equality here means the same image object, not one that looks alike. The images are also looked
// up under their two keys, so renaming a key in Util means changing it here as well.
TEST_F(UtilTimeImage, ComesFromTheMemoryCacheUntilAMemoryWarning) {
  auto right = Util::getTimeImageWithCurveDirection(2);
  EXPECT_EQ(Util::getTimeImageWithCurveDirection(1), right);  // every non-zero direction is the right one
  auto left = Util::getTimeImageWithCurveDirection(0);
  EXPECT_NE(left, right);
  EXPECT_EQ(KLCacheManager::sharedInstance().getObject<ui::Image>("timeImageRightCurvedCacheKey"), right);
  EXPECT_EQ(KLCacheManager::sharedInstance().getObject<ui::Image>("timeImageLeftCurvedCacheKey"), left);

  memoryWarning();
  auto redrawn = Util::getTimeImageWithCurveDirection(1);
  ASSERT_TRUE(redrawn);
  // The old image is still held by this test, so its address cannot have been used again and a
  // different pointer does mean a new drawing. The check that follows shows that the new one was
  // stored in its turn.
  EXPECT_NE(redrawn, right);
  EXPECT_EQ(Util::getTimeImageWithCurveDirection(1), redrawn);
}

}  // namespace
