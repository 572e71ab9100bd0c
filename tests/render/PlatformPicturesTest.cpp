// What the platform layer shows every screen, by its pictures: alerts that
// fit their text, the loader's marks, right-to-left labels, fields and
// tables, links that look like links. LUMIDOR_SCREEN_PICTURES=DIR keeps each
// picture there to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/Clock.h"
#include "platform/components/BlurView.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/render/Renderer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "render/RenderTestSupport.h"

namespace platform::render {
namespace {

using namespace platform::ui;
using components::ProgressOverlay;
using components::ProgressOverlayState;
using testing::draw;
using testing::makeWindow;

// Builds small screens from real views, settles and renders them with draw, then checks both the
// geometry the views report and the pixels that came out. Frames are converted to window
// coordinates before the picture is probed, and ink is counted against the colour a patch has when
// nothing is drawn on it. Device, Screen and the clock are shared by the whole process, so the
// fixture resets them after each test, and loops that switch the layout direction also reset
// Device between rounds. Layout runs inside draw, so frames are read only after it.
const Color kPaper = Color::whiteColor();

// Within a few steps of 255 per channel.
::testing::AssertionResult closeTo(std::optional<Color> actual, Color expected) {
  if (!actual) return ::testing::AssertionFailure() << "outside the picture";
  // The distance is the largest difference among red, green and blue, so one channel that is off
  // cannot be averaged away by the others. Alpha is not compared.
  const double d = std::max({std::abs(actual->red - expected.red), std::abs(actual->green - expected.green),
                             std::abs(actual->blue - expected.blue)});
  // The slack of 4/255 is about 0.016 and absorbs rounding to whole channel steps. A panel channel
  // of 0.97 is 247.35 steps; read back as 247 it is 0.9686, which is 0.0014 off and passes.
  if (d <= 4.0 / 255) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual->red << ", " << actual->green << ", " << actual->blue << ")";
}
// Serves as the background for ink counts on alerts and as the expected colour of the popover's
// panel and arrow, so a change of either panel's colour shows up in several tests.
const Color kAlertPanel{0.97, 0.97, 0.97, 1};

// Does nothing when the variable is unset or empty, so a normal run writes no files. A failed
// write marks the test as failed but lets its remaining checks run.
void keep(const Picture& picture, const std::string& name) {
  const char* folder = std::getenv("LUMIDOR_SCREEN_PICTURES");
  if (folder && *folder) {
    EXPECT_TRUE(picture.writePNG(std::string(folder) + "/" + name + ".png"));
  }
}

// GoogleTest makes a new fixture object for each test, so clock_ and window_ never carry over;
// what does carry over is the global state that TearDown puts back.
class PlatformPictures : public ::testing::Test {
 protected:
  void SetUp() override { base::Clock::setCurrent(clock_); }
  // Runs also after an ASSERT has left a test early, which is why the resets live here and not
  // only at the end of the tests. The members are destroyed after this, so the clock is replaced
  // while clock_ still exists.
  void TearDown() override {
    Device::currentDevice().reset();
    Screen::mainScreen().reset();
    base::Clock::setCurrent(nullptr);
  }
  // Changes the shared Device, so the direction lasts until the next reset. Callers switch it
  // before they build any window or view, so that everything in the round is made under the same
  // direction.
  static void rightToLeft() {
    Device::currentDevice().setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::rightToLeft);
  }
  // A phone's screen in landscape with a white screen on it.
  std::shared_ptr<ViewController> phoneScreen() {
    // The screen and the window get the same size, so a check against the window's bounds is also
    // a check against the screen's.
    Screen::mainScreen().setBoundsSize({667, 375});
    window_ = std::make_shared<Window>(Rect(0, 0, 667, 375));
    auto screen = std::make_shared<ViewController>();
    window_->setRootViewController(screen);
    window_->makeKeyAndVisible();
    screen->view()->setBackgroundColor(kPaper);
    return screen;
  }
  // Adds the buttons in the order given, which is the order in which the tests index actionFrames.
  // All of them get the default style, even "Cancel", so a difference in layout comes from the
  // titles, their number or the direction and not from a style. The alert has no settled layout
  // yet when it is returned; draw sees to that.
  std::shared_ptr<AlertController> present(const std::shared_ptr<ViewController>& screen,
                                           std::optional<std::string> title, std::optional<std::string> message,
                                           std::vector<std::string> buttons) {
    auto alert = AlertController::alertControllerWithTitle(std::move(title), std::move(message),
                                                           AlertControllerStyle::alert);
    for (auto& button : buttons) alert->addAction(AlertAction::actionWithTitle(button, AlertActionStyle::defaultStyle));
    screen->presentViewController(alert, false, nullptr);
    return alert;
  }
  // Relies on the box being the first subview of the alert's view. Converting to nullptr gives
  // window coordinates, the ones a picture is probed in, while actionFrames stay relative to the
  // box.
  static Rect boxFrame(AlertController& alert) {
    const View& box = *alert.view()->subviews().front();
    return box.convertRectToView(box.bounds(), nullptr);
  }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  // Held by the fixture so that the window outlives phoneScreen, which returns only the
  // controller. A second call replaces it.
  std::shared_ptr<Window> window_;
};

// Every line of a label is drawn: not cut to a line limit, not past its frame.
void expectWholeText(const Label& label) {
  EXPECT_FALSE(label.textLayout().truncated) << label.text().value_or("");
  // Half a point of slack allows for fractional text heights: 40.3 points of text in a 40-point
  // label pass, 40.6 do not.
  EXPECT_LE(label.textLayout().size.height, label.bounds().height() + 0.5) << label.text().value_or("");
}

// Shows two alerts on one screen, first a message that makes the box grow, then one too long for
// the screen, where growing has to stop and scrolling takes over.
TEST_F(PlatformPictures, AnAlertGrowsWithItsMessageAndScrollsPastTheScreen) {
  auto screen = phoneScreen();
  const std::string noNetwork =
      "The application could not connect to the network. Please check your connection to the internet. "
      "Please see Settings.";
  auto alert = present(screen, "No network", noNetwork, {"OK"});
  auto picture = draw(window_);
  keep(picture, "alert-long-message");
  Rect frame = boxFrame(*alert);
  const auto header = alert->headerView();
  ASSERT_TRUE(header);
  const auto labels = header->subviews();
  // Both the loop below and labels[1] depend on this: the title comes first and the message
  // second, and the casts to Label are not checked at run time.
  ASSERT_EQ(labels.size(), 2u);
  for (const auto& view : labels) expectWholeText(static_cast<const Label&>(*view));
  EXPECT_GT(frame.height(), 144) << "taller than the box of old";
  EXPECT_TRUE(window_->bounds().containsRect(frame));
  // The last words are drawn, under the title's line.
  const auto& message = static_cast<const Label&>(*labels[1]);
  ASSERT_GE(message.textLayout().lines.size(), 3u);
  const Rect messageFrame = message.convertRectToView(message.bounds(), nullptr);
  // Looks at the bottom 16 points of the message's frame across the whole box. If the last line
  // were laid out but not drawn, this strip would hold nothing but the panel's colour and the
  // count would be 0.
  EXPECT_GT(picture.inkIn(Rect(frame.minX(), messageFrame.maxY() - 16, frame.width(), 16), kAlertPanel), 20);
  // The first alert has to go before the same screen presents the next one.
  screen->dismissViewControllerAnimated(false);

  // A list longer than the screen: the box stops at the screen's margins and
  // the message scrolls inside it.
  std::string files;
  // Thirty lines with a line break each, so the height comes from the number of lines and not from
  // wrapping.
  for (int day = 1; day <= 30; ++day) files += "lumidor-2026-12-" + std::to_string(day) + ".log\n";
  alert = present(screen, "Log files", files, {"Share", "Cancel"});
  picture = draw(window_);
  keep(picture, "alert-scrolling-message");
  frame = boxFrame(*alert);
  EXPECT_TRUE(window_->bounds().containsRect(frame));
  EXPECT_GE(frame.minY(), 16);
  // Content taller than the visible header is what leaves something to scroll. In the first alert
  // the text had to fit, here it must not.
  EXPECT_GT(alert->headerView()->contentSize().height, alert->headerView()->bounds().height());
  // The message label itself keeps its full height; only the header around it is shorter. A label
  // squeezed into the visible part would fail here.
  expectWholeText(static_cast<const Label&>(*alert->headerView()->subviews()[1]));
  // Both buttons stay on the box, under the scrolled text.
  EXPECT_EQ(alert->actionFrames().back().maxY(), frame.height());
  // Button and header frames are both measured inside the box, so they can be compared without
  // conversion.
  EXPECT_GE(alert->actionFrames().front().minY(), alert->headerView()->frame().maxY());
}

// Runs each case on a fresh screen and compares the button frames with the expected arrangement,
// then makes sure that the titles really landed on those frames.
TEST_F(PlatformPictures, TwoShortButtonsStandSideBySideAndLongOnesAreStacked) {
  struct Case {
    const char* name;
    std::vector<std::string> buttons;
    bool rtl;
    bool sideBySide;
  };
  // Two short titles share a row in either direction. Two long titles are stacked although there
  // are only two, and three buttons are stacked although their titles are short, so both the width
  // and the number decide.
  for (const Case& c : {Case{"alert-two-buttons", {"Cancel", "Delete"}, false, true},
                        Case{"alert-two-buttons-rtl", {"Cancel", "Delete"}, true, true},
                        Case{"alert-long-buttons", {"Keep the recording", "Delete every episode"}, false, false},
                        Case{"alert-three-buttons", {"One", "Two", "Three"}, false, false}}) {
    SCOPED_TRACE(c.name);
    // Has to come before phoneScreen, since the views of this round are built there and in
    // present.
    if (c.rtl) rightToLeft();
    auto screen = phoneScreen();
    auto alert = present(screen, "Delete recording?", "The recording will be removed.", c.buttons);
    auto picture = draw(window_);
    keep(picture, c.name);
    const auto& frames = alert->actionFrames();
    // Guards the indexing below: frames[1] is read without another check.
    ASSERT_EQ(frames.size(), c.buttons.size());
    const Rect box = boxFrame(*alert);
    if (c.sideBySide) {
      EXPECT_EQ(frames[0].minY(), frames[1].minY());
      // Exactly half the box each, so the two buttons leave no gap between them.
      EXPECT_EQ(frames[0].width(), box.width() / 2);
      // The first button on the leading side.
      EXPECT_EQ(frames[0].minX() > frames[1].minX(), c.rtl);
      // The row of buttons ends at the bottom of the box, with no strip of panel left under it.
      EXPECT_EQ(box.height(), frames[0].maxY());
    } else {
      // Each button starts exactly where the one before it ends, and each takes the full width of
      // the box. The loop starts at 1 because the first button has none above it.
      for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].minY(), frames[i - 1].maxY());
      for (const Rect& f : frames) EXPECT_EQ(f.width(), box.width());
    }
    // Each title is drawn on its own button.
    for (const Rect& f : frames) {
      // Button frames are relative to the box, so its origin is added: a button at x 135 in a box
      // at x 200 is probed from 339. The inset of 4 points on each side keeps lines along the
      // button's edges from counting as a title.
      EXPECT_GT(picture.inkIn(Rect(box.minX() + f.minX() + 4, box.minY() + f.minY() + 4, f.width() - 8, f.height() - 8),
                              kAlertPanel),
                20);
    }
    screen->dismissViewControllerAnimated(false);
    // Without this the cases after the right-to-left one would be laid out right to left too.
    Device::currentDevice().reset();
  }
}

