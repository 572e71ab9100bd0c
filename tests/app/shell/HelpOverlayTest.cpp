// The help overlay as a user meets it: tips paged by taps and swipes, closed
// after the last one or with "Close all tips", and never shown again for
// that screen, also after a restart; the bubbles' geometry; the overlay's
// delegate held weakly; its pictures on phone and tablet, left to right and
// right to left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../support/ScreenTest.h"
#include "core/KLPersistentStorage.h"
#include "platform/dispatch/RunLoop.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "shell/KLBaseViewController.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpItemCollectionViewCell.h"
#include "shell/help/KLHelpItemView.h"
#include "shell/help/KLHelpOverlayView.h"
#include "shell/help/KLHelpOverlayViewDelegate.h"
#include "shell/help/KLHelpSettings.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

std::shared_ptr<KLHelpDataObject> tip(std::int64_t index, std::string text, ui::Point spot,
                                      std::uint64_t alignment = 2, std::uint64_t type = 1, bool upsidedown = false) {
  auto t = std::make_shared<KLHelpDataObject>();
  t->index = index;
  t->text = std::move(text);
  t->centerPoint = spot;
  t->helpItemAligment = alignment;
  t->helpItemType = type;
  t->upsidedown = upsidedown;
  return t;
}

class RecordingHelpDelegate : public KLHelpOverlayViewDelegate {
 public:
  std::vector<std::int64_t> shown;
  void willShowHelpForIndex(std::int64_t index) override { shown.push_back(index); }
};

class HelpOverlay : public platform::testing::ScreenTest {
 protected:
  void useRightToLeft() {
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  }
  // A dashboard-like screen with three tips given out of order.
  std::shared_ptr<KLBaseViewController> showScreenWithTips() {
    auto screen = show<KLBaseViewController>();
    screen->setShownHelpForScreen(1);
    screen->helpItems() = {tip(2, "Third: long press a channel", {500, 300}, 3, 2),
                           tip(0, "First: tap a channel to watch it", {200, 120}, 1, 1),
                           tip(1, "Second: swipe to see more", {400, 200}, 2, 4)};
    return screen;
  }
  // The text of the tip on show now, as the user reads it.
  std::string tipOnShow() {
    auto overlay = driver().findFirst<KLHelpOverlayView>();
    if (!overlay || !overlay->superview()) return "(no overlay)";
    auto index = overlay->currentIndex();
    if (!index) return "(no tip)";
    auto cell = std::dynamic_pointer_cast<KLHelpItemCollectionViewCell>(
        overlay->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(*index, 0)));
    if (!cell || !cell->helpItemView()) return "(no bubble)";
    auto label = cell->helpItemView()->mainTextHelpLabel();
    if (!driver().isVisible(*label)) return "(hidden)";
    return label->text().value_or("");
  }
  std::shared_ptr<KLHelpOverlayView> overlay() { return driver().findFirst<KLHelpOverlayView>(); }
  // A tap on the dimmed area, away from the close button.
  void tapOverlay() {
    driver().tapAt(overlay(), {overlay()->bounds().size.width / 2, overlay()->bounds().size.height - 20});
    driver().settle();
  }
  void swipe(std::uint32_t direction) {
    driver().swipe(overlay(), direction, 200);
    driver().settle();
  }
};

TEST_F(HelpOverlay, TapsPageThroughTheTipsInOrderAndTheLastTapClosesForGood) {
  useTablet();
  auto screen = showScreenWithTips();
  ASSERT_TRUE(KLHelpSettings::sharedInstance().shouldShowHelpForScreen(1));
  screen->showHelpWindow(nullptr);
  driver().settle();
  ASSERT_TRUE(overlay()) << explain("no overlay");
  EXPECT_EQ(tipOnShow(), "First: tap a channel to watch it");
  swipe(ui::SwipeGestureRecognizerDirectionRight);
  EXPECT_EQ(tipOnShow(), "First: tap a channel to watch it") << "nothing before the first tip";

  tapOverlay();
  EXPECT_EQ(tipOnShow(), "Second: swipe to see more");
  swipe(ui::SwipeGestureRecognizerDirectionLeft);
  EXPECT_EQ(tipOnShow(), "Third: long press a channel");
  swipe(ui::SwipeGestureRecognizerDirectionRight);
  EXPECT_EQ(tipOnShow(), "Second: swipe to see more");
  tapOverlay();
  EXPECT_EQ(tipOnShow(), "Third: long press a channel");
  EXPECT_TRUE(KLHelpSettings::sharedInstance().shouldShowHelpForScreen(1)) << "not closed yet";

  tapOverlay();
  EXPECT_FALSE(overlay()) << explain("the overlay is still there");
  EXPECT_TRUE(KLHelpSettings::sharedInstance().dashboardHelpShown());
  EXPECT_FALSE(KLHelpSettings::sharedInstance().shouldShowHelpForScreen(1));
  EXPECT_TRUE(KLHelpSettings::sharedInstance().shouldShowHelpForScreen(2));
}

