#include <gtest/gtest.h>

#include <cmath>

#include <functional>

#include "ListTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"

namespace {

using namespace listtest;
using Calls = std::vector<std::string>;

// A scroll view of 320 × 400 at the top of the window, content 2000 high.
class ScrollViewTest : public ClockFixture {
 protected:
  void SetUp() override {
    ClockFixture::SetUp();
    window->addSubview(scroll);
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
  driver.dragScrollView(scroll, {0, 200}, {0, 500});
  EXPECT_NEAR(scroll->contentOffset().y, 200, 1e-9);
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_FALSE(scroll->isDragging());
  settle();
  EXPECT_EQ(journal->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging(decelerate)",
                                   "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
  // The platform reports points per millisecond; the projection is
  // velocity × rate / (1 − rate) / 1000 at the normal rate.
  EXPECT_NEAR(journal->velocities.at(0).y, 0.5, 1e-9);
  EXPECT_NEAR(scroll->contentOffset().y, 200 + 500 * 0.499, 1e-6);
  EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, DragWithoutVelocityEndsWithoutDecelerating) {
  // The finger moves up and rests: the content scrolls down, following the
  // finger from where the drag began (10 points on).
  double t = clock_->now().timeIntervalSince1970();
  auto touch = driver.touchDown({160, 300}, t);
  for (int i = 1; i <= 13; ++i) driver.touchMove(touch, {160, 300 - 10.0 * i}, t + i / 60.0);
  driver.touchMove(touch, {160, 170}, t + 1);  // a second at rest
  driver.touchUp(touch, t + 1);
  settle(1);
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 120}));
  EXPECT_EQ(journal->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging"}));
}

TEST_F(ScrollViewTest, TheDelegateMayMoveTheTarget) {
  journal->retarget = ui::Point{0, 640};
  driver.dragScrollView(scroll, {0, 100}, {0, 300});
  settle();
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 640}));
  EXPECT_EQ(journal->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, DecelerationStopsAtTheEndOfTheContent) {
  driver.dragScrollView(scroll, {0, 1500}, {0, 8000});
  settle();
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 1600}));  // 2000 − 400
}

TEST_F(ScrollViewTest, OverscrollBouncesBackAndWithoutBouncesIsClamped) {
  driver.dragScrollView(scroll, {0, -80});
  EXPECT_NEAR(scroll->contentOffset().y, -80, 1e-9);  // rubber band while the finger holds
  EXPECT_EQ(journal->calls.back(), "willBeginDecelerating");
  settle();
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
  EXPECT_EQ(journal->calls.back(), "didEndDecelerating");

  scroll->setBounces(false);
  driver.dragScrollView(scroll, {0, -80});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
}

