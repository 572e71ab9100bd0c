// Gesture recognisers fed real touch sequences through a window, on a
// manual clock: tap and double tap with require-to-fail, long press, swipe
// directions, pan translation and velocity, and the arbitration between the
// recognisers of one touch (delegates, simultaneous recognition).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::base::Clock;
using platform::base::ManualClock;
using ui::Point;
using ui::Rect;
using State = ui::GestureRecognizerState;

// Records the states a recogniser's action saw, with the location then.
struct Actions {
  std::vector<State> states;
  std::vector<Point> locations;
  // The returned closure keeps a pointer to this Actions, so the Actions must live as long as the
  // recogniser can still call it. A null view gives window coordinates: the two-finger tap below
  // records {65, 50} that way.
  ui::GestureRecognizer::Action action(const ui::View* in = nullptr) {
    return [this, in](ui::GestureRecognizer& r) {
      states.push_back(r.state());
      locations.push_back(r.locationInView(in));
    };
  }
};

// Touches are given in window coordinates, while the view sits at (20, 20) without a transform. A
// touch at {50, 60} is therefore {30, 40} inside the view, which is the difference to remember
// when reading the expected locations.
class Gestures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual clock goes in before any recogniser exists, so the delays they wait for pass when
    // advance() is called and not in real time.
    Clock::setCurrent(clock_);
    window_ = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
    view_ = std::make_shared<ui::View>(Rect(20, 20, 200, 200));
    window_->addSubview(view_);
  }
  void TearDown() override {
    window_.reset();
    view_.reset();
    Clock::setCurrent(nullptr);
    // Draining comes last, so main-queue work left over from this test does not run during the
    // next one.
    platform::dispatch::drainMain();
  }

  double now() const { return clock_->now().timeIntervalSince1970(); }
  // A negative time means the clock's current time. Passing a time of one's own lets a test spread
  // touches over a gesture without moving the clock, as the swipe and pan tests do.
  ui::TouchPtr down(Point p, double at = -1) {
    auto touch = std::make_shared<ui::Touch>(window_, p, at < 0 ? now() : at);
    send(touch);
    return touch;
  }
  void move(const ui::TouchPtr& t, Point p, double at = -1) {
    // The same Touch object is updated and sent again, so the recognisers see one finger moving
    // and not a second one arriving. Callers must pass back the pointer that down() returned.
    t->update(ui::TouchPhase::moved, p, at < 0 ? now() : at);
    send(t);
  }
  void up(const ui::TouchPtr& t, double at = -1) {
    // The lift reuses the touch's last window location, so lifting adds no movement of its own.
    t->update(ui::TouchPhase::ended, t->locationInView(nullptr), at < 0 ? now() : at);
    send(t);
  }
  void tapAt(Point p) { up(down(p)); }
  // The event takes its time from the touch and not from the clock, which keeps hand-set touch
  // times consistent through to the recogniser.
  void send(const ui::TouchPtr& t) { window_->sendEvent(ui::Event(ui::Event::Type::touches, t->timestamp(), {t})); }
  // Moving the clock makes delayed work due, and draining the main queue then runs it. The time
  // passes in one jump, so a test that cares about a limit calls this twice, once to stop short of
  // it and once to reach it.
  void advance(double seconds) {
    clock_->advance(seconds);
    platform::dispatch::drainMain();
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::View> view_;
};

// ---- taps

TEST_F(Gestures, ATapRecognisesOnLiftAndReportsWhereItWas) {
  Actions actions;
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, actions.action(view_.get()));
  view_->addGestureRecognizer(tap);
  tapAt({50, 60});
  EXPECT_EQ(actions.states, (std::vector<State>{State::recognized}));
  EXPECT_EQ(actions.locations, (std::vector<Point>{{30, 40}}));
  EXPECT_EQ(tap->state(), State::possible);  // reset for the next gesture
  EXPECT_EQ(tap->view(), view_);
}