TEST_F(HelpOverlay, CloseAllTipsClosesFromAnyTip) {
  usePhone();
  auto screen = showScreenWithTips();
  screen->setShownHelpForScreen(6);
  screen->showHelpWindow(nullptr);
  driver().settle();
  tapOverlay();
  ASSERT_EQ(tipOnShow(), "Second: swipe to see more");
  auto close = driver().findByText("Close all tips");
  ASSERT_TRUE(close) << explain("no close button");
  ASSERT_TRUE(driver().tap(close));
  driver().settle();
  EXPECT_FALSE(overlay());
  EXPECT_TRUE(KLHelpSettings::sharedInstance().playHelpShown());
  EXPECT_FALSE(KLHelpSettings::sharedInstance().dashboardHelpShown());
}

TEST_F(HelpOverlay, OneOverlayAtATime) {
  useTablet();
  auto screen = showScreenWithTips();
  screen->showHelpWindow(nullptr);
  auto first = screen->helpOverlay();
  screen->showHelpWindow(nullptr);
  EXPECT_EQ(screen->helpOverlay(), first);
  EXPECT_EQ(driver().findAll<KLHelpOverlayView>().size(), 1u);

  first->closeAllButtonTouchUp();
  screen->showHelpWindow(nullptr);
  EXPECT_NE(screen->helpOverlay(), first);
  EXPECT_EQ(driver().findAll<KLHelpOverlayView>().size(), 1u);
}

TEST_F(HelpOverlay, CoversTheScreenLandscape) {
  usePhone();
  auto screen = showScreenWithTips();
  screen->showHelpWindow(nullptr);
  auto shown = screen->helpOverlay();
  EXPECT_EQ(shown->frame(), ui::Rect(0, 0, 667, 375));
  EXPECT_EQ(shown->collectionView()->frame(), ui::Rect(0, 0, 667, 375));
  EXPECT_EQ(shown->backgroundColor(), ui::Color::colorWithWhite(0, 0.6));
  EXPECT_FALSE(shown->collectionView()->isUserInteractionEnabled());
  EXPECT_EQ(shown->collectionView()->accessibilityLabel(), "help collection view");
  EXPECT_EQ(shown->superview(), screen->view());
}

// A resized window: the dimming covers the new size, "Close all tips" stays
// whole at the corner, the tip on show stays on show, and its bubble moves
// as the spot it points at: by the far edges with them, across the middle
// with the width.
TEST_F(HelpOverlay, AResizedWindowCoversTheNewSizeAndMovesTheTips) {
  usePhone();
  auto screen = showScreenWithTips();
  screen->showHelpWindow(nullptr);
  tapOverlay();  // the second tip, by the middle
  ASSERT_EQ(tipOnShow(), "Second: swipe to see more");
  for (const ui::Size size : {ui::Size{550, 350}, ui::Size{900, 500}}) {
    SCOPED_TRACE(size.width);
    driver().resizeWindow(size);
    driver().settle();
    auto shown = overlay();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame(), ui::Rect(0, 0, size.width, size.height)) << explain("the dimming stops short");
    EXPECT_EQ(shown->collectionView()->frame(), shown->bounds());
    const ui::Rect close = shown->closeAllButton()->frame();
    EXPECT_EQ(close, ui::Rect(size.width - 230, 10, 220, 40)) << explain("Close all tips left its corner");
    EXPECT_EQ(tipOnShow(), "Second: swipe to see more") << explain("another tip came on a resize");
    keepPicture("help-resized-" + std::to_string(int(size.width)));
  }
  // The third tip pointed at (500, 300) of 667 x 375: by the far corner it
  // keeps its distance to it.
  tapOverlay();
  ASSERT_EQ(tipOnShow(), "Third: long press a channel");
  auto third = overlay()->itemsDataArray()[2];
  EXPECT_EQ(third->centerPoint, ui::Point(500 + 900 - 667, 300 + 500 - 375));
  // The middle one moved across with the width and stayed at its height.
  auto second = overlay()->itemsDataArray()[1];
  EXPECT_NEAR(second->centerPoint.x, 400.0 * 900 / 667, 1e-6);
  EXPECT_EQ(second->centerPoint.y, 200);
}

