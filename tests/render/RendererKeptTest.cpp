// Rasterising layers: a view whose layer rasterises is drawn once and its
// picture composited in the frames after it, until something in it changes.
// Every frame must be the very pixels a renderer that kept nothing draws.
#include <gtest/gtest.h>

#include <fstream>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "render/RenderTestSupport.h"
#include "support/SourceTree.h"

namespace platform::render {
namespace {

using namespace platform::ui;

void rasterise(const View& view, bool value) {
  view.layer()->setShouldRasterize(value);
  for (const auto& subview : view.subviews()) rasterise(*subview, value);
}

std::shared_ptr<Image> fixtureImage() {
  std::ifstream file(lumidor_test::sourcePath("tests/fixtures/images/red-blue-32x16.jpg"), std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return Image::imageWithData(bytes);
}

// A column of cells in a scroll view: opaque cells with a picture and two
// labels, and the kinds a picture cannot stand for or must group.
struct KeptScene {
  std::shared_ptr<Window> window = testing::makeWindow(320, 400);
  std::shared_ptr<ScrollView> list = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
  std::vector<std::shared_ptr<View>> cells;
  std::vector<std::shared_ptr<Label>> titles;
  std::shared_ptr<GradientLayer> gradient = GradientLayer::layer();

  KeptScene() {
    list->setClipsToBounds(true);
    list->setContentSize({320, 12 * 90.0});
    const auto picture = fixtureImage();
    for (int i = 0; i < 12; ++i) {
      auto cell = std::make_shared<View>(Rect(10, 10 + i * 90.0, 300, 80));
      cell->setClipsToBounds(true);
      cell->setBackgroundColor(Color::colorWithRed(0.2 + 0.05 * i, 0.3, 0.5, 1));
      cell->layer()->setBorderWidth(1);
      cell->layer()->setBorderColor(Color::colorWithWhite(0.9, 1));
      auto image = std::make_shared<ImageView>(Rect(8, 8, 96, 64));
      image->setImage(picture);
      image->setContentMode(ContentMode::scaleAspectFill);
      image->setClipsToBounds(true);
      cell->addSubview(image);
      auto title = std::make_shared<Label>(Rect(112, 10, 180, 24));
      title->setFont(Font::fontWithName("OpenSans-Semibold", 17));
      title->setTextColor(Color::whiteColor());
      title->setText("Programme " + std::to_string(i + 1));
      cell->addSubview(title);
      auto detail = std::make_shared<Label>(Rect(112, 40, 180, 20));
      detail->setFont(Font::fontWithName("OpenSans", 12));
      detail->setTextColor(Color::whiteColor());
      detail->setAlpha(0.7);
      detail->setText("Tonight at 20:00, until 21:30");
      cell->addSubview(detail);
      list->addSubview(cell);
      cells.push_back(cell);
      titles.push_back(title);
    }
    // Rounded (partly clear at its corners), see-through, faded and shaded.
    cells[1]->layer()->setCornerRadius(8);
    cells[2]->setBackgroundColor(Color::colorWithRed(0.2, 0.3, 0.5, 0.6));
    cells[3]->setAlpha(0.5);
    gradient->setFrame(Rect(0, 40, 300, 40));
    gradient->setColors({Color::colorWithWhite(0, 0), Color::colorWithWhite(0, 0.8)});
    cells[4]->layer()->addSublayer(gradient);
    window->addSubview(list);
    UIDriver(window).settle();
  }
};

// The same tree drawn by a renderer that kept nothing before, with its
// layers rasterising or not.
Picture drawnAfresh(KeptScene& scene, bool rasterising) {
  rasterise(*scene.window, rasterising);
  Picture picture = Renderer(2).render(*scene.window);
  rasterise(*scene.window, true);
  return picture;
}

TEST(RendererKept, FramesAreThePixelsOfAFreshDrawingThroughMovesAndChanges) {
  KeptScene scene;
  Renderer renderer(2);
  rasterise(*scene.window, true);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool wholePixels = true;
  };
  const std::vector<Step> steps = {
      {"first frame", [] {}},
      {"scrolled by whole pixels", [&] { scene.list->setContentOffset({0, 40}); }},
      {"scrolled by half a pixel", [&] { scene.list->setContentOffset({0, 40.25}); }, false},
      {"scrolled back to whole pixels", [&] { scene.list->setContentOffset({0, 90}); }},
      {"a title changed", [&] { scene.titles[2]->setText("Another programme"); }},
      {"a background changed", [&] { scene.cells[5]->setBackgroundColor(Color::colorWithRed(0.8, 0.2, 0.1, 1)); }},
      {"a subview added", [&] { scene.cells[6]->addSubview(testing::makeWindow(20, 20, Color::yellowColor())); }},
      {"a subview hidden", [&] { scene.cells[7]->subviews()[1]->setHidden(true); }},
      {"a gradient's colours changed",
       [&] { scene.gradient->setColors({Color::colorWithWhite(1, 0), Color::colorWithWhite(1, 0.8)}); }},
      {"a border changed", [&] { scene.cells[8]->layer()->setBorderColor(Color::redColor()); }},
      // What a view's class shows beyond its text and frames.
      {"a title greyed out", [&] { scene.titles[1]->setEnabled(false); }},
      {"a title highlighted",
       [&] {
         scene.titles[2]->setHighlightedTextColor(Color::yellowColor());
         scene.titles[2]->setHighlighted(true);
       }},
      {"a picture's content mode changed",
       [&] {
         auto picture = std::dynamic_pointer_cast<ImageView>(scene.cells[3]->subviews()[0]);
         picture->setContentMode(ContentMode::scaleAspectFit);
       }},
  };
  for (const auto& step : steps) {
    step.change();
    UIDriver(scene.window).settle();
    const Picture& frame = renderer.drawFrame(*scene.window);
    EXPECT_EQ(Picture::differingPixels(frame, drawnAfresh(scene, true)), 0) << step.what;
    // A rasterised view is one picture blended once: where it is partly
    // clear its drawings blend with each other first, a step of rounding
    // apart from drawing them one by one.
    // At whole pixels; between them their edges and glyphs round apart too.
    if (step.wholePixels) {
      EXPECT_EQ(Picture::differingPixels(frame, drawnAfresh(scene, false), 1), 0) << step.what;
    }
  }
}

TEST(RendererKept, AViewThatOnlyMovedIsCompositedNotDrawnAgain) {
  KeptScene scene;
  for (const auto& cell : scene.cells) cell->layer()->setShouldRasterize(true);
  Renderer renderer(2);
  renderer.drawFrame(*scene.window);
  const auto first = renderer.keptPictures();
  EXPECT_GT(first.drawn, 0);

  scene.list->setContentOffset({0, 45});
  UIDriver(scene.window).settle();
  renderer.drawFrame(*scene.window);
  const auto moved = renderer.keptPictures();
  EXPECT_EQ(moved.drawn, first.drawn) << "a cell that only moved was drawn again";
  EXPECT_GT(moved.reused, first.reused);

  // One cell changed: that one alone is drawn again.
  scene.titles[0]->setText("Changed");
  UIDriver(scene.window).settle();
  renderer.drawFrame(*scene.window);
  EXPECT_EQ(renderer.keptPictures().drawn, moved.drawn + 1);
}

// A picture shown at another size than its own, again and again, is scaled
// once for that size and kept: each frame is still the pixels a fresh
// renderer draws as the picture's view changes size, place, picture or tint.
TEST(RendererKept, AScaledPictureFollowsItsSizePlacePictureAndTint) {
  auto window = testing::makeWindow(320, 200);
  auto picture = std::make_shared<ImageView>(Rect(10, 10, 96, 64));
  picture->setImage(fixtureImage());
  picture->setContentMode(ContentMode::scaleToFill);
  window->addSubview(picture);
  auto swatchWindow = testing::makeWindow(8, 6, Color::greenColor());
  const auto swatch = Image::imageWithData(Renderer(1).render(*swatchWindow).png());
  ASSERT_TRUE(swatch);
  Renderer renderer(2);
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"first frame", [] {}},
      {"the same again", [] {}},
      {"made wider", [&] { picture->setFrame(Rect(10, 10, 200, 64)); }},
      {"moved by whole points", [&] { picture->setFrame(Rect(40, 30, 200, 64)); }},
      {"moved by a quarter point", [&] { picture->setFrame(Rect(40.25, 30, 200, 64)); }},
      {"back at whole points, smaller than its own size", [&] { picture->setFrame(Rect(40, 30, 12, 5)); }},
      {"another picture", [&] { picture->setImage(swatch); }},
      {"the first picture again", [&] { picture->setImage(fixtureImage()); }},
      {"faded", [&] { picture->setAlpha(0.5); }},
      {"tinted",
       [&] {
         picture->setAlpha(1);
         picture->setImage(fixtureImage()->imageWithRenderingMode(Image::RenderingMode::alwaysTemplate));
         picture->setTintColor(Color::redColor());
       }},
  };
  for (const auto& step : steps) {
    step.change();
    UIDriver(window).settle();
    renderer.drawFrame(*window);  // shown once: the copy is made the next time
    const Picture& frame = renderer.drawFrame(*window);
    // A fresh renderer scales the picture itself the first time: the copy,
    // sampled from its own corner, may round a step apart where the
    // filter's fixed-point positions do.
    EXPECT_EQ(Picture::differingPixels(frame, Renderer(2).render(*window), 1), 0) << step.what;
  }
}

