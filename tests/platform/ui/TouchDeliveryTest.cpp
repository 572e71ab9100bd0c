// Touch delivery through Window::sendEvent: hit testing (transforms,
// clipping, hidden, alpha, interaction), the responder chain, and what the
// touched view sees while gesture recognisers decide (cancelsTouchesInView,
// delaysTouchesBegan, delaysTouchesEnded).
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::base::Clock;
using platform::base::ManualClock;
using ui::Point;
using ui::Rect;
using ui::TouchPhase;

using Log = std::vector<std::string>;

// A view that logs the touches it gets as "<name>.<phase>".
class TouchLogView : public ui::View {
 public:
  TouchLogView(std::string name, Rect frame, Log* log) : View(frame), name_(std::move(name)), log_(log) {}
  void touchesBegan(const ui::Touches&, const ui::Event*) override { log_->push_back(name_ + ".began"); }
  void touchesMoved(const ui::Touches&, const ui::Event*) override { log_->push_back(name_ + ".moved"); }
  void touchesEnded(const ui::Touches&, const ui::Event*) override { log_->push_back(name_ + ".ended"); }
  void touchesCancelled(const ui::Touches&, const ui::Event*) override { log_->push_back(name_ + ".cancelled"); }

 private:
  std::string name_;
  Log* log_;
};

class TouchDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::setCurrent(clock_);
    window_ = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
  }
  void TearDown() override {
    window_.reset();
    Clock::setCurrent(nullptr);
    platform::dispatch::drainMain();
  }

  double now() const { return clock_->now().timeIntervalSince1970(); }
  ui::TouchPtr down(Point p) {
    auto touch = std::make_shared<ui::Touch>(window_, p, now());
    send(touch);
    return touch;
  }
  void move(const ui::TouchPtr& touch, Point p) {
    touch->update(TouchPhase::moved, p, now());
    send(touch);
  }
  void up(const ui::TouchPtr& touch) {
    touch->update(TouchPhase::ended, touch->locationInView(nullptr), now());
    send(touch);
  }
  void send(const ui::TouchPtr& touch) {
    window_->sendEvent(ui::Event(ui::Event::Type::touches, touch->timestamp(), {touch}));
  }
  void advance(double seconds) {
    clock_->advance(seconds);
    platform::dispatch::drainMain();
  }
  std::shared_ptr<TouchLogView> add(std::shared_ptr<ui::View> parent, const std::string& name, Rect frame) {
    auto view = std::make_shared<TouchLogView>(name, frame, &log_);
    parent->addSubview(view);
    return view;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<ui::Window> window_;
  Log log_;
};

// ---- hit testing

TEST_F(TouchDelivery, TheTouchGoesToTheFrontmostViewUnderItThroughTransforms) {
  // A mirrored parent: its child at the left of its bounds shows on the right.
  auto mirrored = add(window_, "mirrored", Rect(0, 0, 200, 100));
  mirrored->setTransform(ui::AffineTransform::makeScale(-1, 1));
  auto left = add(mirrored, "left", Rect(0, 0, 50, 100));
  // A parent turned a quarter about its centre (100, 250): its top strip is on the right.
  auto turned = add(window_, "turned", Rect(50, 200, 100, 100));
  turned->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi / 2));
  auto top = add(turned, "top", Rect(0, 0, 100, 20));
  // Two overlapping siblings: the later is in front.
  auto back = add(window_, "back", Rect(0, 400, 100, 50));
  auto front = add(window_, "front", Rect(50, 400, 100, 50));

  struct Case {
    Point point;
    ui::View* expected;
  } cases[] = {
      {{180, 50}, left.get()},      // mirrored: the left child is at the right
      {{20, 50}, mirrored.get()},   // and its left is the parent itself
      {{140, 250}, top.get()},      // turned: the top strip is on the right
      {{100, 210}, turned.get()},   // and the top is now the parent
      {{75, 425}, front.get()},     // overlap: the front sibling
      {{25, 425}, back.get()},      // beside the overlap: the back one
  };
  for (auto& c : cases) {
    auto touch = down(c.point);
    up(touch);
    EXPECT_EQ(touch->view().get(), c.expected) << c.point.x << "," << c.point.y << "\n" << window_->outline();
  }
}