// Shows the loader's states one after another over the same white screen. Besides being drawn at
// all, the marks must differ from each other, which catches one picture used for two states.
TEST_F(PlatformPictures, EachLoaderStateShowsItsMark) {
  phoneScreen();
  // Which points of the mark carry ink, per state.
  std::vector<std::vector<bool>> marks;
  for (auto [state, name] : {std::pair{ProgressOverlayState::success, "loader-success"},
                             std::pair{ProgressOverlayState::error, "loader-error"},
                             std::pair{ProgressOverlayState::info, "loader-info"}}) {
    SCOPED_TRACE(name);
    switch (state) {
      case ProgressOverlayState::success: ProgressOverlay::showSuccessWithStatus("Saved"); break;
      case ProgressOverlayState::error: ProgressOverlay::showErrorWithStatus("The PIN is not correct."); break;
      default: ProgressOverlay::showInfoWithStatus("Reminder set"); break;
    }
    // Fetched after the show call, so the mark and label looked at below belong to the state just
    // set.
    auto overlay = ProgressOverlay::sharedView();
    auto picture = draw(window_);
    keep(picture, name);
    const auto& mark = overlay->imageView();
    ASSERT_FALSE(mark->isHidden());
    ASSERT_TRUE(mark->image());
    const Rect at = mark->convertRectToView(mark->bounds(), nullptr);
    const auto& label = overlay->statusLabel();
    const Rect text = label->convertRectToView(label->bounds(), nullptr);
    EXPECT_GT(picture.inkIn(at, kPaper), 30) << "an empty square";
    // The status text must stand clear of the mark; otherwise its glyphs could supply the ink that
    // the check above counts.
    EXPECT_FALSE(at.intersects(text));
    EXPECT_GT(picture.inkIn(text, kPaper), 20);
    // Turns the mark into a row-by-row map of one-point cells, true where anything differs from
    // the paper. Only the shape is kept, not the colour, so two marks of the same shape in
    // different colours would still count as equal.
    std::vector<bool> inked;
    for (double y = at.minY(); y < at.maxY(); y += 1) {
      for (double x = at.minX(); x < at.maxX(); x += 1) inked.push_back(picture.inkIn(Rect(x, y, 1, 1), kPaper) > 0);
    }
    marks.push_back(std::move(inked));
    // Ends this state so that the next round starts from a dismissed loader.
    ProgressOverlay::dismiss();
  }
  // All three maps exist here, because a failed ASSERT in the loop returns from the test. Three
  // comparisons are needed: with only neighbours compared, the first and last marks could be the
  // same.
  EXPECT_NE(marks[0], marks[1]);
  EXPECT_NE(marks[1], marks[2]);
  EXPECT_NE(marks[0], marks[2]);
}

