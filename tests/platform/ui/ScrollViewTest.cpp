#include <gtest/gtest.h>

#include <cmath>

#include "ListTestSupport.h"

namespace {

using namespace listtest;
using Calls = std::vector<std::string>;

class ScrollViewTest : public ClockFixture {
 protected:
  void SetUp() override {
    ClockFixture::SetUp();
    scroll->setContentSize({320, 2000});
    scroll->setDelegate(journal);
  }
  std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, 400));
  std::shared_ptr<ScrollJournal> journal = std::make_shared<ScrollJournal>();
};

TEST_F(ScrollViewTest, TheOffsetIsTheBoundsOriginAndSubviewsMoveWithIt) {
  auto screen = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
  screen->addSubview(scroll);
  auto content = std::make_shared<ui::View>(ui::Rect(0, 500, 320, 44));
  scroll->addSubview(content);
  scroll->setContentOffset({0, 450});
  EXPECT_EQ(scroll->bounds().origin, (ui::Point{0, 450}));
  EXPECT_EQ(content->convertPointToView({0, 0}, screen.get()), (ui::Point{0, 50}));
  EXPECT_EQ(screen->hitTest({10, 60}, nullptr), content);
}

TEST_F(ScrollViewTest, SettingTheOffsetWithoutAnimationScrollsOnceAndEndsNothing) {
  scroll->setContentOffset({0, 100}, false);
  scroll->setContentOffset({0, 100}, false);  // unchanged: no call
  settle(1);
  EXPECT_EQ(journal->calls, Calls{"didScroll"});
  EXPECT_EQ(journal->offsets.size(), 1u);
}

TEST_F(ScrollViewTest, AnimatedOffsetStepsOnTheClockThenEndsTheAnimation) {
  scroll->setContentOffset({0, 300}, true);
  EXPECT_TRUE(scroll->isScrollAnimating());
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));  // nothing before time passes
  advance(0.15);
  double midway = scroll->contentOffset().y;
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 300);
  EXPECT_EQ(journal->calls, Calls{"didScroll"});
  settle(0.5);
  EXPECT_EQ(journal->calls, (Calls{"didScroll", "didEndScrollingAnimation"}));
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 300}));
  EXPECT_FALSE(scroll->isScrollAnimating());
  EXPECT_GT(journal->offsets.size(), 5u);
  for (std::size_t i = 1; i < journal->offsets.size(); ++i) EXPECT_GE(journal->offsets[i].y, journal->offsets[i - 1].y);
}

TEST_F(ScrollViewTest, AnimatingToWhereItIsSendsNothing) {
  scroll->setContentOffset({0, 0}, true);
  settle(1);
  EXPECT_TRUE(journal->calls.empty());
}

TEST_F(ScrollViewTest, AnOffsetSetDuringAnAnimationStopsItWithoutTheEndCall) {
  scroll->setContentOffset({0, 300}, true);
  advance(0.1);
  scroll->setContentOffset({0, 20});
  settle(1);
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 20}));
  EXPECT_EQ(journal->calls, Calls{"didScroll"});
}

TEST_F(ScrollViewTest, DragWithVelocityDeceleratesInThePlatformsOrder) {
  scroll->simulateDragToOffset({0, 200}, {0, 500});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 200}));
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_FALSE(scroll->isDragging());
  settle();
  EXPECT_EQ(journal->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging(decelerate)",
                                   "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
  // The platform reports points per millisecond; the projection is
  // velocity × rate / (1 − rate) / 1000 at the normal rate.
  EXPECT_DOUBLE_EQ(journal->velocities.at(0).y, 0.5);
  EXPECT_NEAR(scroll->contentOffset().y, 200 + 500 * 0.499, 1e-6);
  EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, DragWithoutVelocityEndsWithoutDecelerating) {
  scroll->simulateDragByTranslation({0, -120});  // the finger moves up: the content scrolls down
  settle(1);
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 120}));
  EXPECT_EQ(journal->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging"}));
}

TEST_F(ScrollViewTest, TheDelegateMayMoveTheTarget) {
  journal->retarget = ui::Point{0, 640};
  scroll->simulateDragToOffset({0, 100}, {0, 300});
  settle();
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 640}));
  EXPECT_EQ(journal->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, DecelerationStopsAtTheEndOfTheContent) {
  scroll->simulateDragToOffset({0, 1500}, {0, 8000});
  settle();
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 1600}));  // 2000 − 400
}

TEST_F(ScrollViewTest, OverscrollBouncesBackAndWithoutBouncesIsClamped) {
  scroll->simulateDragToOffset({0, -80});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, -80}));  // rubber band while the finger holds
  EXPECT_EQ(journal->calls.back(), "willBeginDecelerating");
  settle();
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
  EXPECT_EQ(journal->calls.back(), "didEndDecelerating");

  scroll->setBounces(false);
  scroll->simulateDragToOffset({0, -80});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
}

TEST_F(ScrollViewTest, DisabledScrollingIgnoresDrags) {
  scroll->setScrollEnabled(false);
  scroll->simulateDragToOffset({0, 300}, {0, 100});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
  EXPECT_TRUE(journal->calls.empty());
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScrollSideways) {
  scroll->simulateDragToOffset({50, 100});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 100}));
}

