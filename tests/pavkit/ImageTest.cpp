// The kit's image helpers and Pavkit's drawn images and snapshots, read
// back from what their image contexts recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "pavkit/Pavkit.h"
#include "pavkit/UIImage+Pavkit.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "support/LogCapture.h"

namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;
using pavkit::Pavkit;
using Kind = ui::DrawOperation::Kind;

// Screen scale 3, so results at the screen's scale tell from those at 1 or 2.
class PavkitImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Screen and device are shared by the whole process, so they are reset before and after each
    // test. The scale is set last, because a reset after it could undo it.
    ui::Screen::mainScreen().reset();
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().setScale(3);
  }
  void TearDown() override {
    ui::Screen::mainScreen().reset();
    ui::Device::currentDevice().reset();
  }

  // A drawn source image of the size, at scale 2.
  static std::shared_ptr<ui::Image> source(ui::Size size) {
    // The image has to be taken between begin and end, while the context is current. Scale 2
    // differs from the screen's 3, so a result at scale 3 cannot have inherited it from the
    // source.
    ui::graphicsBeginImageContextWithOptions(size, false, 2);
    ui::graphicsGetCurrentContext()->fillRect(ui::Rect({0, 0}, size));
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return image;
  }
  static const std::vector<ui::DrawOperation>& ops(const std::shared_ptr<ui::Image>& image) {
    // The reference points into the image's recording, so the image must outlive its use. The
    // pointers are not checked here: tests assert that the image exists before they read its
    // operations.
    return image->drawing()->operations;
  }
  // The operations of a kind, in order.
  static std::vector<ui::DrawOperation> ofKind(const std::shared_ptr<ui::Image>& image, Kind kind) {
    // Holds copies, so the result can be kept and reassigned apart from the image's own list.
    std::vector<ui::DrawOperation> out;
    for (const auto& op : ops(image)) {
      if (op.kind == kind) out.push_back(op);
    }
    return out;
  }
};

TEST_F(PavkitImages, RoundedCornersClipFillDrawAndBorderInThatOrder) {
  auto image = source({40, 20});
  const ui::Color fill{0, 0, 1, 1}, border{1, 0, 0, 1};
  auto rounded = pavkit::image::imageWithRoundedCornersRadius(*image, 5, fill, border);
  ASSERT_TRUE(rounded && rounded->isDrawn());
  EXPECT_EQ(rounded->size(), (ui::Size{40, 20}));
  EXPECT_EQ(rounded->scale(), 3);
  EXPECT_FALSE(rounded->drawing()->opaque);
  std::vector<std::string> names;
  // Only these four kinds are compared, so other recorded operations may come between them. The
  // order matters because a clip limits only what is drawn after it, and the border goes last so
  // that the picture does not cover it.
  for (const auto& op : ops(rounded)) {
    if (op.kind == Kind::clipToPath || op.kind == Kind::fillPath || op.kind == Kind::drawImage ||
        op.kind == Kind::strokePath) {
      names.push_back(op.name());
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"clipToPath", "fillPath", "drawImage", "strokePath"}));
  const auto clip = ofKind(rounded, Kind::clipToPath).at(0);
  ASSERT_TRUE(clip.path);
  EXPECT_EQ(*clip.path, ui::BezierPath::bezierPathWithRoundedRect(ui::Rect(0, 0, 40, 20), 5));
  EXPECT_EQ(ofKind(rounded, Kind::fillPath).at(0).color, fill);
  // Compares pointers: the source object itself was drawn, although the helper received it by
  // reference.
  EXPECT_EQ(ofKind(rounded, Kind::drawImage).at(0).image, image);
  EXPECT_EQ(ofKind(rounded, Kind::drawImage).at(0).rect, ui::Rect(0, 0, 40, 20));
  const auto stroke = ofKind(rounded, Kind::strokePath).at(0);
  EXPECT_EQ(stroke.color, border);
  EXPECT_EQ(stroke.path->lineWidth(), 1);
}

TEST_F(PavkitImages, RoundedCornersWithoutColoursOnlyClipAndDraw) {
  auto rounded = pavkit::image::imageWithRoundedCornersRadius(*source({10, 10}), 3, std::nullopt, std::nullopt);
  ASSERT_TRUE(rounded);
  // A missing colour leaves its step out altogether; it does not paint with a default or clear
  // colour.
  EXPECT_TRUE(ofKind(rounded, Kind::fillPath).empty());
  EXPECT_TRUE(ofKind(rounded, Kind::strokePath).empty());
  EXPECT_EQ(ofKind(rounded, Kind::drawImage).size(), 1u);
}