// Feeds three rows whose separators are inset by 40 points on the left. The inset is given the
// same way for both directions, so any mirroring seen in the picture comes from the table and its
// cells.
class MenuRows : public TableViewDataSource {
 public:
  long numberOfRowsInSection(TableView&, long) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
    // Indexed by row without a check, so it needs as many entries as numberOfRowsInSection
    // returns.
    static const char* titles[] = {"Kanali", "Vodnik", "Nastavitve"};
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, "Row");
    cell->textLabel()->setText(titles[indexPath.row()]);
    cell->setSeparatorInset(EdgeInsets{0, 40, 0, 0});
    return cell;
  }
};

// Draws the same scene once per direction and asks for mirrored results. No coordinate passed to
// the views depends on the direction; only the expectations do.
TEST_F(PlatformPictures, RightToLeftMirrorsLabelsFieldSideViewsAndSeparators) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    if (rtl) rightToLeft();
    auto window = makeWindow(320, 260);
    auto clock = std::make_shared<Label>(Rect(10, 10, 300, 24));
    clock->setText("14:05");
    window->addSubview(clock);

    // A field with an arrow on its right and a tag on its left, as the
    // language selector has.
    auto field = std::make_shared<TextField>(Rect(10, 44, 300, 34));
    field->setBorderStyle(TextBorderStyle::roundedRect);
    field->setText("Slovenščina");
    auto arrow = std::make_shared<View>(Rect(0, 0, 30, 30));
    arrow->setBackgroundColor(Color::blueColor());
    field->setRightView(arrow);
    field->setRightViewMode(TextFieldViewMode::always);
    auto tag = std::make_shared<View>(Rect(0, 0, 20, 20));
    tag->setBackgroundColor(Color::redColor());
    field->setLeftView(tag);
    field->setLeftViewMode(TextFieldViewMode::always);
    window->addSubview(field);

    // The local keeps the data source alive until the picture is drawn and the cell has been asked
    // for.
    auto rows = std::make_shared<MenuRows>();
    auto table = std::make_shared<TableView>(Rect(0, 90, 320, 160));
    table->setDataSource(rows);
    window->addSubview(table);
    auto picture = draw(window);
    keep(picture, rtl ? "rtl-label-field-table" : "ltr-label-field-table");

    // The clock's text at the leading edge.
    EXPECT_EQ(picture.inkIn(rtl ? Rect(10, 10, 150, 24) : Rect(160, 10, 150, 24), kPaper), 0);
    // The label spans x 10 to 310, so 160 is its middle. The text is short enough to stay in one
    // half: the leading half must hold ink and the other none at all.
    EXPECT_GT(picture.inkIn(rtl ? Rect(160, 10, 150, 24) : Rect(10, 10, 150, 24), kPaper), 20);

    // The side views swap sides; the text stays between them.
    const Rect arrowAt = arrow->convertRectToView(arrow->bounds(), nullptr);
    const Rect tagAt = tag->convertRectToView(tag->bounds(), nullptr);
    // Comparing the result with rtl checks both directions in one line: the arrow must be left of
    // the middle when rtl is true and must not be when it is false.
    EXPECT_EQ(arrowAt.midX() < field->frame().midX(), rtl);
    EXPECT_EQ(tagAt.midX() > field->frame().midX(), rtl);
    const Rect text = field->convertRectToView(field->textRectForBounds(field->bounds()), nullptr);
    EXPECT_FALSE(text.intersects(arrowAt));
    EXPECT_FALSE(text.intersects(tagAt));
    // An empty text rectangle would intersect nothing and pass the two checks above. Asking it to
    // contain a 1 x 1 square at its own corner rules that out.
    EXPECT_TRUE(text.containsRect(Rect(text.minX(), text.minY(), 1, 1)));
    // The text at the leading side of its box: next to the tag.
    const double nearTag = rtl ? tagAt.minX() - 40 : tagAt.maxX();
    // Probes the 40 points beside the tag on its inner side. With the tag ending at x 30 that is
    // 30 to 70 from left to right; mirrored, the strip ends at the tag's left edge. The y range of
    // 50 to 72 stays inside the field, which runs from 44 to 78, and so misses its border.
    EXPECT_GT(picture.inkIn(Rect(nearTag, 50, 40, 22), kPaper), 10);

    // The separators' inset on the leading side: the gap under the first row.
    const auto cell = table->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(cell);
    const Rect row = cell->convertRectToView(cell->bounds(), nullptr);
    // A strip one point high along the bottom of the row, kept within the 40-point inset. For a
    // row 320 wide it covers x 2 to 36 from left to right and 284 to 318 mirrored; line below is
    // the same strip at the opposite end.
    const Rect gap(rtl ? row.maxX() - 36 : row.minX() + 2, row.maxY() - 1, 34, 1);
    const Rect line(rtl ? row.minX() + 2 : row.maxX() - 36, row.maxY() - 1, 34, 1);
    EXPECT_EQ(picture.inkIn(gap, kPaper, 16), 0);
    EXPECT_GT(picture.inkIn(line, kPaper, 16), 20);
    Device::currentDevice().reset();
  }
}