// Paging: pages are the bounds' width; a drag moves at most one page from
// where it began, by the velocity's direction or else to the nearest page.
TEST_F(ScrollViewTest, PagingSettlesOnAPage) {
  struct Case {
    double startPage, dragTo, velocity, expectedPage;
  } cases[] = {
      {0, 100, 0, 0},    // less than half: back
      {0, 200, 0, 1},    // more than half: on
      {0, 60, 300, 1},   // a flick forward
      {2, 600, -300, 1}, // a flick back
      {1, 900, 5000, 2}, // never more than one page
      {3, 1400, 900, 3}, // the last page
  };
  scroll->setContentSize({1280, 400});
  scroll->setPagingEnabled(true);
  for (const auto& c : cases) {
    scroll->setContentOffset({c.startPage * 320, 0});
    journal->calls.clear();
    scroll->simulateDragToOffset({c.dragTo, 0}, {c.velocity, 0});
    settle();
    EXPECT_EQ(scroll->contentOffset(), (ui::Point{c.expectedPage * 320, 0})) << "from page " << c.startPage << " to " << c.dragTo;
    EXPECT_EQ(journal->calls.back(), "didEndDecelerating");
  }
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeast) {
  struct Case {
    ui::Rect rect;
    double expectedY;
  } cases[] = {
      {{0, 100, 320, 50}, 0},        // already visible
      {{0, 500, 320, 50}, 150},      // below: its bottom comes to the bottom
      {{0, 1950, 320, 200}, 1600},   // past the end: clamped
      {{0, 0, 320, 1000}, 0},        // taller than the view: its top shows
  };
  for (const auto& c : cases) {
    scroll->setContentOffset({0, 0});
    scroll->scrollRectToVisible(c.rect, false);
    EXPECT_EQ(scroll->contentOffset().y, c.expectedY);
  }
  scroll->setContentOffset({0, 800});
  scroll->scrollRectToVisible({0, 700, 320, 20}, false);  // above: its top comes to the top
  EXPECT_EQ(scroll->contentOffset().y, 700);
}

TEST_F(ScrollViewTest, AdjustedInsetFollowsTheBehaviour) {
  using B = ui::ScrollViewContentInsetAdjustmentBehavior;
  scroll->setContentInset({10, 0, 5, 0});
  scroll->setSafeAreaInsets({44, 20, 34, 20});
  struct Case {
    B behaviour;
    ui::EdgeInsets expected;
  } cases[] = {
      {B::never, {10, 0, 5, 0}},
      {B::always, {54, 20, 39, 20}},
      {B::scrollableAxes, {54, 0, 39, 0}},  // scrolls vertically only
      {B::automatic, {54, 0, 39, 0}},
  };
  for (const auto& c : cases) {
    scroll->setContentInsetAdjustmentBehavior(c.behaviour);
    EXPECT_EQ(scroll->adjustedContentInset(), c.expected) << long(c.behaviour);
  }
  scroll->setContentSize({320, 100});  // no longer scrollable
  scroll->setContentInsetAdjustmentBehavior(B::scrollableAxes);
  EXPECT_EQ(scroll->adjustedContentInset(), (ui::EdgeInsets{10, 0, 5, 0}));
  scroll->setContentInsetAdjustmentBehavior(B::automatic);
  EXPECT_EQ(scroll->minimumContentOffset(), (ui::Point{0, -54}));
}

// The scroll view as a touch target, through the window.
struct TouchRecorder : ui::View {
  using ui::View::View;
  std::vector<std::string> phases;
  void touchesBegan(const ui::Touches& t, const ui::Event* e) override {
    phases.push_back("began");
    ui::View::touchesBegan(t, e);
  }
  void touchesMoved(const ui::Touches& t, const ui::Event* e) override {
    phases.push_back("moved");
    ui::View::touchesMoved(t, e);
  }
  void touchesEnded(const ui::Touches& t, const ui::Event* e) override {
    phases.push_back("ended");
    ui::View::touchesEnded(t, e);
  }
  void touchesCancelled(const ui::Touches& t, const ui::Event* e) override {
    phases.push_back("cancelled");
    ui::View::touchesCancelled(t, e);
  }
};

TEST_F(ScrollViewTest, APanOfTouchesDragsAndCancelsTheContentsTouch) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  window->addSubview(scroll);
  auto content = std::make_shared<TouchRecorder>(ui::Rect(0, 0, 320, 2000));
  scroll->addSubview(content);
  Finger finger{window};
  finger.down({100, 300});
  finger.move({100, 295});  // within the threshold: not yet a drag
  EXPECT_FALSE(scroll->isDragging());
  finger.move({100, 280});
  EXPECT_TRUE(scroll->isDragging());
  finger.move({100, 180});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 100}));
  finger.up();
  EXPECT_FALSE(scroll->isDragging());
  // The content saw the touch until it turned into a drag, then lost it.
  EXPECT_EQ(content->phases, (std::vector<std::string>{"began", "moved", "moved", "cancelled"}));
  EXPECT_EQ(journal->calls.at(0), "willBeginDragging");
  EXPECT_EQ(journal->calls.at(3), "didEndDragging(decelerate)");  // the finger was still moving
  settle();
  EXPECT_GT(scroll->contentOffset().y, 100);
}

TEST_F(ScrollViewTest, ATouchThatDoesNotMoveIsNoDrag) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  window->addSubview(scroll);
  Finger finger{window};
  finger.tap({100, 100});
  EXPECT_TRUE(journal->calls.empty());
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
}

}  // namespace
