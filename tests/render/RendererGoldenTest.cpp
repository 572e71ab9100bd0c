// The renderer against golden pictures (tests/fixtures/golden): a few
// scenes that hold every class it draws, compared pixel for pixel.
// LUMIDOR_UPDATE_GOLDEN=1 rewrites them after a wanted change; look at the
// new pictures before committing them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "render/RenderTestSupport.h"

namespace platform::render {
namespace {

using namespace platform::ui;
using testing::draw;
using testing::expectGolden;
using testing::makeWindow;

// Sets up fixed scenes of controls, layers and a table under an alert, renders each at draw's
// default scale of 2 and hands the picture to expectGolden. The comparison allows no differing
// pixel, so each frame, colour, font and text here is part of the expected result, and changing
// one means rewriting the golden. The order of adding matters as well, because later views are
// drawn over earlier ones. Views get their properties first; draw then settles the layout and
// renders once.
FontPtr openSans(const char* face, double size) { return Font::fontWithName(face, size); }

// Leaves line limit, alignment and colour at the label's defaults; callers that need others set
// them on the returned label before the scene is drawn.
std::shared_ptr<Label> label(Rect frame, const std::string& text, FontPtr font) {
  auto l = std::make_shared<Label>(frame);
  l->setFont(std::move(font));
  l->setText(text);
  return l;
}

// Puts the controls into one window, several of them in more than one state, so that a change in
// how any of them is drawn shows up in a single picture.
TEST(RendererGolden, Controls) {
  auto window = makeWindow(320, 300);
  window->addSubview(label(Rect(16, 10, 288, 28), "Lumidor TV", openSans("OpenSans-Bold", 20)));
  // Deliberately too long for its 200 points and left at the default line limit, so the picture
  // also holds how a title is cut.
  window->addSubview(label(Rect(16, 40, 200, 20), "A programme title that does not fit", openSans("OpenSans", 14)));
  auto wrapped = label(Rect(180, 62, 130, 40), "Two lines of wrapped text in the middle of a box",
                       openSans("OpenSans-Light", 13));
  // Raises the line limit so that the text wraps within the 130-point box, where centring can be
  // seen on lines of different lengths.
  wrapped->setNumberOfLines(2);
  wrapped->setTextAlignment(TextAlignment::center);
  window->addSubview(wrapped);
  AttributedString styled("Now ", {openSans("OpenSans-Semibold", 14)});
  TextAttributes live;
  live.font = openSans("OpenSans-Bold", 14);
  live.foregroundColor = Color::redColor();
  live.underlineStyle = UnderlineStyle::single;
  // Appending keeps each part's own attributes, so one label holds two fonts, two colours and an
  // underline under the second word only.
  styled.append(AttributedString("LIVE", live));
  auto attributed = std::make_shared<Label>(Rect(16, 62, 150, 20));
  attributed->setAttributedText(styled);
  window->addSubview(attributed);

  auto play = Button::buttonWithType(ButtonType::system);
  play->setFrame(Rect(16, 100, 80, 34));
  play->setTitle("Play", ControlStateNormal);
  window->addSubview(play);
  auto record = Button::buttonWithType(ButtonType::custom);
  record->setFrame(Rect(110, 100, 90, 34));
  record->setTitle("Record", ControlStateNormal);
  record->setBackgroundColor(Color::colorWithRed(0.8, 0.1, 0.2, 1));
  record->layer()->setCornerRadius(6);
  window->addSubview(record);
  auto pressed = Button::buttonWithType(ButtonType::system);
  pressed->setFrame(Rect(210, 100, 90, 34));
  pressed->setTitle("Pressed", ControlStateNormal);
  // Sets the pressed look directly, with no touch involved, so it stays in place for the picture.
  pressed->setHighlighted(true);
  window->addSubview(pressed);

  auto on = std::make_shared<Switch>(Rect(16, 145, 51, 31));
  on->setOn(true);
  window->addSubview(on);
  // Left as constructed, next to the switch that is turned on, to have both positions in the
  // picture.
  window->addSubview(std::make_shared<Switch>(Rect(80, 145, 51, 31)));
  auto slider = std::make_shared<Slider>(Rect(150, 145, 150, 31));
  // Away from the middle, so the parts of the track on either side of the thumb differ in length
  // and swapping them would show.
  slider->setValue(0.3);
  window->addSubview(slider);

  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Live", "Guide", "Films"});
  segments->setFrame(Rect(16, 188, 200, 28));
  segments->setSelectedSegmentIndex(1);
  window->addSubview(segments);
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::gray);
  spinner->setFrame(Rect(240, 190, 20, 20));
  spinner->startAnimating();
  window->addSubview(spinner);

