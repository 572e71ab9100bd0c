// The swipeable table cell: trigger thresholds, modes and completions.
#include <gtest/gtest.h>

#include <vector>

#include "platform/components/SwipeableTableViewCell.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"

namespace platform::components {
namespace {

struct Fired {
  SwipeCellState state;
  SwipeCellMode mode;
  bool operator==(const Fired&) const = default;
};

// A row at the top of a window, swiped by a finger.
class SwipeableCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (cell_) cell_->removeFromSuperview();
    cell_ = std::make_shared<SwipeableTableViewCell>(ui::TableViewCellStyle::defaultStyle, "row");
    cell_->setFrame(ui::Rect(0, 0, 320, 44));
    window_->addSubview(cell_);
    cell_->layoutIfNeeded();
  }
  void TearDown() override { dispatch::drainMain(); }
  // The finger swipes the row by `fraction` of its width (negative to the
  // left) and lifts. Nothing more runs: the row's animation completes on a
  // later turn of the main loop.
  void swipe(double fraction) {
    ui::Point from{160, 22};
    double dx = fraction * 320;
    double t = 100;
    auto touch = driver_.touchDown(from, t);
    for (int i = 1; i <= 8; ++i) driver_.touchMove(touch, {from.x + dx * i / 8, from.y}, t + i / 60.0);
    driver_.touchUp(touch, t + 8 / 60.0);
  }
  void set(SwipeCellState state, SwipeCellMode mode, ui::Color color = ui::Color::colorWithRed(1, 0, 0, 1)) {
    cell_->setSwipeGestureWithView(std::make_shared<ui::View>(ui::Rect(0, 0, 20, 20)), color, mode, state,
                                   [this](SwipeableTableViewCell& cell, SwipeCellState s, SwipeCellMode m) {
                                     EXPECT_EQ(&cell, cell_.get());
                                     fired_.push_back({s, m});
                                   });
  }
  std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  ui::UIDriver driver_{window_};
  std::shared_ptr<SwipeableTableViewCell> cell_;
  std::vector<Fired> fired_;
};

TEST_F(SwipeableCellTest, TheStateReachedByTheSwipeRunsItsCompletion) {
  struct Case {
    const char* name;
    double fraction;
    std::vector<Fired> fired;
  };
  // First trigger 0.15 (as the reminder rows set it), second 0.75.
  const Case cases[] = {
      {"short of the first trigger", 0.1, {}},
      {"past the first trigger", 0.2, {{SwipeCellState1, SwipeCellMode::exit}}},
      {"past the second trigger", 0.8, {{SwipeCellState2, SwipeCellMode::switchBack}}},
      {"left, past the first trigger", -0.3, {{SwipeCellState3, SwipeCellMode::switchBack}}},
      {"left, past the second trigger: only the first is set on that side", -0.9,
       {{SwipeCellState3, SwipeCellMode::switchBack}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fired_.clear();
    cell_->setFirstTrigger(0.15);
    set(SwipeCellState1, SwipeCellMode::exit);
    set(SwipeCellState2, SwipeCellMode::switchBack);
    set(SwipeCellState3, SwipeCellMode::switchBack);
    swipe(c.fraction);
    EXPECT_TRUE(fired_.empty());  // the completion follows the row's animation
    dispatch::drainMain();
    EXPECT_EQ(fired_, c.fired);
  }
}

TEST_F(SwipeableCellTest, ExitSlidesTheRowOutAndSwitchBringsItBack) {
  set(SwipeCellState1, SwipeCellMode::exit);
  set(SwipeCellState3, SwipeCellMode::switchBack);
  swipe(0.5);
  EXPECT_DOUBLE_EQ(cell_->swipeOffset(), 320);
  EXPECT_DOUBLE_EQ(cell_->contentView()->frame().origin.x, 320);
  dispatch::drainMain();
  ASSERT_EQ(fired_.size(), 1u);

  cell_->prepareForReuse();  // a reused row starts at rest, without states
  EXPECT_DOUBLE_EQ(cell_->swipeOffset(), 0);
  swipe(0.5);
  dispatch::drainMain();
  EXPECT_EQ(fired_.size(), 1u);

  set(SwipeCellState3, SwipeCellMode::switchBack);
  swipe(-0.5);
  EXPECT_DOUBLE_EQ(cell_->swipeOffset(), 0);
  dispatch::drainMain();
  EXPECT_EQ(fired_.back(), (Fired{SwipeCellState3, SwipeCellMode::switchBack}));
}

TEST_F(SwipeableCellTest, ASideWithoutStatesDoesNotMove) {
  set(SwipeCellState1, SwipeCellMode::exit);
  cell_->setDefaultColor(ui::Color::blackColor());
  swipe(-0.9);
  EXPECT_DOUBLE_EQ(cell_->swipeOffset(), 0);
  dispatch::drainMain();
  EXPECT_TRUE(fired_.empty());
  cell_->setShouldDrag(false);
  swipe(0.9);
  dispatch::drainMain();
  EXPECT_TRUE(fired_.empty());
}

TEST_F(SwipeableCellTest, TheColourBehindShowsTheStateReached) {
  auto red = ui::Color::colorWithRed(1, 0, 0, 1);
  set(SwipeCellState1, SwipeCellMode::exit, red);
  cell_->setDefaultColor(ui::Color::blackColor());
  cell_->setFirstTrigger(0.5);
  // Short of the trigger the row slides back; while it is out, nothing is reached.
  swipe(0.3);
  EXPECT_DOUBLE_EQ(cell_->swipeOffset(), 0);
  EXPECT_TRUE(cell_->colorIndicatorView()->isHidden());
  swipe(0.6);
  EXPECT_EQ(cell_->colorIndicatorView()->backgroundColor(), red);
  ASSERT_NE(cell_->revealedView(), nullptr);
  EXPECT_EQ(cell_->revealedView()->superview(), cell_->colorIndicatorView());
}

}  // namespace
}  // namespace platform::components