// A picture filling the window from its corner (a screen's background) can
// be scaled ahead on a background queue: the frame that first shows it
// copies it, and every frame, that one and those after it, is still the
// very pixels a renderer draws without it. Where the frame would not draw
// the picture itself there (moved off the corner, tinted, see-through, at
// another size), no copy stands for it.
TEST(RendererKept, APictureScaledAheadToFillTheWindowGivesTheVeryPixelsOfTheFrames) {
  // Pictures of a window drawn at scale 1: opaque, of any size.
  auto opaquePicture = [](double width, double height) {
    auto window = testing::makeWindow(width, height, Color::colorWithRed(0.1, 0.4, 0.7, 1));
    auto label = std::make_shared<Label>(Rect(4, 4, width - 8, height - 8));
    label->setText("Evening");
    label->setNumberOfLines(0);
    window->addSubview(label);
    UIDriver(window).settle();
    return Image::imageWithData(Renderer(1).render(*window).png());
  };
  auto seeThrough = [] {
    std::vector<std::uint32_t> pixels(16 * 9, 0x80402010);
    return Image::imageWithData(Picture(16, 9, 1, pixels).png());
  };
  struct Case {
    const char* what;
    double width, height, scale;
    std::function<std::shared_ptr<Image>()> picture;
    Rect frame;  // of the picture's view; the window's bounds when empty
    bool tinted;
    bool copied;  // whether the first frame takes the copy
  };
  const std::vector<Case> cases = {
      {"a small photo scaled up on a tablet", 1024, 768, 2, fixtureImage, Rect(), false, true},
      {"a small photo scaled up on a phone at scale 3", 414, 736, 3, fixtureImage, Rect(), false, true},
      {"a large picture scaled down on a phone", 667, 375, 2, [&] { return opaquePicture(1600, 1000); }, Rect(),
       false, true},
      {"a picture of the window's own size in pixels", 200, 150, 2, [&] { return opaquePicture(400, 300); }, Rect(),
       false, true},
      {"filling only the top of the window", 320, 400, 2, fixtureImage, Rect(0, 0, 320, 100), false, true},
      {"off the corner by a point", 320, 400, 2, fixtureImage, Rect(1, 0, 319, 400), false, false},
      {"off the corner by half a point", 320, 400, 2, fixtureImage, Rect(0, 0.5, 320, 399.5), false, false},
      {"tinted", 320, 400, 2, fixtureImage, Rect(), true, false},
      {"see-through", 320, 400, 2, seeThrough, Rect(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = testing::makeWindow(c.width, c.height, Color::blackColor());
    auto shown = c.picture();
    ASSERT_TRUE(shown);
    if (c.tinted) shown = shown->imageWithRenderingMode(Image::RenderingMode::alwaysTemplate);
    auto background = std::make_shared<ImageView>(c.frame.isEmpty() ? window->bounds() : c.frame);
    background->setImage(shown);
    background->setTintColor(Color::redColor());
    window->addSubview(background);
    auto title = std::make_shared<Label>(Rect(20, 20, 200, 30));
    title->setText("Tonight on the channels");
    title->setTextColor(Color::whiteColor());
    window->addSubview(title);
    UIDriver(window).settle();

    // The frames as they are drawn with nothing scaled ahead: the first
    // draws the picture itself, the second from the copy it keeps.
    Renderer plain(c.scale);
    const Picture firstPlain = plain.drawFrame(*window);
    const Picture secondPlain = plain.drawFrame(*window);

    const Size size = background->bounds().size;
    shown->prepareToFill(size, c.scale);
    ASSERT_TRUE(platform::runMainUntil([&] { return Renderer::isFillPrepared(*shown, size, c.scale); }, 10));
    Renderer ahead(c.scale);
    const Picture firstAhead = ahead.drawFrame(*window);
    EXPECT_EQ(ahead.picturesFilledAhead(), c.copied ? 1 : 0);
    EXPECT_EQ(Picture::differingPixels(firstAhead, firstPlain), 0);
    const Picture secondAhead = ahead.drawFrame(*window);
    EXPECT_EQ(Picture::differingPixels(secondAhead, secondPlain), 0);
    // Taken once: another renderer scales the picture itself again.
    Renderer later(c.scale);
    later.drawFrame(*window);
    EXPECT_EQ(later.picturesFilledAhead(), 0);
  }
}

}  // namespace
}  // namespace platform::render
