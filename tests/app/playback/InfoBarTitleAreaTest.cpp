// The live bar's programme title area: a change slides the old pair out on
// the chosen side while the new one arrives; a change while the strip still
// moves only replaces the texts; a long press is reported.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "playback/KLInfoBarStrips.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

// Checks a title view that keeps its texts in a scroll strip of three by three cells, each the
// size of the view, and rests on the middle one. A directed change copies the old pair into a side
// cell, jumps the strip there and slides it back to the centre, which already holds the new pair.
// The fixture builds the view at rest on a simulated clock, so each test reads the offset right
// after a change and again once half a second has passed.
class TitleAreaDelegate : public KLPlayerInfoBarBottomTitleContainerViewDelegate {
 public:
  void didLongPressProgramTitle() override { ++presses; }
  int presses = 0;
};

class InfoBarTitleArea : public platform::testing::ScreenTest {
 protected:
  std::shared_ptr<KLPlayerInfoBarBottomTitleContainerView> make() {
    auto root = std::make_shared<ui::ViewController>();
    show(root);
    auto area = std::make_shared<KLPlayerInfoBarBottomTitleContainerView>(ui::Rect(100, 100, 300, 60));
    root->view()->addSubview(area);
    area->setDelegate(delegate_);
    area->setTitle("Dnevnik", "Novice");
    // Lets any move begun by setTitle finish, so that tests start with the strip at rest on (300,
    // 60).
    advance(0.5);
    return area;
  }
  // Looks at the title labels alone; a side's subtitle could differ without showing here.
  static std::vector<std::uint64_t> visibleSides(const KLPlayerInfoBarBottomTitleContainerView& area) {
    std::vector<std::uint64_t> sides;
    for (std::uint64_t d = 1; d <= 4; ++d) {
      if (!area.programTitleForDirection(d)->isHidden()) sides.push_back(d);
    }
    return sides;
  }
  std::shared_ptr<TitleAreaDelegate> delegate_ = std::make_shared<TitleAreaDelegate>();
};

TEST_F(InfoBarTitleArea, TheCentrePairSitsInTheMiddleCellWithTheSidePairsHidden) {
  auto area = make();
  // The middle cell starts at (300, 60): a 20 inset on both sides gives x 320 and width 260, and
  // the subtitle follows 20 below the title.
  EXPECT_EQ(area->programTitleCenter()->frame(), ui::Rect(320, 60, 260, 20));
  EXPECT_EQ(area->programSubtitleCenter()->frame(), ui::Rect(320, 80, 260, 20));
  EXPECT_EQ(area->titleScrollView()->contentSize(), ui::Size(900, 180));
  EXPECT_EQ(area->titleScrollView()->contentOffset(), ui::Point(300, 60));
  EXPECT_FALSE(area->titleScrollView()->isScrollEnabled());
  EXPECT_TRUE(visibleSides(*area).empty());
  EXPECT_EQ(area->programTitleForDirection(2)->frame(), ui::Rect(20, 60, 260, 20));
  EXPECT_EQ(area->programTitleForDirection(4)->frame(), ui::Rect(320, 120, 260, 20));
}

TEST_F(InfoBarTitleArea, EachDirectionSlidesTheOldPairOutOnItsSide) {
  auto area = make();
  struct Case {
    std::uint64_t direction;
    ui::Point jump;  // where the strip stands right after the change
  };
  // Offsets are one cell away from (300, 60): direction 1 is the right cell, 2 the left, 3 the top
  // and 4 the bottom.
  const Case cases[] = {{1, {600, 60}}, {2, {0, 60}}, {3, {300, 0}}, {4, {300, 120}}};
  std::string old = "Dnevnik";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    const std::string next = "Oddaja " + std::to_string(c.direction);
    area->scrollInDirection(c.direction, next, "sub");
    EXPECT_EQ(area->titleScrollView()->contentOffset(), c.jump);
    EXPECT_EQ(area->programTitleForDirection(c.direction)->text().value_or(""), old);
    EXPECT_EQ(visibleSides(*area), std::vector<std::uint64_t>{c.direction}) << "only that side and the centre show";
    EXPECT_EQ(area->programTitleCenter()->text().value_or(""), next);
    advance(0.5);
    EXPECT_EQ(area->titleScrollView()->contentOffset(), ui::Point(300, 60)) << "back in the middle";
    // The same view serves all four cases, so this centre text is what the next change must slide
    // out.
    old = next;
  }
}

TEST_F(InfoBarTitleArea, NoDirectionOnlyReplacesTheTextsAndReturnsToTheMiddle) {
  auto area = make();
  // The values just outside the valid range of 1 to 4.
  for (std::uint64_t direction : {0u, 5u}) {
    // Moved off the middle first; otherwise the final offset check would hold without any return.
    area->titleScrollView()->setContentOffset(ui::Point(0, 0), false);
    area->scrollInDirection(direction, "Vreme", "");
    EXPECT_TRUE(visibleSides(*area).empty());
    EXPECT_EQ(area->programTitleCenter()->text().value_or(""), "Vreme");
    advance(0.5);
    EXPECT_EQ(area->titleScrollView()->contentOffset(), ui::Point(300, 60));
  }
}

TEST_F(InfoBarTitleArea, AChangeWhileTheStripDeceleratesStartsNoNewSlide) {
  auto area = make();
  auto strip = area->titleScrollView();
  strip->setScrollEnabled(true);  // only so that a finger can fling it here
  driver().dragScrollView(strip, ui::Point(200, 60), ui::Point(-2, 0));
  ASSERT_TRUE(strip->isDecelerating());
  const ui::Point moving = strip->contentOffset();
  area->setTitle("Šport", "");
  EXPECT_EQ(area->programTitleCenter()->text().value_or(""), "Šport");
  EXPECT_EQ(strip->contentOffset(), moving) << "no animation back to the middle";
  EXPECT_TRUE(strip->isDecelerating());
}

TEST_F(InfoBarTitleArea, ALongPressIsReportedAndGoesWithTheView) {
  auto area = make();
  driver().longPress(area);
  EXPECT_EQ(delegate_->presses, 1);
  // Held separately so that its recognizers can still be read once the area is gone.
  auto strip = area->titleScrollView();
  ASSERT_FALSE(strip->gestureRecognizers().empty());
  area->removeFromSuperview();
  area.reset();
  EXPECT_TRUE(strip->gestureRecognizers().empty());
}

}  // namespace
}  // namespace lumidor