TEST_F(ScrollViewTest, DisabledScrollingIgnoresDrags) {
  scroll->setScrollEnabled(false);
  driver.dragScrollView(scroll, {0, 300}, {0, 100});
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
  EXPECT_TRUE(journal->calls.empty());
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScrollSideways) {
  driver.dragScrollView(scroll, {50, 100});
  EXPECT_EQ(scroll->contentOffset().x, 0);
  EXPECT_NEAR(scroll->contentOffset().y, 100, 1e-9);
  // A sideways finger does not drag it at all.
  driver.pan(scroll, {100, 200}, {250, 202});
  EXPECT_NEAR(scroll->contentOffset().y, 100, 1e-9);
  EXPECT_FALSE(scroll->isDragging());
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
    driver.dragScrollView(scroll, {c.dragTo, 0}, {c.velocity, 0});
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

// The scroll view and its content's touches, through the window.
struct TouchRecorder : ui::View {
  using ui::View::View;
  std::vector<std::string> phases;
  void touchesBegan(const ui::Touches& t, const ui::Event* e) override {
    phases.push_back("began");
    ui::View::touchesBegan(t, e);
  }
  void touchesMoved(const ui::Touches& t, const ui::Event* e) override {
    if (phases.empty() || phases.back() != "moved") phases.push_back("moved");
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

// A button in the content that writes down its control events.
std::shared_ptr<ui::Button> recordingButton(ui::Rect frame, std::vector<std::string>& events) {
  auto button = std::make_shared<ui::Button>(ui::ButtonType::system, frame);
  const std::pair<std::uint64_t, const char*> names[] = {
      {ui::ControlEventTouchDown, "down"},       {ui::ControlEventTouchUpInside, "up inside"},
      {ui::ControlEventTouchUpOutside, "up outside"}, {ui::ControlEventTouchCancel, "cancel"}};
  for (auto [bit, name] : names) {
    button->addTarget(nullptr, [&events, name = std::string(name)](ui::Control&, const ui::Event*) { events.push_back(name); },
                      bit);
  }
  return button;
}

TEST_F(ScrollViewTest, ADragThatStartsOnAButtonScrollsAndTheButtonHearsNothing) {
  std::vector<std::string> events;
  auto button = recordingButton({0, 100, 320, 60}, events);
  scroll->addSubview(button);
  // A tap that does not move reaches it, whole, when the finger lifts.
  ASSERT_TRUE(driver.tap(button));
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up inside"}));
  EXPECT_EQ(scroll->contentOffset().y, 0);

  events.clear();
  driver.pan(button, {160, 30}, {160, -120});  // 150 up in steps of 15
  EXPECT_NEAR(scroll->contentOffset().y, 135, 1e-9) << driver.outline();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ScrollViewTest, ContentGetsATouchAfterTheDelayAndLosesItWhenTheDragBegins) {
  struct Case {
    const char* name;
    bool delays;
    bool canCancel;
    double holdFirst;  // seconds the finger rests before it moves
    std::vector<std::string> phases;
    bool scrolls;
  };
  const Case cases[] = {
      {"a quick drag never reaches the content", true, true, 0, {}, true},
      {"held past the delay: the content has it, then loses it", true, true, 0.2, {"began", "moved", "cancelled"}, true},
      {"not delayed: the content has it at once", false, true, 0, {"began", "moved", "cancelled"}, true},
      {"content that may not be cancelled keeps it", false, false, 0, {"began", "moved", "ended"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setContentOffset({0, 0}, false);
    journal->calls.clear();
    scroll->setDelaysContentTouches(c.delays);
    scroll->setCanCancelContentTouches(c.canCancel);
    auto content = std::make_shared<TouchRecorder>(ui::Rect(0, 0, 320, 2000));
    scroll->addSubview(content);
    auto touch = driver.touchDown({100, 300});
    advance(c.holdFirst);
    EXPECT_EQ(content->phases.empty(), c.delays && c.holdFirst == 0);
    driver.touchMove(touch, {100, 295});  // within the threshold: not yet a drag
    EXPECT_FALSE(scroll->isDragging());
    driver.touchMove(touch, {100, 280});
    driver.touchMove(touch, {100, 180});
    driver.touchUp(touch);
    EXPECT_EQ(content->phases, c.phases);
    if (c.scrolls) {
      // From where the drag began (10 points on), 280 → 180.
      EXPECT_EQ(scroll->contentOffset().y, 100);
      EXPECT_EQ(journal->calls.at(0), "willBeginDragging");
    } else {
      EXPECT_EQ(scroll->contentOffset().y, 0);
    }
    settle();
    content->removeFromSuperview();
  }
}

// A button that has the touch (the finger rested on it) keeps it: as on the
// platform, a scroll view cancels no control unless its subclass says so.
TEST_F(ScrollViewTest, AButtonThatHasTheTouchKeepsItUnlessTheViewCancelsControls) {
  struct CancellingScrollView : ui::ScrollView {
    using ui::ScrollView::ScrollView;
    bool touchesShouldCancelInContentView(ui::View&) override { return true; }
  };
  struct Case {
    const char* name;
    std::shared_ptr<ui::ScrollView> view;
    std::vector<std::string> events;
    double offset;
  };
  const Case cases[] = {
      {"the platform's answer", std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, 400)),
       {"down", "up outside"}, 0},
      {"a view that cancels controls", std::make_shared<CancellingScrollView>(ui::Rect(0, 0, 320, 400)),
       {"down", "cancel"}, 140},
  };
  scroll->removeFromSuperview();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->addSubview(c.view);
    c.view->setContentSize({320, 2000});
    std::vector<std::string> events;
    auto button = recordingButton({0, 100, 320, 60}, events);
    c.view->addSubview(button);
    auto touch = driver.touchDown({160, 130});
    advance(0.2);
    EXPECT_TRUE(button->isHighlighted());
    for (double y = 120; y >= -20; y -= 10) driver.touchMove(touch, {160, y});
    EXPECT_EQ(button->isHighlighted(), false);
    driver.touchUp(touch);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(c.view->contentOffset().y, c.offset);
    c.view->removeFromSuperview();
  }
}

TEST_F(ScrollViewTest, ATouchThatDoesNotMoveIsNoDrag) {
  Finger finger{window};
  finger.tap({100, 100});
  EXPECT_TRUE(journal->calls.empty());
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
}

TEST_F(ScrollViewTest, AFingerOnAMovingViewStopsItAndReachesNoContent) {
  std::vector<std::string> events;
  auto button = recordingButton({0, 1000, 320, 2000}, events);  // under the finger wherever it stops
  scroll->addSubview(button);
  scroll->setContentOffset({0, 700}, false);
  driver.dragScrollView(scroll, {0, 800}, {0, 2000});
  advance(0.1);
  ASSERT_TRUE(scroll->isDecelerating());
  double caught = scroll->contentOffset().y;
  driver.tap(button);
  EXPECT_FALSE(scroll->isDecelerating());
  settle(1);
  EXPECT_EQ(scroll->contentOffset().y, caught);
  EXPECT_TRUE(events.empty());
  EXPECT_NE(journal->calls.back(), "didEndDecelerating");
  // Caught and then dragged on: a new drag from there.
  driver.dragScrollView(scroll, {0, 900}, {0, 3000});
  advance(0.1);
  auto touch = driver.touchDown({160, 200});
  driver.touchMove(touch, {160, 150});
  EXPECT_TRUE(scroll->isDragging());
  driver.touchUp(touch);
  EXPECT_TRUE(events.empty());
}

// A sideways row inside an up-and-down list: each drag goes to the view
// that scrolls its way, wherever it starts.
TEST_F(ScrollViewTest, EachDragGoesToTheViewThatScrollsItsWay) {
  auto row = std::make_shared<ui::ScrollView>(ui::Rect(0, 100, 320, 100));
  row->setContentSize({2000, 100});
  scroll->addSubview(row);
  driver.pan(row, {160, 50}, {160, -50});  // up, in steps of 10
  EXPECT_EQ(row->contentOffset(), (ui::Point{0, 0}));
  EXPECT_NEAR(scroll->contentOffset().y, 90, 1e-9);
  settle();
  scroll->setContentOffset({0, 0}, false);
  driver.pan(row, {260, 50}, {60, 52});  // to the left, in steps of 20
  EXPECT_NEAR(row->contentOffset().x, 180, 1e-9);
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
}

// Views that follow each other's didScroll, as a guide's grid, channel
// column and time ruler do: every assignment that follows a fling comes back
// to the flung view, and the fling must go on to its end.
class SynchronisedViews : public ClockFixture {
 protected:
  struct Follower : ui::ScrollViewDelegate {
    std::function<void(ui::ScrollView&)> follow;
    int endedDecelerating = 0;
    void scrollViewDidScroll(ui::ScrollView& v) override {
      if (follow) follow(v);
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { ++endedDecelerating; }
  };

  void SetUp() override {
    ClockFixture::SetUp();
    grid->setContentSize({2000, 2000});
    channels->setContentSize({80, 2000});
    ruler->setContentSize({2000, 40});
    for (auto& view : {grid, channels, ruler}) window->addSubview(view);
    grid->setDelegate(gridHears);
    channels->setDelegate(channelsHear);
    ruler->setDelegate(rulerHears);
    gridHears->follow = [this](ui::ScrollView& g) {
      channels->setContentOffset({0, g.contentOffset().y});
      ruler->setContentOffset({g.contentOffset().x, 0});
    };
    channelsHear->follow = [this](ui::ScrollView& c) { grid->setContentOffset({grid->contentOffset().x, c.contentOffset().y}); };
    rulerHears->follow = [this](ui::ScrollView& r) { grid->setContentOffset({r.contentOffset().x, grid->contentOffset().y}); };
  }

  // Runs frames until `flung` rests, checking after each that all three
  // agree; answers the number of frames it decelerated.
  int followFling(const std::shared_ptr<ui::ScrollView>& flung) {
    int frames = 0;
    while (flung->isDecelerating() && frames < 2000) {
      advance(1.0 / 60);
      ++frames;
      EXPECT_EQ(channels->contentOffset().y, grid->contentOffset().y) << "frame " << frames;
      EXPECT_EQ(ruler->contentOffset().x, grid->contentOffset().x) << "frame " << frames;
    }
    return frames;
  }

  std::shared_ptr<ui::ScrollView> grid = std::make_shared<ui::ScrollView>(ui::Rect(80, 40, 240, 360));
  std::shared_ptr<ui::ScrollView> channels = std::make_shared<ui::ScrollView>(ui::Rect(0, 40, 80, 360));
  std::shared_ptr<ui::ScrollView> ruler = std::make_shared<ui::ScrollView>(ui::Rect(80, 0, 240, 40));
  std::shared_ptr<Follower> gridHears = std::make_shared<Follower>();
  std::shared_ptr<Follower> channelsHear = std::make_shared<Follower>();
  std::shared_ptr<Follower> rulerHears = std::make_shared<Follower>();
};

TEST_F(SynchronisedViews, AFlingOfOneGoesOnToItsEndWithTheOthersInStep) {
  // The channel column, up and down.
  driver.dragScrollView(channels, {0, 300}, {0, 1500});
  EXPECT_GT(followFling(channels), 30);
  EXPECT_NEAR(channels->contentOffset().y, 300 + 1500 * 0.499, 1e-6);
  EXPECT_EQ(grid->contentOffset().y, channels->contentOffset().y);
  EXPECT_EQ(channelsHear->endedDecelerating, 1);
  EXPECT_FALSE(grid->isDecelerating());

  // The grid, both ways: the column and the ruler follow it.
  driver.dragScrollView(grid, {200, 400}, {1000, -500});
  EXPECT_GT(followFling(grid), 30);
  EXPECT_NEAR(grid->contentOffset().x, 200 + 1000 * 0.499, 1e-6);
  EXPECT_NEAR(grid->contentOffset().y, 400 - 500 * 0.499, 1e-6);
  EXPECT_EQ(gridHears->endedDecelerating, 1);
  EXPECT_EQ(rulerHears->endedDecelerating, 0);
}

TEST_F(SynchronisedViews, AnAssignedOffsetBendsAFlingButAnExplicitStopEndsIt) {
  driver.dragScrollView(grid, {0, 200}, {0, 1000});
  double target = 200 + 1000 * 0.499;
  advance(0.1);
  ASSERT_TRUE(grid->isDecelerating());
  // Moved by hand 50 points on: the fling goes on from there, 50 points further.
  grid->setContentOffset({0, grid->contentOffset().y + 50});
  EXPECT_TRUE(grid->isDecelerating());
  followFling(grid);
  EXPECT_NEAR(grid->contentOffset().y, target + 50, 1e-6);
  EXPECT_EQ(gridHears->endedDecelerating, 1);

  // setContentOffset(_, animated) stops it where it is told, without the end call.
  driver.dragScrollView(grid, {0, 900}, {0, 1000});
  advance(0.1);
  ASSERT_TRUE(grid->isDecelerating());
  double y = grid->contentOffset().y;
  grid->setContentOffset(grid->contentOffset(), false);
  EXPECT_FALSE(grid->isDecelerating());
  settle(2);
  EXPECT_EQ(grid->contentOffset().y, y);
  EXPECT_EQ(channels->contentOffset().y, y);
  EXPECT_EQ(gridHears->endedDecelerating, 1);
}

}  // namespace