TEST_F(PavkitImages, ScalingFillsTheTargetAndCentresTheOverflow) {
  struct Case {
    const char* name;
    ui::Size source, target;
    ui::Rect drawn;
  };
  // The larger of the two ratios is used, so no edge of the target stays empty. For 200 x 100 into
  // 100 x 100 the ratios are 0.5 and 1: at 1 the picture stays 200 wide and starts at (100 - 200)
  // / 2 = -50. For 10 x 20 into 40 x 40 they are 4 and 2: at 4 it becomes 40 x 80 and starts at
  // (40 - 80) / 2 = -20.
  const Case cases[] = {
      {"wider source overflows sideways", {200, 100}, {100, 100}, {-50, 0, 200, 100}},
      {"taller source overflows up and down", {50, 100}, {100, 100}, {0, -50, 100, 200}},
      {"smaller source grows", {10, 20}, {40, 40}, {0, -20, 40, 80}},
      {"same ratio fits exactly", {20, 10}, {40, 20}, {0, 0, 40, 20}},
      {"same size is drawn as it is", {30, 30}, {30, 30}, {0, 0, 30, 30}},
  };
  for (const Case& c : cases) {
    auto image = source(c.source);
    auto scaled = pavkit::image::imageByScalingAndCroppingForSize(*image, c.target);
    ASSERT_TRUE(scaled) << c.name;
    EXPECT_EQ(scaled->size(), c.target) << c.name;
    EXPECT_EQ(scaled->scale(), 3) << c.name;
    EXPECT_TRUE(scaled->drawing()->opaque) << c.name;
    auto draws = ofKind(scaled, Kind::drawImage);
    ASSERT_EQ(draws.size(), 1u) << c.name;
    EXPECT_EQ(draws[0].rect, c.drawn) << c.name;
  }
}

TEST_F(PavkitImages, ScalingToNoAreaLogsAndGivesNothing) {
  // Has to exist before the call, or the message would be logged unseen.
  platform::testing::LogCapture log;
  // One zero side is enough to leave no area, even with a height of 10.
  EXPECT_EQ(pavkit::image::imageByScalingAndCroppingForSize(*source({10, 10}), {0, 10}), nullptr);
  EXPECT_TRUE(log.contains("could not scale image"));
  EXPECT_EQ(ui::graphicsGetCurrentContext(), nullptr);  // no context left open
}

TEST_F(PavkitImages, AlphaIsDrawnInMultiplyMode) {
  auto image = source({12, 8});
  auto faded = pavkit::image::imageByApplyingAlpha(*image, 0.25);
  ASSERT_TRUE(faded);
  EXPECT_EQ(faded->size(), (ui::Size{12, 8}));
  EXPECT_EQ(faded->scale(), 3);
  // The context must keep an alpha channel, or the faded picture could not stay see-through.
  EXPECT_FALSE(faded->drawing()->opaque);
  auto draws = ofKind(faded, Kind::drawImage);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].blendMode, ui::BlendMode::multiply);
  // The alpha belongs to the draw operation; the source picture itself is not changed.
  EXPECT_EQ(draws[0].alpha, 0.25);
  EXPECT_EQ(draws[0].rect, ui::Rect(0, 0, 12, 8));
}

TEST_F(PavkitImages, ShadowAddsTheBlurAllRoundAtScaleOne) {
  auto image = source({20, 10});
  const ui::Color shadow{0, 0, 0, 0.5};
  auto shadowed = pavkit::image::imageWithShadowSize(*image, 2, shadow);
  ASSERT_TRUE(shadowed);
  // s = 2 points × screen scale 3 = 6 on every side.
  EXPECT_EQ(shadowed->scale(), 1);
  // The blur is added on both sides of each dimension: 20 + 2 * 6 = 32 and 10 + 2 * 6 = 22.
  EXPECT_EQ(shadowed->size(), (ui::Size{32, 22}));
  auto shadows = ofKind(shadowed, Kind::setShadow);
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0].value, 6);
  EXPECT_EQ(shadows[0].offset, (ui::Size{0, 0}));
  EXPECT_EQ(shadows[0].color, shadow);
  auto draws = ofKind(shadowed, Kind::drawImage);
  ASSERT_EQ(draws.size(), 1u);
  // The picture keeps its size and moves in by 6 both ways, which leaves an equal margin for the
  // shadow all round.
  EXPECT_EQ(draws[0].rect, ui::Rect(6, 6, 20, 10));
}