TEST_F(Gestures, ATapFailsWhenTheFingerWandersOrTooManyFingersComeDown) {
  Actions actions;
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, actions.action());
  view_->addGestureRecognizer(tap);
  auto t = down({50, 50});
  // Moving 11 points down is already too far for a tap, so the lift that follows reports nothing.
  move(t, {50, 61});
  up(t);
  EXPECT_TRUE(actions.states.empty());

  // send() carries a single touch, so the event is built by hand here to bring both fingers down
  // at the same moment.
  auto a = std::make_shared<ui::Touch>(window_, Point{50, 50}, now());
  auto b = std::make_shared<ui::Touch>(window_, Point{80, 50}, now());
  window_->sendEvent(ui::Event(ui::Event::Type::touches, now(), {a, b}));
  a->update(ui::TouchPhase::ended, {50, 50}, now());
  b->update(ui::TouchPhase::ended, {80, 50}, now());
  window_->sendEvent(ui::Event(ui::Event::Type::touches, now(), {a, b}));
  EXPECT_TRUE(actions.states.empty());

  // With two fingers required, the same two-finger tap recognises.
  tap->setNumberOfTouchesRequired(2);
  a = std::make_shared<ui::Touch>(window_, Point{50, 50}, now());
  b = std::make_shared<ui::Touch>(window_, Point{80, 50}, now());
  window_->sendEvent(ui::Event(ui::Event::Type::touches, now(), {a, b}));
  a->update(ui::TouchPhase::ended, {50, 50}, now());
  b->update(ui::TouchPhase::ended, {80, 50}, now());
  window_->sendEvent(ui::Event(ui::Event::Type::touches, now(), {a, b}));
  EXPECT_EQ(actions.states, (std::vector<State>{State::recognized}));
  // The location of a two-finger gesture is the midpoint of its touches: (50 + 80) / 2 = 65
  // across, and 50 down.
  EXPECT_EQ(actions.locations.back(), (Point{65, 50}));
}

// The player's picture: a single tap that waits for the double tap to fail.
class SingleAndDoubleTap : public Gestures {
 protected:
  void SetUp() override {
    // The base set-up must run first, because it creates the view that the recognisers are added
    // to.
    Gestures::SetUp();
    single_ = std::make_shared<ui::TapGestureRecognizer>(this, [this](ui::GestureRecognizer&) { log_.push_back("single"); });
    double_ = std::make_shared<ui::TapGestureRecognizer>(this, [this](ui::GestureRecognizer&) { log_.push_back("double"); });
    double_->setNumberOfTapsRequired(2);
    // This makes single_ hold back its action until double_ has failed. If double_ recognises
    // instead, single_ stays silent for that gesture.
    single_->requireGestureRecognizerToFail(double_);
    view_->addGestureRecognizer(single_);
    view_->addGestureRecognizer(double_);
  }
  std::shared_ptr<ui::TapGestureRecognizer> single_, double_;
  std::vector<std::string> log_;
};

TEST_F(SingleAndDoubleTap, TheSingleTapWaitsForTheDoubleTapToFail) {
  tapAt({50, 50});
  EXPECT_TRUE(log_.empty());
  // The two steps bracket the wait: 0.3 seconds after the tap a second one could still come, and
  // by 0.4 seconds the double tap has given up and the held single is delivered.
  advance(0.3);
  EXPECT_TRUE(log_.empty());
  advance(0.1);
  EXPECT_EQ(log_, (std::vector<std::string>{"single"}));
}

TEST_F(SingleAndDoubleTap, TwoQuickTapsAreOneDoubleTapAndNoSingle) {
  tapAt({50, 50});
  advance(0.2);
  // The second tap lands 2 points away from the first, and still counts towards the same double
  // tap.
  tapAt({52, 50});
  advance(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"double"}));
  // And both are ready for the next gesture.
  tapAt({50, 50});
  advance(0.4);
  EXPECT_EQ(log_, (std::vector<std::string>{"double", "single"}));
}

TEST_F(SingleAndDoubleTap, TwoSlowTapsAreTwoSingles) {
  tapAt({50, 50});
  // Half a second is longer than the double tap waits, so the first single is delivered before the
  // second tap starts.
  advance(0.5);
  tapAt({50, 50});
  advance(0.5);
  EXPECT_EQ(log_, (std::vector<std::string>{"single", "single"}));
}

TEST_F(SingleAndDoubleTap, ADelegateCanAskForTheSameWait) {
  struct WaitForDouble : ui::GestureRecognizerDelegate {
    bool shouldRequireFailureOfGestureRecognizer(ui::GestureRecognizer& r, ui::GestureRecognizer& other) override {
      auto* tap = dynamic_cast<ui::TapGestureRecognizer*>(&other);
      // The cast gives null for anything that is not a tap, and the last test keeps a recogniser
      // from being told to wait for itself.
      return tap && tap->numberOfTapsRequired() == 2 && &r != &other;
    }
  };
  auto other = std::make_shared<ui::TapGestureRecognizer>(this, [this](ui::GestureRecognizer&) { log_.push_back("other"); });
  auto delegate = std::make_shared<WaitForDouble>();
  other->setDelegate(delegate);
  // With single_ gone, "other" is the one left to wait for double_, and this time the wait comes
  // from its delegate alone.
  view_->removeGestureRecognizer(single_);
  view_->addGestureRecognizer(other);
  tapAt({50, 50});
  EXPECT_TRUE(log_.empty());
  advance(0.4);
  EXPECT_EQ(log_, (std::vector<std::string>{"other"}));
}