  auto bar = std::make_shared<ProgressView>(Rect(16, 228, 288, 2));
  bar->setProgress(0.6);
  window->addSubview(bar);
  auto dots = std::make_shared<PageControl>(Rect(200, 236, 104, 28));
  dots->setNumberOfPages(4);
  dots->setCurrentPage(1);
  // A dark ground of its own, because pale dots would be lost on the white window.
  dots->setBackgroundColor(Color::darkGrayColor());
  window->addSubview(dots);

  auto pin = std::make_shared<TextField>(Rect(16, 240, 80, 30));
  pin->setBorderStyle(TextBorderStyle::roundedRect);
  // No text is set, so the placeholder is what gets drawn.
  pin->setPlaceholder("PIN");
  window->addSubview(pin);
  auto secret = std::make_shared<TextField>(Rect(104, 240, 80, 30));
  secret->setBorderStyle(TextBorderStyle::roundedRect);
  // With secure entry on, the field must not show the digits it is given; the golden holds the
  // masked form.
  secret->setSecureTextEntry(true);
  secret->setText("4829");
  window->addSubview(secret);
  expectGolden(draw(window), "controls.png");
}

// A view that draws with drawRect: a filled circle and a stroked frame.
class Badge : public View {
 public:
  using View::View;
  // Setting a colour affects the drawing calls that follow it, so each one has to come before its
  // fill or stroke. In a 30 x 30 badge the circle is 22 wide, starting at (4, 4). The frame is
  // inset by half a point because a stroke is centred on its path: a line one point wide then
  // covers 0 to 1 and is not cut in half by the view's edge.
  void drawRect(Rect rect) override {
    Color::orangeColor().setFill();
    BezierPath::bezierPathWithOvalInRect(rect.insetBy(4, 4)).fill();
    Color::blackColor().setStroke();
    auto frame = BezierPath::bezierPathWithRect(rect.insetBy(0.5, 0.5));
    frame.stroke();
  }
};

// Collects what layers can do beyond plain boxes: borders, shadows, masks, gradients, shapes,
// rotation, transparency, clipping and image placement, each in its own spot so that a difference
// is easy to trace.
TEST(RendererGolden, Layers) {
  // Slightly grey, so that the white card and clipper stand out from the window.
  auto window = makeWindow(320, 200, Color::colorWithWhite(0.95, 1));
  auto card = std::make_shared<View>(Rect(10, 10, 90, 60));
  card->setBackgroundColor(Color::whiteColor());
  card->layer()->setCornerRadius(10);
  card->layer()->setBorderWidth(2);
  card->layer()->setBorderColor(Color::blueColor());
  card->layer()->setShadowOpacity(0.5);
  card->layer()->setShadowRadius(4);
  card->layer()->setShadowOffset({0, 3});
  window->addSubview(card);

  auto masked = std::make_shared<View>(Rect(115, 10, 60, 60));
  masked->setBackgroundColor(Color::greenColor());
  auto circle = ShapeLayer::layer();
  circle->setPath(BezierPath::bezierPathWithOvalInRect(Rect(0, 0, 60, 60)));
  // The mask's path uses the view's own coordinates and fills its 60 x 60 square, so only the
  // corners outside the circle disappear and show the window.
  masked->layer()->setMask(circle);
  window->addSubview(masked);

  auto shaded = std::make_shared<View>(Rect(190, 10, 120, 60));
  auto gradient = GradientLayer::layer();
  // A sublayer is not sized by the view it is added to, so it gets the view's bounds here.
  gradient->setFrame(shaded->bounds());
  gradient->setColors({Color::colorWithRed(0.1, 0.1, 0.4, 1), Color::colorWithRed(0.9, 0.4, 0.1, 1)});
  // Start and end are fractions of the layer's size, not points: from (0, 0) to (1, 1) the colours
  // run from corner to corner.
  gradient->setStartPoint({0, 0});
  gradient->setEndPoint({1, 1});
  shaded->layer()->addSublayer(gradient);
  window->addSubview(shaded);

  auto triangle = ShapeLayer::layer();
  BezierPath path;
  path.moveToPoint({20, 150});
  path.addLineToPoint({60, 90});
  path.addLineToPoint({100, 150});
  // Adds the base from (100, 150) back to (20, 150). Filling would close the shape anyway, but the
  // stroke would lack that side.
  path.closePath();
  triangle->setPath(path);
  triangle->setFillColor(Color::yellowColor());
  triangle->setStrokeColor(Color::orangeColor());
  triangle->setLineWidth(3);
  triangle->setLineDashPattern({6, 3});
  // Goes straight onto the window's layer with no view around it, so the path's points are window
  // coordinates. It is added between views and keeps that place in the drawing order.
  window->layer()->addSublayer(triangle);

  auto turned = std::make_shared<View>(Rect(120, 100, 60, 30));
  turned->setBackgroundColor(Color::purpleColor());
  // A quarter of pi is 45 degrees. The caption is a subview, so it turns with the box although it
  // has no transform of its own.
  turned->setTransform(AffineTransform::makeRotation(M_PI / 4));
  auto caption = label(Rect(0, 0, 60, 30), "45\u00b0", openSans("OpenSans-Bold", 14));
  caption->setTextColor(Color::whiteColor());
  caption->setTextAlignment(TextAlignment::center);
  turned->addSubview(caption);
  window->addSubview(turned);

  auto under = std::make_shared<View>(Rect(200, 90, 50, 50));
  under->setBackgroundColor(Color::yellowColor());
  window->addSubview(under);
  auto over = std::make_shared<View>(Rect(225, 115, 50, 50));
  over->setBackgroundColor(Color::blueColor());
  // The two squares overlap from (225, 115) to (250, 140). Half blue over yellow gives an even
  // grey of 0.5 there, while the rest of the square mixes with the window, so wrong blending shows
  // in two places.
  over->setAlpha(0.5);
  window->addSubview(over);
  auto clipper = std::make_shared<View>(Rect(280, 90, 30, 30));
  clipper->setBackgroundColor(Color::whiteColor());
  // The red square starts at (15, 15) and is 40 wide, reaching 55 in a box of 30. Only its 15 x 15
  // corner may remain.
  clipper->setClipsToBounds(true);
  auto overflow = std::make_shared<View>(Rect(15, 15, 40, 40));
  overflow->setBackgroundColor(Color::redColor());
  clipper->addSubview(overflow);
  window->addSubview(clipper);

  window->addSubview(std::make_shared<Badge>(Rect(20, 160, 30, 30)));
  std::ifstream file(lumidor_test::sourcePath("tests/fixtures/images/red-blue-32x16.jpg"), std::ios::binary);
  // The empty braces make the end iterator, so the vector is filled from the whole stream. If the
  // file cannot be opened, the vector is empty.
  auto photo = Image::imageWithData(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file), {}});
  ASSERT_TRUE(photo);
  struct Placement {
    ContentMode mode;
    double x;
  } placements[] = {{ContentMode::scaleToFill, 60}, {ContentMode::scaleAspectFit, 110}, {ContentMode::scaleAspectFill, 160}};
  // The picture is 32 x 16 and each view 36 x 30. Fitting uses the smaller scale, 36/32 = 1.125,
  // giving 36 x 18 with 6 points of black above and below. Filling uses the larger, 30/16 = 1.875,
  // giving 60 x 30 with 12 points cut from each side. The first mode stretches both ways
  // independently.
  for (const auto& p : placements) {
    auto view = std::make_shared<ImageView>(Rect(p.x, 160, 36, 30));
    view->setBackgroundColor(Color::blackColor());
    view->setContentMode(p.mode);
    // Needed for the filling mode, whose picture is wider than its view and would otherwise run
    // into its neighbours.
    view->setClipsToBounds(true);
    view->setImage(photo);
    window->addSubview(view);
  }
  // A template image takes the tint colour.
  graphicsBeginImageContextWithOptions({16, 16}, false, 2);
  Color::blackColor().setFill();
  BezierPath::bezierPathWithRoundedRect(Rect(0, 0, 16, 16), 4).fill();
  // The image has to be taken while the context is still open. As a template it lends only its
  // shape, so the black drawn above must come out magenta below.
  auto glyph = graphicsGetImageFromCurrentImageContext()->imageWithRenderingMode(Image::RenderingMode::alwaysTemplate);
  graphicsEndImageContext();
  auto tinted = std::make_shared<ImageView>(Rect(210, 167, 16, 16));
  tinted->setImage(glyph);
  tinted->setTintColor(Color::magentaColor());
  window->addSubview(tinted);
  expectGolden(draw(window), "layers.png");
}