TEST_F(TouchDelivery, HiddenFadedAndNonInteractiveViewsAndPointsOutsideTheParentAreSkipped) {
  auto parent = add(window_, "parent", Rect(0, 0, 100, 100));
  auto child = add(parent, "child", Rect(10, 10, 50, 50));
  auto outside = add(parent, "outside", Rect(150, 0, 50, 50));  // sticks out of the parent

  struct Case {
    const char* name;
    std::function<void()> setUp;
    Point point;
    ui::View* expected;
  } cases[] = {
      {"visible child", [] {}, {20, 20}, child.get()},
      {"hidden child", [&] { child->setHidden(true); }, {20, 20}, parent.get()},
      {"child at alpha 0.01", [&] { child->setAlpha(0.01); }, {20, 20}, parent.get()},
      {"child at alpha 0.02", [&] { child->setAlpha(0.02); }, {20, 20}, child.get()},
      {"child takes no touches", [&] { child->setUserInteractionEnabled(false); }, {20, 20}, parent.get()},
      {"parent takes no touches", [&] { parent->setUserInteractionEnabled(false); }, {20, 20}, window_.get()},
      {"outside its parent's bounds", [] {}, {160, 10}, window_.get()},
      {"outside even with clipping off", [&] { parent->setClipsToBounds(false); }, {160, 10}, window_.get()},
  };
  for (auto& c : cases) {
    child->setHidden(false);
    child->setAlpha(1);
    child->setUserInteractionEnabled(true);
    parent->setUserInteractionEnabled(true);
    c.setUp();
    auto touch = down(c.point);
    up(touch);
    EXPECT_EQ(touch->view().get(), c.expected) << c.name << "\n" << window_->outline();
  }
  (void)outside;
}

TEST_F(TouchDelivery, EachPhaseReachesTheViewTheTouchBeganOnEvenWhenItMovesAway) {
  auto a = add(window_, "a", Rect(0, 0, 100, 100));
  add(window_, "b", Rect(100, 0, 100, 100));
  auto touch = down({50, 50});
  move(touch, {150, 50});
  up(touch);
  EXPECT_EQ(log_, (Log{"a.began", "a.moved", "a.ended"}));
  EXPECT_EQ(touch->view(), a);
  EXPECT_EQ(touch->locationInView(a), (Point{150, 50}));
}

TEST_F(TouchDelivery, APlainViewPassesTouchesUpTheResponderChain) {
  auto parent = add(window_, "parent", Rect(0, 0, 100, 100));
  auto plain = std::make_shared<ui::View>(Rect(0, 0, 50, 50));
  parent->addSubview(plain);
  auto touch = down({10, 10});
  up(touch);
  EXPECT_EQ(touch->view(), plain);
  EXPECT_EQ(log_, (Log{"parent.began", "parent.ended"}));
}

// ---- recognisers and the view

TEST_F(TouchDelivery, ARecognisedTapCancelsTheViewsTouchUnlessToldNotTo) {
  for (bool cancels : {true, false}) {
    log_.clear();
    auto parent = add(window_, "parent", Rect(0, 0, 100, 100));
    auto child = add(parent, "child", Rect(0, 0, 50, 50));
    int taps = 0;
    auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { ++taps; });
    tap->setCancelsTouchesInView(cancels);
    parent->addGestureRecognizer(tap);
    up(down({10, 10}));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log_, cancels ? (Log{"child.began", "child.cancelled"}) : (Log{"child.began", "child.ended"}));
    parent->removeFromSuperview();
  }
}

TEST_F(TouchDelivery, TheViewsTouchEndWaitsUntilADoubleTapHasFailed) {
  auto view = add(window_, "view", Rect(0, 0, 100, 100));
  int doubles = 0;
  auto doubleTap = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { ++doubles; });
  doubleTap->setNumberOfTapsRequired(2);
  view->addGestureRecognizer(doubleTap);

  up(down({10, 10}));
  EXPECT_EQ(log_, (Log{"view.began"}));  // the end is held while the double tap may still come
  advance(0.4);
  EXPECT_EQ(log_, (Log{"view.began", "view.ended"}));
  EXPECT_EQ(doubles, 0);

  // Lifting early with delaysTouchesEnded off goes through at once.
  log_.clear();
  doubleTap->setDelaysTouchesEnded(false);
  up(down({10, 10}));
  EXPECT_EQ(log_, (Log{"view.began", "view.ended"}));
}