// ---- long press

TEST_F(Gestures, ALongPressBeginsAfterTheDurationChangesOnMovesAndEndsOnLift) {
  Actions actions;
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(this, actions.action(view_.get()));
  EXPECT_EQ(press->minimumPressDuration(), 0.5);
  view_->addGestureRecognizer(press);
  auto t = down({50, 50});
  advance(0.49);
  EXPECT_TRUE(actions.states.empty());
  advance(0.01);
  ASSERT_EQ(actions.states, (std::vector<State>{State::began}));
  move(t, {90, 50});  // far moves are fine once it began
  up(t);
  EXPECT_EQ(actions.states, (std::vector<State>{State::began, State::changed, State::ended}));
  // The view's origin is taken off each point, so 90 becomes 70. The lift repeats the location of
  // the last move.
  EXPECT_EQ(actions.locations, (std::vector<Point>{{30, 30}, {70, 30}, {70, 30}}));
}

TEST_F(Gestures, ALongPressFailsWhenLiftedEarlyOrMovedAway) {
  Actions actions;
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(this, actions.action());
  view_->addGestureRecognizer(press);
  auto t = down({50, 50});
  advance(0.3);
  up(t);
  // Waiting on after the early lift shows that the press does not begin late, once its 0.5 seconds
  // would have been up.
  advance(1);
  t = down({50, 50});
  move(t, {50, 61});
  advance(1);
  up(t);
  // Small wobbles are allowed.
  t = down({50, 50});
  // This wobble is about 7 points long (5 across and 5 down), against the 11 points that made the
  // previous press fail.
  move(t, {55, 55});
  advance(0.5);
  up(t);
  // The list covers all three presses, so its two entries also prove that the first two reported
  // nothing.
  EXPECT_EQ(actions.states, (std::vector<State>{State::began, State::ended}));
}

// ---- swipe

TEST_F(Gestures, SwipeDirections) {
  using D = ui::SwipeGestureRecognizerDirection;
  // The cases lie on both sides of each limit: 60 points pass and 40 do not, 80 points pass in 0.1
  // seconds but not in 1, and a drift of 10 on 80 passes while 45 on 60 does not.
  struct Case {
    const char* name;
    std::uint32_t allowed;
    Point delta;
    double duration;
    bool recognised;
  } cases[] = {
      {"right", D::SwipeGestureRecognizerDirectionRight, {80, 0}, 0.1, true},
      {"left", D::SwipeGestureRecognizerDirectionLeft, {-80, 5}, 0.1, true},
      {"up", D::SwipeGestureRecognizerDirectionUp, {0, -80}, 0.1, true},
      {"down", D::SwipeGestureRecognizerDirectionDown, {10, 80}, 0.1, true},
      {"left or right, going left", D::SwipeGestureRecognizerDirectionLeft | D::SwipeGestureRecognizerDirectionRight,
       {-60, 0}, 0.1, true},
      {"wrong way", D::SwipeGestureRecognizerDirectionRight, {-80, 0}, 0.1, false},
      {"too short", D::SwipeGestureRecognizerDirectionRight, {40, 0}, 0.1, false},
      {"too slow", D::SwipeGestureRecognizerDirectionRight, {80, 0}, 1.0, false},
      {"too slanted", D::SwipeGestureRecognizerDirectionRight, {60, 45}, 0.1, false},
  };
  for (auto& c : cases) {
    Actions actions;
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(this, actions.action());
    swipe->setDirection(c.allowed);
    view_->addGestureRecognizer(swipe);
    double t0 = now();
    auto t = down({110, 110}, t0);
    // The path is cut into four equal moves in both distance and time. For {80, 0} in 0.1 seconds
    // that is 20 points every 0.025 seconds. Starting at 110, every case stays inside the view.
    for (int i = 1; i <= 4; ++i) move(t, {110 + c.delta.x * i / 4, 110 + c.delta.y * i / 4}, t0 + c.duration * i / 4);
    up(t, t0 + c.duration);
    EXPECT_EQ(actions.states.size(), c.recognised ? 1u : 0u) << c.name;
    // The swipe's action points at this round's Actions, which dies with the round, so the swipe
    // must leave the view before the next case sends touches.
    view_->removeGestureRecognizer(swipe);
  }
}