// Supplies five rows that vary in style, detail text and accessory, so one table shows several
// kinds of cell.
class Rows : public TableViewDataSource {
 public:
  long numberOfRowsInSection(TableView&, long) override { return 5; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
    static const char* titles[] = {"Channels", "Guide", "Recordings", "Settings", "About"};
    // Only the second row puts its detail under the title; the others use the style with the
    // detail at the side, which only the third row fills in.
    const auto style = indexPath.row() == 1 ? TableViewCellStyle::subtitle : TableViewCellStyle::value1;
    auto cell = std::make_shared<TableViewCell>(style, "Row");
    cell->textLabel()->setText(titles[indexPath.row()]);
    if (indexPath.row() == 1) cell->detailTextLabel()->setText("Seven days ahead");
    if (indexPath.row() == 2) cell->detailTextLabel()->setText("12");
    // One entry per row in the order of titles. Both arrays are indexed without a check, so a new
    // row needs an entry in each as well as a higher count.
    const TableViewCellAccessoryType types[] = {
        TableViewCellAccessoryType::disclosureIndicator, TableViewCellAccessoryType::disclosureIndicator,
        TableViewCellAccessoryType::detailDisclosureButton, TableViewCellAccessoryType::checkmark,
        TableViewCellAccessoryType::none};
    cell->setAccessoryType(types[indexPath.row()]);
    return cell;
  }
};