TEST_F(HelpOverlay, TheDelegateHearsOfEachTipAndIsNotKeptAlive) {
  useTablet();
  auto screen = showScreenWithTips();
  auto delegate = std::make_shared<RecordingHelpDelegate>();
  screen->showHelpWindow(delegate);
  driver().settle();
  tapOverlay();
  ASSERT_FALSE(delegate->shown.empty());
  EXPECT_EQ(delegate->shown.front(), 0);
  EXPECT_NE(std::find(delegate->shown.begin(), delegate->shown.end(), 1), delegate->shown.end());

  // The screen keeps its overlay; the overlay must not keep the delegate (a
  // live player whose container shows its help).
  std::weak_ptr<RecordingHelpDelegate> weak = delegate;
  delegate.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(screen->helpOverlay()->delegate());
  tapOverlay();  // paging on without a delegate
  EXPECT_EQ(tipOnShow(), "Third: long press a channel");
}

// Where a bubble lands and where its pointer touches, in the overlay.
struct BubbleCase {
  const char* name;
  ui::Point spot;
  std::uint64_t alignment;
  bool upsidedown;
  ui::Rect frame;
  std::optional<ui::Point> pointer;
  ui::Rect icon;
};

TEST_F(HelpOverlay, BubblesPointAtTheirSpot) {
  const std::vector<BubbleCase> cases = {
      {"left pointer", {300, 100}, 1, false, {300, 100, 250, 100}, ui::Point{320, 100}, {0, 0, 66, 39}},
      {"middle pointer", {300, 100}, 2, false, {175, 100, 250, 100}, ui::Point{300, 100}, {92, 0, 66, 39}},
      {"right pointer", {300, 100}, 3, false, {50, 100, 250, 100}, ui::Point{282, 100}, {184, 0, 66, 39}},
      {"no pointer", {300, 100}, 0, false, {300, 100, 250, 100}, std::nullopt, {0, 0, 0, 0}},
      {"left pointer, upside down", {300, 200}, 1, true, {50, 100, 250, 100}, ui::Point{280, 200}, {0, 0, 66, 39}},
      {"right pointer, upside down", {300, 200}, 3, true, {300, 100, 250, 100}, ui::Point{318, 200},
       {184, 0, 66, 39}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page the bubble is on: the overlay's coordinates.
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    auto view = std::make_shared<KLHelpItemView>();
    page->addSubview(view);
    view->setObjectData(*tip(0, "Tip", c.spot, c.alignment, 1, c.upsidedown));
    EXPECT_EQ(view->frame(), c.frame);
    EXPECT_EQ(view->gestureImageView()->frame(), c.icon);
    // The notch's tip is the path's only point at y 0.
    std::optional<ui::Point> pointer;
    for (const auto& element : view->bubbleLayer()->path()->elements()) {
      for (const auto& point : element.points) {
        if (std::abs(point.y) < 1e-9) pointer = view->convertPointToView(point, page.get());
      }
    }
    ASSERT_EQ(pointer.has_value(), c.pointer.has_value());
    if (pointer) {
      EXPECT_NEAR(pointer->x, c.pointer->x, 1e-6);
      EXPECT_NEAR(pointer->y, c.pointer->y, 1e-6);
    }
    if (c.upsidedown) {
      // The text still reads upright: the labels turn back.
      auto label = view->mainTextHelpLabel();
      auto a = label->convertPointToView({0, 0}, page.get());
      auto b = label->convertPointToView({10, 0}, page.get());
      EXPECT_GT(b.x, a.x);
    }
  }
}

TEST_F(HelpOverlay, EachGestureHasItsIcon) {
  struct IconCase {
    std::uint64_t type;
    bool icon;
  };
  for (IconCase c : {IconCase{1, true}, IconCase{2, true}, IconCase{3, true}, IconCase{4, true}, IconCase{5, true},
                     IconCase{0, false}, IconCase{6, false}}) {
    SCOPED_TRACE(c.type);
    auto view = std::make_shared<KLHelpItemView>();
    view->setObjectData(*tip(0, "Tip", {100, 100}, 2, c.type));
    EXPECT_EQ(view->gestureImageView()->image() != nullptr, c.icon);
  }
}

TEST_F(HelpOverlay, ShownFlagsSurviveARestartAndTime) {
  {
    KLHelpSettings fresh;
    for (std::uint64_t screen = 1; screen <= 6; ++screen) EXPECT_TRUE(fresh.shouldShowHelpForScreen(screen));
    EXPECT_FALSE(fresh.shouldShowHelpForScreen(0));
    EXPECT_FALSE(fresh.shouldShowHelpForScreen(7));
    fresh.setHelpShownForScreen(3);
    fresh.setHelpShownForScreen(6);
    fresh.setHelpShownForScreen(9);  // never marked, still saved
  }
  KLPersistentStorage::waitForPendingWrites();
  // Days later, after a restart.
  advance(3 * 24 * 3600);
  KLHelpSettings restarted;
  EXPECT_TRUE(restarted.contentOptionsHelpShown());
  EXPECT_TRUE(restarted.playHelpShown());
  EXPECT_FALSE(restarted.dashboardHelpShown());
  EXPECT_FALSE(restarted.myTVHelpShown());
  EXPECT_FALSE(restarted.tvGuideHelpShown());
  EXPECT_FALSE(restarted.movieHelpShown());
  EXPECT_FALSE(restarted.shouldShowHelpForScreen(3));
  EXPECT_TRUE(restarted.shouldShowHelpForScreen(1));
  EXPECT_TRUE(KLPersistentStorage::getObjectForKey("playScreenHelpShown").boolValue());

  restarted.resetAllHelp();
  KLPersistentStorage::waitForPendingWrites();
  KLHelpSettings afterReset;
  for (std::uint64_t screen = 1; screen <= 6; ++screen) EXPECT_TRUE(afterReset.shouldShowHelpForScreen(screen));
}

TEST_F(HelpOverlay, TheCloseButtonSitsTopRightWithItsImageAfterTheTitle) {
  useTablet();
  auto screen = showScreenWithTips();
  screen->showHelpWindow(nullptr);
  driver().settle();
  auto button = screen->helpOverlay()->closeAllButton();
  EXPECT_EQ(button->frame(), ui::Rect(1024 - 230, 10, 220, 40));
  EXPECT_EQ(button->currentTitle(), "Close all tips");
  EXPECT_GT(button->imageView()->frame().minX(), button->titleLabel()->frame().maxX() - 1);
}

TEST_F(HelpOverlay, RightToLeftTheCloseButtonSitsTopLeftWithItsImageBeforeTheTitle) {
  useTablet();
  useRightToLeft();
  auto screen = showScreenWithTips();
  screen->showHelpWindow(nullptr);
  driver().settle();
  auto button = screen->helpOverlay()->closeAllButton();
  EXPECT_EQ(button->frame(), ui::Rect(10, 10, 220, 40));
  EXPECT_EQ(button->titleEdgeInsets(), (ui::EdgeInsets{0, 10, 0, 0}));
  EXPECT_EQ(button->imageEdgeInsets(), ui::EdgeInsets{});
}

#ifdef LUMIDOR_TESTS_DRAW
// What the user sees: the dimmed screen, the bubble with its text, the
// close button; on both idioms and in both directions.
TEST_F(HelpOverlay, ItsPictureShowsTheBubbleAndTheCloseButton) {
  for (const Variant& c : kVariants) {
    SCOPED_TRACE(c.name);
    use(c);
    auto screen = show<KLBaseViewController>();
    const double w = screen->view()->bounds().size.width;
    screen->setShownHelpForScreen(2);
    screen->helpItems() = {tip(0, "Tap a programme to see what is on", {w / 2, 120}, 2, 1)};
    screen->showHelpWindow(nullptr);
    driver().settle();
    keepPicture("help-" + std::string(c.name));
    auto picture = platform::render::Renderer().render(*window());
    auto overlayView = screen->helpOverlay();
    // The bubble: black inside, its text drawn.
    auto inside = picture.colorAt({w / 2, 120 + 60});
    ASSERT_TRUE(inside);
    EXPECT_LT(inside->red, 0.1);
    // The pointer opens into the bubble: no edge line across its base.
    auto notchBase = picture.colorAt({w / 2, 120 + 7});
    ASSERT_TRUE(notchBase);
    EXPECT_LT(notchBase->red, 0.1);
    auto edge = picture.colorAt({w / 2 - 60, 120 + 7});
    ASSERT_TRUE(edge);
    EXPECT_GT(edge->red, 0.3) << "the bubble's edge";
    auto cell = std::dynamic_pointer_cast<KLHelpItemCollectionViewCell>(
        overlayView->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, 0)));
    ASSERT_TRUE(cell);
    auto label = cell->helpItemView()->mainTextHelpLabel();
    auto labelRect = driver().visibleRectInWindow(*label);
    ASSERT_TRUE(labelRect);
    EXPECT_GT(picture.inkIn(*labelRect, ui::Color::blackColor()), 20) << "the tip's text";
    for (const auto& line : label->displayedLines()) EXPECT_EQ(line.find("…"), std::string::npos) << "cut: " << line;
    // The close button, on the side the direction puts it, with its title.
    auto button = overlayView->closeAllButton();
    auto buttonRect = driver().visibleRectInWindow(*button);
    ASSERT_TRUE(buttonRect);
    EXPECT_EQ(buttonRect->minX() < w / 2, c.rightToLeft);
    auto titleRect = driver().visibleRectInWindow(*button->titleLabel());
    ASSERT_TRUE(titleRect);
    EXPECT_TRUE(buttonRect->containsRect(*titleRect)) << "the title fits the button";
    EXPECT_GT(picture.inkIn(*titleRect, ui::Color::blackColor()), 20);
    // Dimmed: away from the bubble and the button the screen is darkened.
    auto corner = picture.colorAt({5, screen->view()->bounds().size.height - 5});
    ASSERT_TRUE(corner);
    EXPECT_LT(corner->red + corner->green + corner->blue, 1.5);
  }
}