// ---- pan

TEST_F(Gestures, APanBeginsAfterTenPointsAndTracksTranslationAndVelocity) {
  Actions actions;
  auto pan = std::make_shared<ui::PanGestureRecognizer>(this, actions.action());
  view_->addGestureRecognizer(pan);
  std::vector<Point> translations;
  // A second target runs beside the first, so a translation is noted for every state the pan
  // reports.
  pan->addTarget(&translations, [&](ui::GestureRecognizer&) { translations.push_back(pan->translationInView(view_)); });

  double t0 = now();
  auto t = down({50, 50}, t0);
  move(t, {55, 50}, t0 + 0.01);
  EXPECT_TRUE(actions.states.empty());
  // The finger is now 10 points from where it came down. The first translation is {10, 0}, so it
  // counts from the touch down and not from the point where the pan began.
  move(t, {60, 50}, t0 + 0.02);
  EXPECT_EQ(actions.states, (std::vector<State>{State::began}));
  move(t, {80, 60}, t0 + 0.04);
  // The last move went 20 across and 10 down in 0.02 seconds, which makes 1000 and 500 points a
  // second.
  Point velocity = pan->velocityInView(view_);
  // Touch times are seconds since 1970: about a microsecond of rounding.
  EXPECT_NEAR(velocity.x, 1000, 0.01);
  EXPECT_NEAR(velocity.y, 500, 0.01);
  // Setting the translation moves its starting point to the current location, so the next move
  // from 80 to 85 reads as {5, 0} and not {35, 10}.
  pan->setTranslation({0, 0}, view_);
  move(t, {85, 60}, t0 + 0.05);
  up(t, t0 + 0.05);
  EXPECT_EQ(actions.states, (std::vector<State>{State::began, State::changed, State::changed, State::ended}));
  EXPECT_EQ(translations, (std::vector<Point>{{10, 0}, {30, 10}, {5, 0}, {5, 0}}));
}

// The speed a pan ends with: a finger that stopped, or stood still without a
// move before it lifted, throws nothing.
TEST_F(Gestures, APanEndsWithTheSpeedOfItsLastMoveUnlessTheFingerRestedFirst) {
  struct Case {
    const char* name;
    double sameAfter;  // a move to the last point this long after it (none if < 0)
    double liftAfter;  // the lift, this long after the last move
    double speed;      // points a second along x at the end
  };
  const Case cases[] = {
      {"lifted at once", -1, 0, 1000},
      {"stopped on the last point, then lifted", 0.002, 0.002, 0},
      {"rested, then lifted", -1, 0.3, 0},
      {"rested on the last point, then lifted", 0.3, 0.3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    view_->addGestureRecognizer(pan);
    // No case expects -1, so a pan that ends without reporting fails the check.
    double thrown = -1;
    pan->addTarget(&thrown, [&](ui::GestureRecognizer& r) {
      if (r.state() == State::ended) thrown = pan->velocityInView(view_.get()).x;
    });
    double t0 = now();
    auto t = down({20, 50}, t0);
    // Four moves of 10 points, 0.01 seconds apart, give a steady 1000 points a second and finish
    // on {60, 50} at t0 + 0.04.
    for (int i = 1; i <= 4; ++i) move(t, {20.0 + 10 * i, 50}, t0 + 0.01 * i);
    if (c.sameAfter >= 0) move(t, {60, 50}, t0 + 0.04 + c.sameAfter);
    // Both delays count from that fourth move. With 0.002 for each, the lift has the same time as
    // the repeated move, and it is the repeated move that brings the speed to zero.
    up(t, t0 + 0.04 + c.liftAfter);
    EXPECT_NEAR(thrown, c.speed, 0.01);
    view_->removeGestureRecognizer(pan);
  }
}

TEST_F(Gestures, APansTranslationFollowsTheViewsTransform) {
  auto pan = std::make_shared<ui::PanGestureRecognizer>();
  view_->setTransform(ui::AffineTransform::makeScale(-1, 1));
  view_->addGestureRecognizer(pan);
  auto t = down({50, 50});
  move(t, {70, 50});
  // The view is mirrored across, so 20 points to the right on the window are -20 in the view's own
  // coordinates. Without a view the translation stays in window coordinates.
  EXPECT_EQ(pan->translationInView(view_.get()), (Point{-20, 0}));
  EXPECT_EQ(pan->translationInView(nullptr), (Point{20, 0}));
  up(t);
}

// ---- arbitration

TEST_F(Gestures, OnlyOneRecogniserOfATouchWinsUnlessADelegateAllowsBoth) {
  struct Together : ui::GestureRecognizerDelegate {
    bool shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
      return true;
    }
  };
  // The child covers window points 20 to 120 both ways, so a touch at {50, 50} lands on it and is
  // also offered to the recogniser of the view around it.
  auto child = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  view_->addSubview(child);
  Actions inner, outer;
  auto innerPress = std::make_shared<ui::LongPressGestureRecognizer>(this, inner.action());
  auto outerPress = std::make_shared<ui::LongPressGestureRecognizer>(this, outer.action());
  child->addGestureRecognizer(innerPress);
  view_->addGestureRecognizer(outerPress);

  auto t = down({50, 50});
  advance(0.5);
  up(t);
  EXPECT_EQ(inner.states, (std::vector<State>{State::began, State::ended}));
  EXPECT_TRUE(outer.states.empty());

  auto together = std::make_shared<Together>();
  // One willing delegate is enough: the inner press has none, yet both now run.
  outerPress->setDelegate(together);
  t = down({50, 50});
  advance(0.5);
  up(t);
  // The count includes the first press: two states from each of the two.
  EXPECT_EQ(inner.states.size(), 4u);
  EXPECT_EQ(outer.states, (std::vector<State>{State::began, State::ended}));
}