// Draws a full-screen table with a selected row and an alert on top, so the picture also holds how
// the presentation covers what lies behind it.
TEST(RendererGolden, ListUnderAnAlert) {
  // The shared screen gets the window's size, so that the alert and the window agree on the space
  // there is.
  Screen::mainScreen().setBoundsSize({480, 320});
  auto window = std::make_shared<Window>(Rect(0, 0, 480, 320));
  window->setBackgroundColor(Color::whiteColor());
  auto screen = std::make_shared<ViewController>();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<TableView>(Rect(0, 0, 480, 320));
  table->setDataSource(rows);
  screen->view()->addSubview(table);
  UIDriver driver(window);
  // Lays the table out first, so its rows exist by the time one of them is selected.
  driver.settle();
  // Selects the last row, "About", which has no accessory, without animation, so the selected look
  // is complete when the picture is taken.
  table->selectRowAtIndexPath(IndexPath::indexPathForRow(4, 0), false, TableViewScrollPosition::none);
  auto alert = AlertController::alertControllerWithTitle("Delete recording?", "The recording will be removed.",
                                                         AlertControllerStyle::alert);
  // One cancelling and one destructive button, to have the looks of both styles in the golden.
  alert->addAction(AlertAction::actionWithTitle("Cancel", AlertActionStyle::cancel));
  alert->addAction(AlertAction::actionWithTitle("Delete", AlertActionStyle::destructive));
  screen->presentViewController(alert, false, nullptr);
  auto picture = draw(window);
  // There is no fixture here to put the screen back. The picture is already drawn, so the size can
  // be reset before comparing, and later tests do not inherit it.
  Screen::mainScreen().reset();
  expectGolden(picture, "list-alert.png");
}

}  // namespace
}  // namespace platform::render