TEST_F(HelpOverlay, AnUpsideDownBubbleHangsAboveItsSpotWithUprightText) {
  useTablet();
  auto screen = show<KLBaseViewController>();
  screen->setShownHelpForScreen(6);
  screen->helpItems() = {tip(0, "Swipe up or down to change the channel", {300, 600}, 1, 5, true)};
  screen->showHelpWindow(nullptr);
  driver().settle();
  keepPicture("help-upside-down");
  auto picture = platform::render::Renderer().render(*window());
  // The bubble lies above the spot, to its left: from x 50 to 300, y 500 to 600.
  auto bubble = driver().findFirst<KLHelpItemView>();
  ASSERT_TRUE(bubble);
  EXPECT_EQ(driver().visibleRectInWindow(*bubble), ui::Rect(50, 500, 250, 100));
  auto inside = picture.colorAt({100, 585});
  ASSERT_TRUE(inside);
  EXPECT_LT(inside->red, 0.1);
  auto below = picture.colorAt({175, 650});
  ASSERT_TRUE(below);
  EXPECT_GT(below->red + below->green + below->blue, inside->red + inside->green + inside->blue);
  // Its text is drawn, upright, inside it.
  auto label = bubble->mainTextHelpLabel();
  auto labelRect = driver().visibleRectInWindow(*label);
  ASSERT_TRUE(labelRect);
  EXPECT_TRUE(ui::Rect(50, 500, 250, 100).containsRect(*labelRect));
  EXPECT_GT(picture.inkIn(*labelRect, ui::Color::blackColor()), 20);
}
#endif

}  // namespace
}  // namespace lumidor