// A picture with a single tap that waits for its double tap, a button beside
// it: the button pressed before the double tap's time is up is the person's
// next step, and the picture's tap no longer acts, late, after it.
TEST_F(TouchDelivery, AFingerElsewhereEndsTheWaitForASecondTap) {
  auto picture = add(window_, "picture", Rect(0, 0, 320, 300));
  auto button = std::make_shared<ui::Button>(Rect(10, 400, 80, 40));
  window_->addSubview(button);
  Log acts;
  auto doubleTap = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { acts.push_back("double"); });
  doubleTap->setNumberOfTapsRequired(2);
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { acts.push_back("tap"); });
  tap->requireGestureRecognizerToFail(doubleTap);
  picture->addGestureRecognizer(tap);
  picture->addGestureRecognizer(doubleTap);
  button->addTarget(this, [&](ui::Control&, const ui::Event*) { acts.push_back("button"); }, ui::ControlEventTouchUpInside);

  up(down({100, 100}));
  advance(0.1);
  EXPECT_TRUE(acts.empty()) << "the single tap waits for a second";
  auto press = down({50, 420});
  up(press);
  advance(0.4);
  EXPECT_EQ(acts, (Log{"button"})) << "the picture's tap, superseded, acts neither before nor after the button";

  // Alone, the single tap still acts once the double tap's time is up.
  acts.clear();
  up(down({100, 100}));
  advance(0.4);
  EXPECT_EQ(acts, (Log{"tap"}));

  // A second tap on the picture itself is still a double tap.
  acts.clear();
  up(down({100, 100}));
  advance(0.1);
  up(down({102, 101}));
  advance(0.4);
  EXPECT_EQ(acts, (Log{"double"}));
}

TEST_F(TouchDelivery, DelaysTouchesBeganHoldsTheBeginningUntilTheRecogniserFails) {
  auto view = add(window_, "view", Rect(0, 0, 100, 100));
  auto press = std::make_shared<ui::LongPressGestureRecognizer>();
  press->setDelaysTouchesBegan(true);
  view->addGestureRecognizer(press);

  // Lifted early: the long press fails and the view gets the whole touch.
  auto touch = down({10, 10});
  EXPECT_TRUE(log_.empty());
  up(touch);
  EXPECT_EQ(log_, (Log{"view.began", "view.ended"}));

  // Held: the long press recognises and the view never hears of the touch.
  log_.clear();
  touch = down({10, 10});
  advance(0.5);
  EXPECT_EQ(press->state(), ui::GestureRecognizerState::began);
  move(touch, {12, 12});
  up(touch);
  EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST_F(TouchDelivery, ALongPressThatBeginsCancelsTheViewsTouch) {
  auto view = add(window_, "view", Rect(0, 0, 100, 100));
  auto press = std::make_shared<ui::LongPressGestureRecognizer>();
  view->addGestureRecognizer(press);
  auto touch = down({10, 10});
  advance(0.5);
  move(touch, {11, 11});
  up(touch);
  EXPECT_EQ(log_, (Log{"view.began", "view.cancelled"}));
}

TEST_F(TouchDelivery, AButtonsTapWinsOverASingleTapOnItsAncestor) {
  auto parent = add(window_, "parent", Rect(0, 0, 200, 200));
  auto button = std::make_shared<ui::Button>(Rect(10, 10, 80, 40));
  parent->addSubview(button);
  int taps = 0, presses = 0;
  parent->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { ++taps; }));
  button->addTarget(this, [&](ui::Control&, const ui::Event*) { ++presses; }, ui::ControlEventTouchUpInside);

  up(down({20, 20}));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(taps, 0);
  up(down({150, 150}));  // beside the button the tap is the parent's
  EXPECT_EQ(taps, 1);

  // A disabled button handles nothing, so the tap recognises.
  button->setEnabled(false);
  up(down({20, 20}));
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(presses, 1);
}

TEST_F(TouchDelivery, ARecogniserOfARemovedViewNeitherActsNorBlocks) {
  auto view = add(window_, "view", Rect(0, 0, 100, 100));
  int taps = 0;
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { ++taps; });
  view->addGestureRecognizer(tap);
  auto touch = down({10, 10});
  view->removeGestureRecognizer(tap);
  view->removeFromSuperview();
  view.reset();
  up(touch);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(tap->state(), ui::GestureRecognizerState::possible);
}

}  // namespace