TEST_F(Gestures, DelegateAndEnabledFlagKeepRecognisersOut) {
  struct Refuse : ui::GestureRecognizerDelegate {
    bool begin = true, receive = true;
    int asked = 0;
    // The comma expression counts the question first and then returns the answer, so asked shows
    // how often the recogniser got as far as wanting to begin.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return ++asked, begin; }
    bool shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch&) override { return receive; }
  };
  Actions actions;
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, actions.action());
  auto delegate = std::make_shared<Refuse>();
  tap->setDelegate(delegate);
  view_->addGestureRecognizer(tap);

  delegate->begin = false;
  tapAt({50, 50});
  EXPECT_EQ(delegate->asked, 1);
  delegate->begin = true;
  delegate->receive = false;
  tapAt({50, 50});
  EXPECT_EQ(delegate->asked, 1);  // never got the touch
  delegate->receive = true;
  tap->setEnabled(false);
  tapAt({50, 50});
  EXPECT_TRUE(actions.states.empty());
  tap->setEnabled(true);
  tapAt({50, 50});
  EXPECT_EQ(actions.states.size(), 1u);

  // The recogniser was made with this as its target, so removing that target drops the recording
  // action and a further tap leaves the count at one.
  tap->removeTarget(this);
  tapAt({50, 50});
  EXPECT_EQ(actions.states.size(), 1u);
}

TEST_F(Gestures, APanUnderWayKeepsASwipeFromRecognising) {
  Actions pans, swipes;
  auto pan = std::make_shared<ui::PanGestureRecognizer>(this, pans.action());
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(this, swipes.action());
  view_->addGestureRecognizer(pan);
  view_->addGestureRecognizer(swipe);
  double t0 = now();
  auto t = down({20, 100}, t0);
  // The finger covers 160 points in 0.08 seconds. The first move of 20 points already passes the
  // pan's 10, so the pan is under way before the swipe has seen its full stroke.
  for (int i = 1; i <= 8; ++i) move(t, {20.0 + 20 * i, 100}, t0 + 0.01 * i);
  up(t, t0 + 0.08);
  EXPECT_TRUE(swipes.states.empty());
  EXPECT_EQ(pans.states.front(), State::began);
  EXPECT_EQ(pans.states.back(), State::ended);
}

TEST_F(Gestures, DisablingARecogniserMidGestureCancelsIt) {
  Actions actions;
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(this, actions.action());
  view_->addGestureRecognizer(press);
  auto t = down({50, 50});
  advance(0.5);
  press->setEnabled(false);
  up(t);
  // The cancel takes the place of the end: the lift after disabling adds no further state, and the
  // recogniser is back at possible.
  EXPECT_EQ(actions.states, (std::vector<State>{State::began, State::cancelled}));
  EXPECT_EQ(press->state(), State::possible);
}

}  // namespace
