// The renderer by probes: colours at points and ink in regions of small
// trees, one look of the view tree per test.
#include <gtest/gtest.h>

#include "support/SourceTree.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "platform/render/Renderer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "render/RenderTestSupport.h"

namespace platform::render {
namespace {

using namespace platform::ui;
using testing::draw;
using testing::makeWindow;

// Within one step of 255 per channel: antialiasing and premultiplying round.
::testing::AssertionResult near(std::optional<Color> actual, Color expected, double tolerance = 2.0 / 255) {
  // The empty case has to be turned away first, because the lines below read the channels through
  // the optional.
  if (!actual) return ::testing::AssertionFailure() << "outside the picture";
  // The worst of the four channels decides, alpha included, so three exact channels can't hide a
  // fourth that is off. With the default limit of 2/255, about 0.0078, a red of 0.495 passes for
  // 0.5 and one of 0.49 fails.
  const double d = std::max({std::abs(actual->red - expected.red), std::abs(actual->green - expected.green),
                             std::abs(actual->blue - expected.blue), std::abs(actual->alpha - expected.alpha)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual->red << ", " << actual->green << ", " << actual->blue << ", "
                                       << actual->alpha << ") instead of (" << expected.red << ", " << expected.green
                                       << ", " << expected.blue << ", " << expected.alpha << ")";
}

// The frame is in the coordinates of whichever view the box is later added to; until a caller adds
// it to a tree it is not drawn.
std::shared_ptr<View> box(Rect frame, Color color) {
  auto view = std::make_shared<View>(frame);
  view->setBackgroundColor(color);
  return view;
}

// White is also the colour that regions are compared with when ink is counted, so a test that
// passes it relies on a white backdrop there.
const Color kWhite = Color::whiteColor();
const Color kRed = Color::redColor();
const Color kBlue = Color::blueColor();

TEST(RendererProbe, BackgroundsCornersAndBorders) {
  auto window = makeWindow(100, 100);
  auto card = box(Rect(10, 10, 60, 60), kRed);
  card->layer()->setCornerRadius(10);
  card->layer()->setBorderWidth(4);
  card->layer()->setBorderColor(kBlue);
  window->addSubview(card);
  auto picture = draw(window);
  // A window of 100 points gives 200 pixels, so these pictures have two pixels to a point. Probes
  // are given in points, which is why (90, 90) is near the far corner and not the middle.
  EXPECT_EQ(picture.width(), 200);
  EXPECT_EQ(picture.height(), 200);
  EXPECT_TRUE(near(picture.colorAt({40, 40}), kRed));
  // The card's top edge is at y 10 and its border is 4 points wide, so y 11 is border only if the
  // border lies within the frame, over y 10 to 14.
  EXPECT_TRUE(near(picture.colorAt({40, 11}), kBlue)) << "the border runs inside the edge";
  // The corner's circle has its centre at (20, 20) and a radius of 10. This probe is 9.5 points
  // off on both axes, about 13.4 away, and so falls outside the curve though inside the frame.
  EXPECT_TRUE(near(picture.colorAt({10.5, 10.5}), kWhite)) << "the rounded corner shows what is behind";
  EXPECT_TRUE(near(picture.colorAt({90, 90}), kWhite));
}

TEST(RendererProbe, AlphaBlendsAndHiddenViewsAreNotDrawn) {
  auto window = makeWindow(100, 50);
  auto faded = box(Rect(0, 0, 50, 50), kRed);
  faded->setAlpha(0.5);
  window->addSubview(faded);
  auto hidden = box(Rect(50, 0, 50, 50), kBlue);
  hidden->setHidden(true);
  window->addSubview(hidden);
  // A subview of a faded view fades with it, drawn once as a group.
  auto inner = box(Rect(10, 10, 10, 10), kBlue);
  faded->addSubview(inner);
  auto picture = draw(window);
  // Half of red over white keeps red at 1 and leaves green and blue at 0.5.
  EXPECT_TRUE(near(picture.colorAt({40, 40}), Color{1, 0.5, 0.5, 1}));
  // The blue box first covers the red one at full strength, then the pair is blended over white at
  // half: (0.5, 0.5, 1). Fading the two one by one would let red through and give (0.5, 0.25,
  // 0.75), which this check turns down.
  EXPECT_TRUE(near(picture.colorAt({15, 15}), Color{0.5, 0.5, 1, 1}));
  EXPECT_TRUE(near(picture.colorAt({75, 25}), kWhite));
}

TEST(RendererProbe, TransformsAndClipping) {
  auto window = makeWindow(100, 100);
  // A 60 × 10 bar turned a quarter about its centre (50, 50) stands upright.
  auto bar = box(Rect(20, 45, 60, 10), kRed);
  // Before the turn the bar covers x 20 to 80 and y 45 to 55; after it, x 45 to 55 and y 20 to 80.
  // The probe at (50, 25) is red and the one at (25, 50) white only if the turn is about the
  // centre.
  bar->setTransform(AffineTransform::makeRotation(M_PI / 2));
  window->addSubview(bar);
  auto clip = box(Rect(0, 0, 20, 20), kWhite);
  clip->setClipsToBounds(true);
  // The blue box would reach from 10 to 40 on both axes, but its parent ends at 20. So (15, 15) is
  // blue, while (25, 25), still inside the box's own frame, has to stay white.
  clip->addSubview(box(Rect(10, 10, 30, 30), kBlue));
  window->addSubview(clip);
  // Bounds moved by a scroll: the content moves the other way.
  auto scrolled = box(Rect(60, 80, 40, 20), kWhite);
  // The subview sits at x 20 in a bounds that now starts at x 20, so it appears at the view's left
  // edge: 60 + 20 - 20 = 60. The probe at (65, 85) is in its middle; with the bounds ignored it
  // would lie 15 points to the left of the box.
  scrolled->setBounds(Rect(20, 0, 40, 20));
  scrolled->addSubview(box(Rect(20, 0, 10, 10), kBlue));
  window->addSubview(scrolled);
  auto picture = draw(window);
  EXPECT_TRUE(near(picture.colorAt({50, 25}), kRed));
  EXPECT_TRUE(near(picture.colorAt({25, 50}), kWhite));
  EXPECT_TRUE(near(picture.colorAt({15, 15}), kBlue));
  EXPECT_TRUE(near(picture.colorAt({25, 25}), kWhite)) << "cut at the clipping view's edge";
  EXPECT_TRUE(near(picture.colorAt({65, 85}), kBlue));
}

TEST(RendererProbe, MasksShadowsShapesAndGradients) {
  auto window = makeWindow(120, 60);
  auto round = box(Rect(0, 0, 40, 40), kRed);
  auto circle = ShapeLayer::layer();
  // The circle has a radius of 20 about (20, 20). The probe at (2, 2) is about 25.5 away from that
  // centre, inside the red square but outside what the mask lets through.
  circle->setPath(BezierPath::bezierPathWithOvalInRect(Rect(0, 0, 40, 40)));
  round->layer()->setMask(circle);
  window->addSubview(round);
  auto lifted = box(Rect(50, 10, 20, 20), kWhite);
  lifted->layer()->setShadowOpacity(1);
  lifted->layer()->setShadowRadius(2);
  // The view covers y 10 to 30, so its shadow, moved down by 6, covers about 16 to 36 before
  // blurring. The probe at y 33 is below the view and still 3 points inside the shadow. Its limit
  // is loose because the blur softens the edge there.
  lifted->layer()->setShadowOffset({0, 6});
  window->addSubview(lifted);
  auto shaded = box(Rect(80, 0, 40, 40), kWhite);
  auto gradient = GradientLayer::layer();
  gradient->setFrame(Rect(0, 0, 40, 40));
  gradient->setColors({Color::blackColor(), kWhite});
  // Start and end points are fractions of the layer's size, so this runs from left to right at
  // half height. Over x 80 to 120 the probes at 82, 100 and 118 should read about 0.05, 0.5 and
  // 0.95.
  gradient->setStartPoint({0, 0.5});
  gradient->setEndPoint({1, 0.5});
  shaded->layer()->addSublayer(gradient);
  window->addSubview(shaded);
  auto line = ShapeLayer::layer();
  BezierPath path;
  path.moveToPoint({0, 50});
  path.addLineToPoint({40, 50});
  line->setPath(path);
  // With no fill colour just the stroke is left, so the probes on the line can't be answered by a
  // filled shape.
  line->setFillColor(std::nullopt);
  line->setStrokeColor(kBlue);
  line->setLineWidth(4);
  // Half of a path from x 0 to 40 ends at x 20. The probe at x 10 is on the stroked part and the
  // one at x 30 is on the part left out; both are at y 50, the middle of the 4-point line.
  line->setStrokeEnd(0.5);
  window->layer()->addSublayer(line);
  auto picture = draw(window);
  EXPECT_TRUE(near(picture.colorAt({20, 20}), kRed));
  EXPECT_TRUE(near(picture.colorAt({2, 2}), kWhite)) << "outside the circle the mask cuts";
  EXPECT_LT(picture.colorAt({60, 33})->red, 0.8) << "the shadow falls below the view";
  EXPECT_TRUE(near(picture.colorAt({60, 20}), kWhite));
  EXPECT_LT(picture.colorAt({82, 20})->red, 0.1);
  EXPECT_GT(picture.colorAt({118, 20})->red, 0.9);
  EXPECT_NEAR(picture.colorAt({100, 20})->red, 0.5, 0.05);
  EXPECT_TRUE(near(picture.colorAt({10, 50}), kBlue));
  EXPECT_TRUE(near(picture.colorAt({30, 50}), kWhite)) << "stroked to half its length";
}

class Sketch : public View {
 public:
  using View::View;
  void drawRect(Rect) override {
    auto context = graphicsGetCurrentContext();
    // A failed ASSERT returns from drawRect alone, not from the test that caused the drawing. It
    // keeps the null context from being used, and the test's own checks then run on.
    ASSERT_TRUE(context) << "drawRect runs with a current context";
    context->setFillColor(Color::greenColor());
    context->fillRect(Rect(0, 0, 10, 10));
    Color::redColor().setStroke();
    // The half-point origin puts the left side's centre line at x 20.5, so a stroke 1 point wide
    // covers x 20 to 21. That is exactly two pixels at this scale, and the probe at x 20.5 finds
    // full red, not a blend.
    auto path = BezierPath::bezierPathWithRect(Rect(20.5, 0.5, 9, 9));
    path.setLineWidth(1);
    path.stroke();
  }
};

TEST(RendererProbe, DrawRectIsRecordedAndShownUnderSubviews) {
  auto window = makeWindow(40, 20);
  auto sketch = std::make_shared<Sketch>(Rect(0, 0, 40, 20));
  sketch->setBackgroundColor(kWhite);
  sketch->addSubview(box(Rect(5, 5, 5, 5), kBlue));
  window->addSubview(sketch);
  auto picture = draw(window);
  // The recording is looked at after drawing, since it is the drawing that makes drawRect run. The
  // ASSERT stops the test before the next line reads through an empty recording.
  ASSERT_TRUE(sketch->recordedDrawing());
  // The number is exact, so a change to what drawRect does, or to how its calls are recorded, can
  // fail here even when the pixels look the same.
  EXPECT_EQ(sketch->recordedDrawing()->operations.size(), 4u);
  EXPECT_TRUE(near(picture.colorAt({2, 2}), Color::greenColor()));
  EXPECT_TRUE(near(picture.colorAt({7, 7}), kBlue)) << "subviews go over what drawRect drew";
  EXPECT_TRUE(near(picture.colorAt({20.5, 5}), kRed));
  // This point is inside the stroked rectangle and shows the white background, so the path was
  // stroked and not filled.
  EXPECT_TRUE(near(picture.colorAt({25, 5}), kWhite));
}

TEST(RendererProbe, ImagesFromTheirBytesByContentMode) {
  std::ifstream file(lumidor_test::sourcePath("tests/fixtures/images/red-blue-32x16.jpg"), std::ios::binary);
  // The empty braces make the end-of-stream iterator. If the file can't be opened the result is an
  // empty vector, not an error, so the check on the image below has to catch it.
  std::vector<std::uint8_t> jpeg{std::istreambuf_iterator<char>(file), {}};
  auto photo = Image::imageWithData(jpeg);
  ASSERT_TRUE(photo);
  // A PNG of the renderer's own: a green square on clear.
  auto swatchWindow = makeWindow(8, 8, Color::greenColor());
  // At scale 1 the window of 8 points becomes a PNG of 8 × 8 pixels, which gives the image a size
  // of 8 points in the centring check.
  auto swatch = Image::imageWithData(Renderer(1).render(*swatchWindow).png());
  ASSERT_TRUE(swatch);
  EXPECT_EQ(swatch->format(), Image::Format::PNG);

  auto window = makeWindow(100, 40);
  auto fit = std::make_shared<ImageView>(Rect(0, 0, 40, 40));
  fit->setContentMode(ContentMode::scaleAspectFit);
  fit->setImage(photo);
  fit->setBackgroundColor(Color::blackColor());
  window->addSubview(fit);
  auto centred = std::make_shared<ImageView>(Rect(50, 0, 40, 40));
  // Centring keeps the image at its own size: 8 points in the middle of a view from x 50 to 90
  // cover x 66 to 74. So x 70 is green and x 60 shows the window.
  centred->setContentMode(ContentMode::center);
  centred->setImage(swatch);
  window->addSubview(centred);
  auto picture = draw(window);
  // 32 × 16 fitted into 40 × 40: 40 × 20, letterboxed from y 10 to 30.
  EXPECT_GT(picture.colorAt({8, 20})->red, 0.7);
  // The bounds are loose because JPEG is lossy and the picture is scaled. The probes at x 8 and 32
  // keep well away from the seam between the two colours at x 20.
  EXPECT_LT(picture.colorAt({8, 20})->blue, 0.3);
  EXPECT_GT(picture.colorAt({32, 20})->blue, 0.7);
  EXPECT_TRUE(near(picture.colorAt({20, 5}), Color::blackColor()));
  EXPECT_TRUE(near(picture.colorAt({70, 20}), Color::greenColor()));
  EXPECT_TRUE(near(picture.colorAt({60, 20}), kWhite)) << "an 8-point image in the centre of 40";
}

// An image decoded where it was loaded, off the main thread, draws the very
// pixels the renderer decodes itself; a GIF (no decoder) and a drawn image
// stay as they are, and a prepared image is not decoded twice.
TEST(RendererProbe, AnImagePreparedOffTheMainThreadDrawsAsItsBytes) {
  std::ifstream file(lumidor_test::sourcePath("tests/fixtures/images/red-blue-32x16.jpg"), std::ios::binary);
  std::vector<std::uint8_t> jpeg{std::istreambuf_iterator<char>(file), {}};
  Renderer own(1);  // a renderer in the process decodes ahead
  auto swatchWindow = makeWindow(8, 8, Color::colorWithRed(0.2, 0.6, 0.9, 0.5));
  const auto png = own.render(*swatchWindow).png();
  for (const auto& [name, bytes] : {std::pair{"jpeg", jpeg}, std::pair{"png", png}}) {
    auto plain = Image::imageWithData(bytes);
    ASSERT_TRUE(plain) << name;
    ImagePtr prepared;
    // Joining at once means the thread's write to the pointer is finished before this thread reads
    // it, so no lock is needed.
    std::thread([&] { prepared = plain->preparingForDisplay(); }).join();
    ASSERT_TRUE(prepared->preparedPixels()) << name;
    EXPECT_FALSE(plain->preparedPixels()) << name << ": the image it was made from is left as it was";
    // The same pointer has to come back, not an equal copy: that is how the test knows a prepared
    // image is not decoded again.
    EXPECT_EQ(prepared->preparingForDisplay(), prepared) << name;
    // Each call builds its own window and view, so the two images share no tree. The view is twice
    // the JPEG's size, so the comparison takes in scaling as well as decoding.
    auto drawnWith = [](const ImagePtr& image) {
      auto window = makeWindow(64, 32);
      auto view = std::make_shared<ImageView>(Rect(0, 0, 64, 32));
      view->setContentMode(ContentMode::scaleToFill);
      view->setImage(image);
      window->addSubview(view);
      return draw(window).pixels();
    };
    EXPECT_EQ(drawnWith(prepared), drawnWith(plain)) << name;
  }
  const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0};
  // Whether these few bytes are accepted as an image at all is left open. The check runs only if
  // an image comes back, and then it must have no prepared pixels.
  if (auto image = Image::imageWithData(gif)) {
    EXPECT_FALSE(image->preparingForDisplay()->preparedPixels());
  }
  ImageContext context({4, 4}, false, 1);
  auto drawn = context.makeImage();
  ASSERT_TRUE(drawn);
  // An image made by a context has no encoded bytes to decode, so preparing it hands back the very
  // same object.
  EXPECT_EQ(drawn->preparingForDisplay(), drawn);
}

TEST(RendererProbe, LabelsShowTheirLaidOutTextAndNothingBeyond) {
  auto window = makeWindow(200, 60);
  auto label = std::make_shared<Label>(Rect(10, 10, 120, 40));
  label->setFont(Font::fontWithName("OpenSans", 16));
  label->setText("A programme title longer than the label");
  window->addSubview(label);
  auto picture = draw(window);
  const auto& layout = label->textLayout();
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_TRUE(layout.truncated);
  // The ellipsis takes three bytes in UTF-8, so the last three bytes of the string are compared,
  // not the last character.
  EXPECT_EQ(label->displayedLines().front().substr(label->displayedLines().front().size() - 3), "\u2026");
  // The origin is relative to the label, which itself starts at (10, 10); that is why 10 is added
  // to it in the regions below.
  const Point origin = label->lineOrigin(0);
  const double width = layout.lines[0].width;
  EXPECT_LE(width, 120);
  // Ink where the laid-out line is, none right of it or above and below it.
  EXPECT_GT(picture.inkIn(Rect(10 + origin.x, 10 + origin.y, width, layout.lines[0].height), kWhite), 50);
  // The region begins one point past the line's end, so the soft edge of the last glyph is not
  // taken for ink outside the line. The checks above and below the line leave the same point free.
  EXPECT_EQ(picture.inkIn(Rect(10 + origin.x + width + 1, 0, 200, 60), kWhite), 0);
  EXPECT_EQ(picture.inkIn(Rect(0, 0, 200, 10 + origin.y - 1), kWhite), 0);
  EXPECT_EQ(picture.inkIn(Rect(0, 10 + origin.y + layout.lines[0].height + 1, 200, 60), kWhite), 0);
  // The ellipsis ends the line: ink in its last few points.
  EXPECT_GT(picture.inkIn(Rect(10 + origin.x + width - 8, 10, 8, 40), kWhite), 0);
}

// Pixels of a region (in points) within `tolerance` of `color`: the ink of
// a text drawn in that colour.
int pixelsOf(const Picture& picture, Rect region, Color color, double tolerance = 0.12) {
  int count = 0;
  const double s = picture.scale();
  // The region is turned from points into pixels, rounding down, and the far edge is left out. At
  // scale 2, y 50 to 90 gives rows 100 to 179.
  for (int y = int(region.minY() * s); y < int(region.maxY() * s); ++y) {
    for (int x = int(region.minX() * s); x < int(region.maxX() * s); ++x) {
      // Sampling at the pixel's centre keeps rounding from picking a neighbour: at scale 2, pixel
      // 100 is read at 50.25 points.
      auto c = picture.colorAt({(x + 0.5) / s, (y + 0.5) / s});
      // Pixels outside the picture are skipped and alpha is not compared. The narrow tolerance
      // counts the solid core of the letters and drops most of their blended edges: black text
      // half covering a white pixel reads 0.5, far from either colour.
      if (c && std::abs(c->red - color.red) <= tolerance && std::abs(c->green - color.green) <= tolerance &&
          std::abs(c->blue - color.blue) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

TEST(RendererProbe, ButtonsShowTheirTitleAsTheirStateHasIt) {
  auto window = makeWindow(200, 200);
  auto play = Button::buttonWithType(ButtonType::system);
  play->setFrame(Rect(0, 0, 200, 40));
  play->setTitle("Play", ControlStateNormal);
  window->addSubview(play);
  auto record = Button::buttonWithType(ButtonType::custom);
  record->setFrame(Rect(0, 50, 200, 40));
  record->setTitle("Record", ControlStateNormal);
  record->setTitle("Recording", ControlStateSelected);
  record->setTitleColor(Color::blackColor(), ControlStateNormal);
  record->setTitleColor(kRed, ControlStateSelected);
  window->addSubview(record);
  const Rect playBox(0, 0, 200, 40), recordBox(0, 50, 200, 40);
  const Color tint = play->tintColor();

  auto picture = draw(window);
  EXPECT_GT(pixelsOf(picture, playBox, tint), 20) << "an enabled system button's title is in its tint";
  EXPECT_GT(pixelsOf(picture, recordBox, Color::blackColor()), 20);
  // The selected colour must be absent while the button is in its normal state, or its appearance
  // after selection would prove nothing.
  EXPECT_EQ(pixelsOf(picture, recordBox, kRed), 0);

  // Both buttons change before one redraw. Their boxes don't overlap, so each is still judged by
  // itself.
  play->setEnabled(false);
  record->setSelected(true);
  picture = draw(window);
  EXPECT_EQ(pixelsOf(picture, playBox, tint), 0) << "a disabled one is grey";
  EXPECT_GT(pixelsOf(picture, playBox, Button::disabledTitleColor), 20);
  EXPECT_GT(pixelsOf(picture, recordBox, kRed), 20) << "the selected title in the selected colour";
  EXPECT_EQ(pixelsOf(picture, recordBox, Color::blackColor()), 0);

  play->setEnabled(true);
  // The button has to be enabled again first, so that the missing tint is due to the press and not
  // to the grey of the disabled state.
  play->setHighlighted(true);
  picture = draw(window);
  EXPECT_EQ(pixelsOf(picture, playBox, tint), 0) << "a pressed system button dims its title";
  // Ink is counted in any colour here: the tint being gone must not simply mean that the title has
  // vanished.
  EXPECT_GT(picture.inkIn(playBox, kWhite), 20);
}

TEST(RendererProbe, TablesAreWhiteOrTheGroupedGreyUnlessTold) {
  // A black window tells a table that paints itself white from one that paints nothing, which on
  // the usual white window would look alike.
  auto window = makeWindow(200, 100, Color::blackColor());
  auto plain = std::make_shared<TableView>(Rect(0, 0, 100, 100));
  auto grouped = std::make_shared<TableView>(Rect(100, 0, 100, 100), TableViewStyle::grouped);
  window->addSubview(plain);
  window->addSubview(grouped);
  auto picture = draw(window);
  EXPECT_TRUE(near(picture.colorAt({50, 50}), kWhite));
  EXPECT_TRUE(near(picture.colorAt({150, 50}), Color::colorWithRed(0.937, 0.937, 0.957, 1)));
  // With a clear background the window shows through, so the white seen before was a default that
  // a set colour replaces.
  plain->setBackgroundColor(Color::clearColor());
  picture = draw(window);
  EXPECT_TRUE(near(picture.colorAt({50, 50}), Color::blackColor()));
}

TEST(RendererProbe, TextFieldsShowPlaceholderTextOrDots) {
  auto window = makeWindow(200, 80);
  auto empty = std::make_shared<TextField>(Rect(10, 10, 180, 30));
  empty->setBorderStyle(TextBorderStyle::roundedRect);
  empty->setPlaceholder("PIN");
  window->addSubview(empty);
  auto secret = std::make_shared<TextField>(Rect(10, 45, 180, 30));
  secret->setSecureTextEntry(true);
  secret->setText("4829");
  window->addSubview(secret);
  auto picture = draw(window);
  EXPECT_EQ(secret->displayedText(), "\u2022\u2022\u2022\u2022");
  // The placeholder is grey, the dots black: look at the darkest pixel of each.
  auto darkest = [&](Rect region) {
    // The search starts from white and steps half a point, one pixel at this scale. It reads red
    // alone, which is enough for greys, and takes the colour without a check, so the region must
    // lie inside the picture.
    double least = 1;
    for (double y = region.minY(); y < region.maxY(); y += 0.5)
      for (double x = region.minX(); x < region.maxX(); x += 0.5) least = std::min(least, picture.colorAt({x, y})->red);
    return least;
  };
  // The region starts 7 points in from the field's left edge and 2 below its top, so the rounded
  // border is not mistaken for the placeholder. Above 0.5 the text is no darker than grey; below
  // 0.85 there is text at all.
  EXPECT_GT(darkest(Rect(17, 12, 60, 26)), 0.5);
  EXPECT_LT(darkest(Rect(17, 12, 60, 26)), 0.85);
  EXPECT_LT(darkest(Rect(10, 47, 60, 26)), 0.2);
  EXPECT_EQ(picture.inkIn(Rect(100, 45, 90, 30), kWhite), 0) << "four dots take little room";
}

// A PIN's dots are discs a person can count in any face: the sign-in's light
// face on a phone and a tablet, and an alert's system font. A light face's own
// bullet was a speck a fifth of the letters' height.
TEST(RendererProbe, SecureDotsAreRoundDiscsTheSizeOfLetters) {
  struct Case {
    const char* face;  // nullptr: the system font
    double size;
  };
  // The smallest size is 18 / 1.6 = 11.25 points. The limits below are fractions of the size, so
  // the same checks serve the three cases.
  for (const Case& c : {Case{"OpenSans-Light", 18 / 1.6}, Case{"OpenSans-Light", 18}, Case{nullptr, 13}}) {
    SCOPED_TRACE(std::string(c.face ? c.face : "system") + " " + std::to_string(c.size));
    auto window = makeWindow(240, 60);
    auto field = std::make_shared<TextField>(Rect(10, 10, 220, 40));
    auto font = c.face ? Font::fontWithName(c.face, c.size) : Font::systemFontOfSize(c.size);
    ASSERT_TRUE(font);
    field->setFont(font);
    field->setTextAlignment(TextAlignment::center);
    field->setSecureTextEntry(true);
    field->setText("482915");
    window->addSubview(field);
    auto picture = draw(window);
    // The rows and the columns of the middle row that hold ink.
    double top = 1e9, bottom = -1;
    for (double y = 10; y < 50; y += 0.5) {
      // Rows without ink are passed over, so top and bottom close in on the band the dots cover.
      // The bottom adds the half point that the row itself is high.
      if (picture.inkIn(Rect(10, y, 220, 0.5), kWhite) == 0) continue;
      top = std::min(top, y), bottom = std::max(bottom, y + 0.5);
    }
    // With no ink found, top is still 1e9 and bottom -1, so this comparison fails and the
    // measurements below are not made on those starting values.
    ASSERT_GE(bottom, top) << "no dots";
    // At size 18 the dots must be between 6.84 and 9 points high. As rows are measured in half
    // points, that means 7 to 9.
    EXPECT_GE(bottom - top, 0.38 * c.size) << "dots as tall as a lower-case letter";
    EXPECT_LE(bottom - top, 0.5 * c.size);
    const double middle = (top + bottom) / 2;
    int discs = 0;
    bool inDisc = false;
    for (double x = 10; x < 230; x += 0.5) {
      const bool ink = picture.inkIn(Rect(x, middle - 0.25, 0.5, 0.5), kWhite) > 0;
      // A disc is counted where a column with ink follows one without. Dots that touched would run
      // together and give fewer than the six digits.
      if (ink && !inDisc) ++discs;
      inDisc = ink;
    }
    EXPECT_EQ(discs, 6) << "one disc a digit, apart";
  }
}

// A field being edited shows where typed text goes: a caret after its text
// (its dots too), or at the leading edge when it is empty; a field not
// edited shows none. Without it nothing told which field took the keys.
TEST(RendererProbe, AFieldBeingEditedShowsItsCaret) {
  struct Case {
    const char* text;
    bool secure, editing;
  };
  for (const Case& c : {Case{"Ab", false, true}, Case{"4829", true, true}, Case{"", false, true}, Case{"Ab", false, false}}) {
    SCOPED_TRACE(std::string(c.text) + (c.secure ? " secure" : "") + (c.editing ? " editing" : ""));
    auto window = makeWindow(200, 50);
    auto field = std::make_shared<TextField>(Rect(10, 10, 180, 30));
    field->setSecureTextEntry(c.secure);
    field->setText(std::string(c.text));
    window->addSubview(field);
    if (c.editing) {
      // Editing has to begin before the picture is drawn, as the caret depends on it. The case
      // that does not edit skips this and must find the same strip empty.
      ASSERT_TRUE(field->becomeFirstResponder());
    }
    double end = 10;
    // A secure field is as wide as its dots, not its digits: "4829" ends four advances after the
    // left edge at x 10. The empty text adds nothing, so its caret is looked for at x 10 itself.
    end += c.secure ? static_cast<double>(TextMetrics::length(c.text)) * field->secureDots().advance
                    : TextMetrics::sizeWithFont(c.text, *field->font()).width;
    auto picture = draw(window);
    // The strip starts a quarter of a point past the text and is narrow, so the last letter's ink
    // stays out of it and a caret placed further away is missed.
    const int ink = picture.inkIn(Rect(end + 0.25, 12, 1.5, 26), kWhite);
    if (c.editing) {
      EXPECT_GT(ink, 10) << "no caret after the text";
    } else {
      EXPECT_EQ(ink, 0);
    }
    // Giving up the focus here keeps one case's field from still being edited while the next case
    // draws.
    field->resignFirstResponder();
  }
}

// An empty field being edited keeps its caret off its placeholder's words: a
// centred one (the PIN views') had it at the box's middle, between two letters.
TEST(RendererProbe, AnEmptyFieldsCaretStandsBeforeItsPlaceholder) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    // The direction belongs to the device shared by the process, not to this window, so it is set
    // before the field is built and put back once the picture is taken.
    Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? UserInterfaceLayoutDirection::rightToLeft
                                                                : UserInterfaceLayoutDirection::leftToRight);
    auto window = makeWindow(300, 50);
    auto field = std::make_shared<TextField>(Rect(10, 10, 280, 30));
    field->setTextAlignment(TextAlignment::center);
    field->setPlaceholder(std::string("Type the new PIN"));
    field->setTintColor(kBlue);
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    const double width = TextMetrics::sizeWithFont("Type the new PIN", *field->font()).width;
    // The centred placeholder's edges are worked out by hand: were it 120 points wide, it would
    // run from 10 + (280 - 120) / 2 = 90 to 210.
    const double left = 10 + (280 - width) / 2, right = left + width;
    auto picture = draw(window);
    // The picture is already drawn, so ending the edit and restoring the direction here changes
    // nothing in it. Doing both before the checks means a failed one leaves no state behind.
    field->resignFirstResponder();
    Device::currentDevice().setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::leftToRight);
    // The caret is the only blue: the placeholder is grey.
    const auto blueIn = [&](const Rect& r) {
      int count = 0;
      for (double y = r.minY(); y < r.maxY(); y += 0.5) {
        for (double x = r.minX(); x < r.maxX(); x += 0.5) {
          // The wide tolerance lets in the caret's blended edges, yet the placeholder's grey stays
          // far from pure blue.
          if (near(picture.colorAt(Point(x, y)), kBlue, 0.2)) ++count;
        }
      }
      return count;
    };
    // Two points are left free at both ends, since a caret right against the first or last letter
    // is allowed.
    EXPECT_EQ(blueIn(Rect(left + 2, 12, width - 4, 26)), 0) << "a caret among the placeholder's words";
    // The leading edge is the left one, or the right one when reading right to left. For a
    // placeholder from 90 to 210 the strip is x 85 to 90 or x 210 to 215.
    EXPECT_GT(blueIn(rtl ? Rect(right, 12, 5, 26) : Rect(left - 5, 12, 5, 26)), 10)
        << "no caret at the placeholder's leading edge";
  }
}

// A wheel marks its chosen row with a hairline above and below it, across
// each wheel: with three rows shown flat, nothing else told which was chosen.
TEST(RendererProbe, AWheelMarksItsChosenRow) {
  // One object answers as both data source and delegate: two wheels of three rows, titled with
  // their row numbers.
  struct Rows : PickerViewDataSource, PickerViewDelegate {
    long numberOfComponentsInPickerView(PickerView&) override { return 2; }
    long numberOfRowsInComponent(PickerView&, long) override { return 3; }
    std::optional<std::string> titleForRow(PickerView&, long row, long) override { return std::to_string(row); }
  };
  auto rows = std::make_shared<Rows>();
  auto window = makeWindow(200, 160);
  auto picker = std::make_shared<PickerView>(Rect(0, 0, 200, 160));
  picker->setDataSource(rows);
  picker->setDelegate(rows);
  // The middle row of three is chosen on both wheels, without animation, so the picture shows them
  // at rest with a row above and one below.
  picker->selectRow(1, 0, false);
  picker->selectRow(1, 1, false);
  window->addSubview(picker);
  auto picture = draw(window);
  // The picker is 160 high, so the chosen row is centred on y 80 and its lines lie half a row
  // height above and below that.
  const double half = PickerView::kDefaultRowHeight / 2;
  // One probe falls on each wheel, near the outer edge and away from the row numbers, so what is
  // found there is the line and not a title.
  for (const double x : {10.0, 190.0}) {
    EXPECT_FALSE(near(picture.colorAt({x, 80 - half}), kWhite)) << "no line above the chosen row at " << x;
    EXPECT_FALSE(near(picture.colorAt({x, 80 + half}), kWhite)) << "no line below the chosen row at " << x;
    EXPECT_TRUE(near(picture.colorAt({x, 80}), kWhite));
  }
}

// A placeholder longer than its field, or a text while not editing, ends in
// "…": drawn as the truncated text itself would be, never cut mid-letter.
TEST(RendererProbe, TextsLongerThanTheirFieldEndInAnEllipsis) {
  const std::string longText = "Type the new parental PIN of this profile";
  for (const bool placeholder : {true, false}) {
    SCOPED_TRACE(placeholder ? "placeholder" : "text");
    auto window = makeWindow(200, 50);
    auto field = std::make_shared<TextField>(Rect(10, 10, 120, 30));
    field->setTextAlignment(TextAlignment::center);
    placeholder ? field->setPlaceholder(longText) : field->setText(longText);
    window->addSubview(field);
    // The expected ending is computed with the field's own font and text width, on one line. Using
    // the field's full 120 points could cut the text at another letter if the field insets it.
    const auto truncated = TextMetrics::layout(longText, *field->font(), field->textRectForBounds(field->bounds()).width(),
                                               1, LineBreakMode::byTruncatingTail);
    // These three checks make sure that the text really is too long here. If it fitted, the two
    // pictures would agree without any ellipsis being drawn.
    ASSERT_TRUE(truncated.truncated);
    ASSERT_FALSE(truncated.lines.empty());
    ASSERT_EQ(truncated.lines[0].text.back(), TextMetrics::kEllipsis);
    const auto drawn = draw(window);
    // The same field now gets the text already cut, which fits as it is, so the second picture
    // shows what the first should have. The laid-out text is encoded back into the string type the
    // setters take.
    placeholder ? field->setPlaceholder(TextMetrics::encode(truncated.lines[0].text))
                : field->setText(TextMetrics::encode(truncated.lines[0].text));
    const auto expected = draw(window);
    // The amounts of ink are compared, not the pixels one by one. A letter cut in the middle or a
    // missing ellipsis changes the amount.
    EXPECT_EQ(drawn.inkIn(Rect(10, 10, 120, 30), kWhite), expected.inkIn(Rect(10, 10, 120, 30), kWhite));
    // Two empty fields would also agree, so some ink is asked for.
    EXPECT_GT(drawn.inkIn(Rect(10, 10, 120, 30), kWhite), 20);
  }
}

TEST(RendererProbe, TextViewsWrapTheirTextFromTheLeadingEdge) {
  auto window = makeWindow(200, 120);
  auto text = std::make_shared<TextView>(Rect(10, 10, 180, 100));
  text->setText("One two three four five six seven eight nine ten eleven twelve");
  window->addSubview(text);
  auto picture = draw(window);
  // Wrapped: ink on the first and second line, from the left.
  EXPECT_GT(picture.inkIn(Rect(10, 10, 60, 20), kWhite), 20);
  EXPECT_GT(picture.inkIn(Rect(10, 28, 60, 20), kWhite), 20);
  // The lowest part of the view stays empty, so the text ends after its wrapped lines.
  EXPECT_EQ(picture.inkIn(Rect(10, 80, 180, 30), kWhite), 0);

  // Right to left, a short natural text sits at the right edge.
  Device::currentDevice().setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::rightToLeft);
  text->setText("One");
  auto mirrored = draw(window);
  // The shared device is reset once the picture is drawn and before the checks, so the
  // right-to-left setting does not reach later tests.
  Device::currentDevice().reset();
  EXPECT_EQ(mirrored.inkIn(Rect(10, 10, 100, 20), kWhite), 0);
  // The view runs from x 10 to 190, so the short text has to be within the last 60 points, and the
  // check above finds nothing in the first 100.
  EXPECT_GT(mirrored.inkIn(Rect(130, 10, 60, 20), kWhite), 20);
}

TEST(RendererProbe, APlayingVideoAreaShowsItsStreamsNameAndPosition) {
  auto clock = std::make_shared<base::ManualClock>();
  // The manual clock is put in place before the item and player are made, so playing time moves
  // only when the test advances it.
  base::Clock::setCurrent(clock);
  auto item = media::PlayerItem::playerItemWithURL(*net::URL::parse("http://streams.test/live/channel-7.m3u8"));
  auto player = media::Player::playerWithPlayerItem(item);
  auto layer = media::PlayerLayer::playerLayerWithPlayer(player);
  // Ready, then a minute and a quarter of play by the clock.
  for (int step = 0; step < 4; ++step) clock->advance(0.25), dispatch::drainMain();
  ASSERT_TRUE(layer->isReadyForDisplay());
  player->play();
  // Advancing and draining alternate: work queued on the main thread by one second is done before
  // the next second passes. A single jump of 75 would give the player one late turn in place of
  // 75.
  for (int step = 0; step < 75; ++step) clock->advance(1), dispatch::drainMain();
  EXPECT_NEAR(player->currentTime().seconds(), 75, 1);

  // A 4:3 area: the 16:9 picture is letterboxed, black above and below.
  auto window = makeWindow(320, 240);
  auto area = box(Rect(0, 0, 320, 240), kWhite);
  layer->setFrame(area->bounds());
  area->layer()->addSublayer(layer);
  window->addSubview(area);
  auto picture = draw(window);
  // The real clock comes back only after drawing, as the picture shows the position reached under
  // the manual one.
  base::Clock::setCurrent(nullptr);
  // At 320 points wide a 16:9 picture is 180 high, leaving (240 - 180) / 2 = 30 points of black
  // above and below. This probe is in the upper bar, and the one at y 40 is on the picture.
  EXPECT_TRUE(near(picture.colorAt({2, 2}), Color::blackColor()));
  // Two lines of light text about the middle: the name above, the position below.
  const Color video = Color::colorWithWhite(0.16, 1);
  EXPECT_TRUE(near(picture.colorAt({160, 40}), video));
  // The two bands lie on either side of the middle at y 120. Ink is counted against the picture's
  // dark grey, so the text is what differs there.
  EXPECT_GT(picture.inkIn(Rect(60, 102, 200, 17), video), 40);
  EXPECT_GT(picture.inkIn(Rect(60, 122, 200, 17), video), 40);
  EXPECT_EQ(picture.inkIn(Rect(0, 32, 320, 60), video), 0) << "nothing else on the picture";
}

TEST(RendererProbe, AnActionSheetRisesFromTheBottomOverADimmedScreen) {
  // The screen's size is shared by the process; it is set to match the window before the sheet is
  // presented and reset once the picture is drawn.
  Screen::mainScreen().setBoundsSize({320, 480});
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto screen = std::make_shared<ViewController>();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  screen->view()->setBackgroundColor(kWhite);
  auto sheet = AlertController::alertControllerWithTitle(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
  sheet->addAction(AlertAction::actionWithTitle("Record", AlertActionStyle::defaultStyle));
  sheet->addAction(AlertAction::actionWithTitle("Cancel", AlertActionStyle::cancel));
  // Presenting without animation puts the sheet in its final place at once, so the next drawing
  // does not catch it on its way up.
  screen->presentViewController(sheet, false, nullptr);
  auto picture = draw(window);
  Screen::mainScreen().reset();
  const View& box = *sheet->view()->subviews().front();
  // With no target view the rectangle is converted to the window's coordinates, which are the ones
  // the probes use.
  const Rect frame = box.convertRectToView(box.bounds(), nullptr);
  EXPECT_GT(frame.minY(), 240) << "at the bottom of the screen";
  EXPECT_TRUE(near(picture.colorAt({160, 100}), Color{0.7, 0.7, 0.7, 1})) << "the screen dimmed";
  const Color panel{0.97, 0.97, 0.97, 1};
  // The point is 50 points above the sheet's lower edge, just inside the upper of the two 44-point
  // rows, and near the left side, clear of the centred titles.
  EXPECT_TRUE(near(picture.colorAt({frame.minX() + 20, frame.maxY() - 50}), panel));
  // A title on each button's row.
  EXPECT_GT(picture.inkIn(Rect(frame.minX(), frame.maxY() - 88, frame.width(), 44), panel), 40);
  EXPECT_GT(picture.inkIn(Rect(frame.minX(), frame.maxY() - 44, frame.width(), 44), panel), 40);
}

TEST(RendererProbe, TheSameTreeGivesTheSameBytes) {
  // Each call builds a new tree, so the second picture can't profit from anything the first one's
  // views have kept. The shadow brings blurring into the comparison.
  auto build = [] {
    auto window = makeWindow(120, 40);
    auto label = std::make_shared<Label>(Rect(5, 5, 110, 30));
    label->setText("Same bytes");
    label->layer()->setShadowOpacity(0.4);
    window->addSubview(label);
    return window;
  };
  auto first = draw(build()).png();
  auto second = draw(build()).png();
  EXPECT_EQ(first, second);
  // Two empty results would be equal as well, so the size is checked too.
  EXPECT_GT(first.size(), 100u);
}

TEST(RendererProbe, TheDriverWritesPicturesAndNamesThemWhenATestFails) {
  auto window = makeWindow(60, 40, kRed);
  ui::UIDriver driver(window);
  const std::filesystem::path folder = lumidor_test::picturesFolder();
  const auto path = (folder / "driver-snapshot.png").string();
  std::string error;
  ASSERT_TRUE(driver.snapshot(path, &error)) << error;
  // The file holds pixels alone, so the scale is given again on reading. With 2, the width is 120
  // pixels and (30, 20) is still the middle in points.
  auto written = Picture::readPNG(path, 2);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width(), 120);
  EXPECT_TRUE(near(written->colorAt({30, 20}), kRed));

  // The prefix is set on the class and not on this driver. The picture's name is made from it with
  // a number added, as in "explained-1.png".
  UIDriver::setFailurePicturePrefix((folder / "explained").string());
  const std::string explanation = driver.explain("the row is missing");
  EXPECT_NE(explanation.find("Picture: " + (folder / "explained-1.png").string()), std::string::npos) << explanation;
  EXPECT_TRUE(std::filesystem::exists(folder / "explained-1.png"));
  // Besides the picture's path, the explanation describes the view tree, with the window and its
  // frame in it.
  EXPECT_NE(explanation.find("Window (0,0,60,40)"), std::string::npos) << explanation;
}

// Segment titles take their state's colour; a selected one without its own
// takes the normal one, over the selected fill.
TEST(RendererProbe, SegmentTitlesTakeTheirStatesColour) {
  const Color green = Color::colorWithRed(0, 1, 0, 1);
  auto inkOf = [](const Picture& picture, Rect region, const Color& wanted) {
    int found = 0;
    // Steps of half a point visit each pixel of the region once at two pixels to a point, so the
    // result can be read as a pixel count.
    for (double y = region.minY(); y < region.maxY(); y += 0.5) {
      for (double x = region.minX(); x < region.maxX(); x += 0.5) {
        const auto seen = picture.colorAt({x, y});
        if (seen && std::abs(seen->red - wanted.red) < 0.2 && std::abs(seen->green - wanted.green) < 0.2 &&
            std::abs(seen->blue - wanted.blue) < 0.2)
          ++found;
      }
    }
    return found;
  };
  auto window = makeWindow(200, 40, Color::blackColor());
  // Both titles are the same, so one limit suits both halves. The segments share 200 points, which
  // puts the selected one at x 0 to 100 and the other at 100 to 200.
  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"MMMM", "MMMM"});
  segments->setFrame(Rect(0, 0, 200, 40));
  segments->setTintColor(kBlue);
  segments->setSelectedSegmentIndex(0);
  TextAttributes titles;
  titles.foregroundColor = green;
  // A colour is given for the normal state only. The selected segment has none of its own, which
  // is the case where it must fall back to this one.
  segments->setTitleTextAttributes(titles, ControlStateNormal);
  window->addSubview(segments);
  auto picture = draw(window);
  EXPECT_GT(inkOf(picture, Rect(110, 5, 80, 30), green), 20) << "the title beside the selection";
  // Green on the blue fill shows that the fallback colour is used and that the title is drawn over
  // the selection, not under it.
  EXPECT_GT(inkOf(picture, Rect(10, 5, 80, 30), green), 20) << "the selected title";
}

}  // namespace
}  // namespace platform::render