TEST_F(PavkitImages, ColourImageIsOpaqueAndFilled) {
  const ui::Color green{0, 1, 0, 1};
  auto image = Pavkit::imageWithColor(green, {7, 5});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (ui::Size{7, 5}));
  EXPECT_EQ(image->scale(), 3);
  EXPECT_TRUE(image->drawing()->opaque);
  auto fills = ofKind(image, Kind::fillRect);
  ASSERT_EQ(fills.size(), 1u);
  // The fill covers the whole size from the corner, so no part of the opaque image stays
  // unpainted.
  EXPECT_EQ(fills[0].rect, ui::Rect(0, 0, 7, 5));
  EXPECT_EQ(fills[0].color, green);
}

TEST_F(PavkitImages, SnapshotsDrawTheViewsLayer) {
  // The frame lies away from the origin while the bounds start at zero. A snapshot that wrongly
  // used the frame's position would show a shift in the transform checked below.
  auto view = std::make_shared<ui::View>(ui::Rect{100, 200, 60, 40});
  view->setBounds({0, 0, 60, 40});
  auto whole = Pavkit::captureView(*view);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), (ui::Size{60, 40}));
  EXPECT_EQ(whole->scale(), 3);
  // Opacity follows the view: true here, and false in the second snapshot after setOpaque(false).
  EXPECT_TRUE(whole->drawing()->opaque);
  auto layers = ofKind(whole, Kind::renderLayer);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].layer, view->layer());
  EXPECT_TRUE(layers[0].ctm.isIdentity());

  view->setOpaque(false);
  auto part = Pavkit::captureFrame({10, 5, 30, 20}, *view);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size(), (ui::Size{30, 20}));
  EXPECT_FALSE(part->drawing()->opaque);
  layers = ofKind(part, Kind::renderLayer);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].layer, view->layer());
  // Shifting by (-10, -5) brings the view's point (10, 5) to the image's corner; the 30 x 20
  // context then cuts off the rest.
  EXPECT_EQ(layers[0].ctm, ui::AffineTransform::makeTranslation(-10, -5));
}

// A PNG header of the size: enough for an image here.
std::string pngOf(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  // The explicit lengths keep the zero bytes; built from the bare literal, this string would be
  // empty. The length field 0x0d is 13: two 4-byte sizes and the 5 bytes added at the end.
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {width, height}) {
    // PNG stores numbers with the highest byte first, so 20 becomes 00 00 00 14.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
  }
  bytes += std::string(5, '\0');
  return bytes;
}

TEST_F(PavkitImages, ImageNamedLoadsTheFileItChose) {
  fs::path dir = fs::path(platform::base::Paths::home()) / "resources-images";
  fs::create_directories(dir);
  platform::testenv::ScopedEnv env;
  env.set("LUMIDOR_RESOURCES", dir.c_str());
  // The two files differ in pixel size, 10 against 20, so the result shows which one was read.
  // Each temporary stream closes at the end of its statement, so the files are complete before
  // they are loaded.
  std::ofstream(dir / "logo.png", std::ios::binary) << pngOf(10, 10);
  std::ofstream(dir / "logo@2x.png", std::ios::binary) << pngOf(20, 20);
  std::ofstream(dir / "broken.png", std::ios::binary) << "not an image";

  ui::Screen::mainScreen().setScale(2);
  auto retina = Pavkit::imageNamed("logo.png");
  ASSERT_TRUE(retina);
  EXPECT_EQ(retina->scale(), 2);  // read from logo@2x.png
  // 20 pixels at scale 2 are 10 points, the same size in points as the plain picture.
  EXPECT_EQ(retina->size(), (ui::Size{10, 10}));

  // The same name is asked for again at another scale, so an answer remembered by name alone would
  // be wrong here.
  ui::Screen::mainScreen().setScale(1);
  auto plain = Pavkit::imageNamed("logo.png");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->scale(), 1);
  EXPECT_EQ(plain->pixelWidth(), 10u);

  // A file that is absent and one that is not a picture both give null instead of raising.
  EXPECT_EQ(Pavkit::imageNamed("missing.png"), nullptr);
  EXPECT_EQ(Pavkit::imageNamed("broken.png"), nullptr);
}

}  // namespace