// Finds the link's run in the text layout and uses its rectangle twice, first to check the colour
// on the picture and then as the place to tap.
TEST_F(PlatformPictures, ALinkIsDrawnAsOneAndOnlyItsGlyphsOpenIt) {
  auto window = makeWindow(320, 120, Color::blackColor());
  window->makeKeyAndVisible();
  auto text = std::make_shared<TextView>(Rect(10, 10, 300, 100));
  text->setEditable(false);
  text->setBackgroundColor(Color::clearColor());
  TextAttributes plain;
  plain.foregroundColor = kPaper;
  AttributedString help("Enter the PIN from your contract.\n\nNew user? ", plain);
  // Starts as a copy of the plain attributes, so the link has white text of its own. The orange
  // seen later can only come from setLinkTextAttributes.
  TextAttributes link = plain;
  link.link = "https://lumidor.example/join";
  help.append(AttributedString("Click here", link));
  text->setAttributedText(help);
  const Color orange = Color::colorWithRed(0.91, 0.42, 0.12, 1);
  TextAttributes look;
  look.foregroundColor = orange;
  look.underlineStyle = UnderlineStyle::single;
  text->setLinkTextAttributes(look);
  window->addSubview(text);
  auto picture = draw(window);
  keep(picture, "text-with-link");

  // The link's glyphs are in its colour and underlined; the rest is white.
  const auto layout = text->textLayout();
  // The text before the link has a blank line in it, which gives at least three lines: the first
  // sentence, the empty one and the one with the link.
  ASSERT_GE(layout.lines.size(), 3u);
  const auto& last = layout.lines.back();
  const TextMetrics::GlyphRun* linkRun = nullptr;
  const TextMetrics::GlyphRun* plainRun = nullptr;
  // Sorts the runs of the last line by whether they carry a link; the conditional picks which
  // pointer to assign. If there are several of a kind, the last one wins. The pointers refer into
  // layout, which has to outlive them.
  for (const auto& run : last.runs) (run.link ? linkRun : plainRun) = &run;
  ASSERT_TRUE(linkRun && plainRun);
  EXPECT_TRUE(linkRun->underline);
  EXPECT_EQ(linkRun->color, orange);
  const Point origin = text->lineOrigin(layout, layout.lines.size() - 1);
  // The line's origin is relative to the text view, which sits at (10, 10) in the window, hence
  // the added tens. The taps below subtract them again because tapAt takes points in the view's
  // own coordinates.
  const Rect linkRect(10 + origin.x + linkRun->x, 10 + origin.y, linkRun->width, last.height);
  const Rect plainRect(10 + origin.x + plainRun->x, 10 + origin.y, plainRun->width, last.height);
  // Steps by half a point, one pixel at draw's default scale of 2, so an unbroken line one pixel
  // thick gives about two hits per point of its length.
  auto orangeInk = [&](Rect r) {
    int n = 0;
    for (double y = r.minY(); y < r.maxY(); y += 0.5) {
      for (double x = r.minX(); x < r.maxX(); x += 0.5) {
        auto c = picture.colorAt({x, y});
        // The link's colour (0.91, 0.42, 0.12) passes, white fails on green and black on red. An
        // edge pixel half covered over black has a red of about 0.46 and is not counted, nor is a
        // point outside the picture.
        if (c && c->red > 0.6 && c->green < 0.55 && c->blue < 0.3) ++n;
      }
    }
    return n;
  };
  EXPECT_GT(orangeInk(linkRect), 40);
  EXPECT_EQ(orangeInk(plainRect), 0);
  // The underline: a line of the link's colour under its glyphs.
  EXPECT_GT(orangeInk(Rect(linkRect.minX(), linkRect.maxY() - 4, linkRect.width(), 4)), int(linkRect.width()));

  // A tap on "Click here" opens it; a tap on "New user?" does not.
  UIDriver driver(window);
  // The list of opened addresses belongs to the shared application and is not reset by the
  // fixture, so the test counts from what is already there.
  const auto before = Application::sharedApplication().openedURLs().size();
  // The plain text is tapped first, so an address opened by mistake shows up before the link adds
  // its own.
  ASSERT_TRUE(driver.tapAt(text, Point(plainRect.midX() - 10, plainRect.midY() - 10)));
  driver.settle();
  EXPECT_EQ(Application::sharedApplication().openedURLs().size(), before);
  ASSERT_TRUE(driver.tapAt(text, Point(linkRect.midX() - 10, linkRect.midY() - 10)));
  driver.settle();
  const auto opened = Application::sharedApplication().openedURLs();
  // Must hold before back() is read, and shows that one tap opened the link exactly once.
  ASSERT_EQ(opened.size(), before + 1);
  EXPECT_EQ(opened.back(), "https://lumidor.example/join");
}

// On a tablet a popover shows its content on a light panel of its own, cut
// to it, so a wheel's dark text reads on a dark screen; a blur view shows
// what lies beneath it blurred, not its black background.
TEST_F(PlatformPictures, APopoverHasItsPanelAndABlurViewBlursWhatIsBeneath) {
  // Set before the controllers are made, so the content is presented the way a tablet does it.
  Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  Screen::mainScreen().setBoundsSize({1024, 768});
  window_ = std::make_shared<Window>(Rect(0, 0, 1024, 768));
  auto screen = std::make_shared<ViewController>();
  window_->setRootViewController(screen);
  window_->makeKeyAndVisible();
  const Color dark = Color::colorWithRed(0.07, 0.09, 0.12, 1);
  screen->view()->setBackgroundColor(dark);
  auto content = std::make_shared<ViewController>();
  content->setModalPresentationStyle(ModalPresentationStyle::popover);
  content->setPreferredContentSize({240, 120});
  auto popover = content->popoverPresentationController();
  popover->setSourceView(screen->view());
  popover->setSourceRect(Rect(500, 100, 40, 40));
  popover->setPermittedArrowDirections(PopoverArrowDirectionUp);
  // Loads the view so that the wheel can be added to it before the presentation.
  content->loadViewIfNeeded();
  // Taller than the popover, as the settings wheel is.
  auto wheel = std::make_shared<Label>(Rect(0, -40, 240, 200));
  // The label runs from y -40 to 160 in content 120 points high, so it sticks out 40 points above
  // and below. Without clipping, its text could show outside the panel.
  wheel->setText("4 min\n5 min\n6 min\n7 min\n8 min\n9 min");
  wheel->setNumberOfLines(0);
  wheel->setTextColor(Color::blackColor());
  content->view()->addSubview(wheel);
  screen->presentViewController(content, false, nullptr);
  auto picture = draw(window_);
  keep(picture, "popover-on-dark");
  const Rect frame = content->view()->frame();
  EXPECT_TRUE(closeTo(picture.colorAt({frame.minX() + 20, frame.midY()}), kAlertPanel)) << "a light panel";
  EXPECT_GT(picture.inkIn(frame.insetBy(4, 4), kAlertPanel), 40) << "the black text on it";
  // Nothing of the content outside the panel.
  EXPECT_EQ(picture.inkIn(Rect(frame.minX(), frame.maxY() + 2, frame.width(), 40), dark), 0);
  // Its arrow points up at the anchor, in the panel's colour; beside the
  // arrow the screen shows.
  EXPECT_TRUE(closeTo(picture.colorAt({520, frame.minY() - 3}), kAlertPanel)) << "the arrow";
  // The anchor spans x 500 to 540, so its middle is 520. Three points above the panel that column
  // is still arrow, while fifteen points above it is the dark screen again, so the arrow is
  // shorter than that.
  EXPECT_TRUE(closeTo(picture.colorAt({520, frame.minY() - 15}), dark)) << "the arrow's tip stops at the anchor";
  EXPECT_TRUE(closeTo(picture.colorAt({frame.minX() + 30, frame.minY() - 3}), dark)) << "no panel above the panel";
  screen->dismissViewControllerAnimated(false);

  // Against the screen's edge the panel keeps a margin; its arrow still
  // points at the anchor.
  popover->setSourceRect(Rect(960, 100, 24, 40));
  // Presents the same content and popover again with only the anchor moved, so the position has to
  // be worked out anew for each presentation.
  screen->presentViewController(content, false, nullptr);
  auto edge = draw(window_);
  keep(edge, "popover-by-the-edge");
  const Rect byEdge = content->view()->frame();
  // Centred on the anchor at 972, a panel 240 wide would reach from 852 to 1092, past the screen's
  // 1024. It is pushed back to the margin, which leaves the arrow off the panel's middle.
  EXPECT_EQ(byEdge.maxX(), 1024 - PopoverPresentationController::kEdgeMargin);
  EXPECT_TRUE(closeTo(edge.colorAt({972, byEdge.minY() - 3}), kAlertPanel)) << "the arrow at the anchor";
  screen->dismissViewControllerAnimated(false);

  // A blur view over a red half and a blue half, with a black background.
  auto red = std::make_shared<View>(Rect(0, 0, 512, 768));
  red->setBackgroundColor(Color::redColor());
  auto blue = std::make_shared<View>(Rect(512, 0, 512, 768));
  blue->setBackgroundColor(Color::blueColor());
  screen->view()->addSubview(red);
  screen->view()->addSubview(blue);
  auto blur = std::make_shared<components::BlurView>(Rect(0, 0, 1024, 768));
  blur->setDynamic(false);
  blur->setBackgroundColor(Color::blackColor());
  blur->setBlurRadius(10);
  // Added last, so the two halves lie beneath it. Its black background is there to show up if the
  // view painted that instead of the blurred backdrop.
  screen->view()->addSubview(blur);
  picture = draw(window_);
  keep(picture, "blur-backdrop");
  const auto middle = picture.colorAt({512, 384});
  ASSERT_TRUE(middle);
  // The sample lies on the border of the two halves. Unblurred it would be pure red or pure blue,
  // with 0 in the other channel, and a black background would give 0 in both, so only a mix passes
  // the two checks.
  EXPECT_GT(middle->red, 0.2) << "red from the left, blurred";
  EXPECT_GT(middle->blue, 0.2) << "blue from the right, blurred";
  // At 412 points from the border no blue can reach with a radius of 10, so the colour must come
  // through unchanged and not darkened by the black.
  EXPECT_TRUE(closeTo(picture.colorAt({100, 384}), Color::redColor())) << "away from the edge, the colour beneath";
}

}  // namespace
}  // namespace platform::render
