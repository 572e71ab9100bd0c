// Layers: what a view's layer shares with its view, the sublayer tree,
// masks, and keyed animation records timed by the Clock.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// Covers layers in two settings: backing a view, where geometry and look set on one side are read
// on the other, and standing alone, where they form a tree of their own. The animation tests add
// time through a shared fixture. An animation is copied into the layer under a key, and its
// delegate hears of a start or stop only once the main queue is drained. Those tests therefore
// change the layer, check its key list at once, then drain or advance the clock and check the
// recorded events.
TEST(Layer, AViewsLayerSharesTheViewsGeometryAndLook) {
  auto view = std::make_shared<View>(Rect(10, 20, 100, 50));
  auto layer = view->layer();
  EXPECT_EQ(layer->delegateView(), view.get());
  EXPECT_EQ(layer->frame(), Rect(10, 20, 100, 50));
  EXPECT_EQ(layer->bounds(), Rect(0, 0, 100, 50));
  // The position is the centre of the frame: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
  EXPECT_EQ(layer->position(), (Point{60, 45}));

  layer->setMasksToBounds(true);
  layer->setOpacity(0.5);
  layer->setFrame(Rect(0, 0, 40, 40));
  EXPECT_TRUE(view->clipsToBounds());
  EXPECT_EQ(view->alpha(), 0.5);
  EXPECT_EQ(view->frame(), Rect(0, 0, 40, 40));

  // A plane transform is the view's; a turn about y stays the layer's own.
  layer->setTransform(Transform3D::makeScale(0.5, 0.5, 1));
  EXPECT_EQ(view->transform(), AffineTransform::makeScale(0.5, 0.5));
  // Resetting through the view checks the other direction, and clears the scale so that the view's
  // transform is identity before the flip.
  view->setTransform(AffineTransform::identity());
  EXPECT_TRUE(layer->transform().isIdentity());
  auto flip = Transform3D::identity();
  // The perspective term goes in before the rotation, so the turn is applied to a matrix that
  // already holds it. Half a turn about y then gives m11 = cos(π) = -1.
  flip.m34 = -1.0 / 500;
  flip = flip.rotate(std::numbers::pi, 0, 1, 0);
  layer->setTransform(flip);
  EXPECT_FALSE(layer->transform().isAffine());
  EXPECT_NE(layer->transform().m34, 0);  // the perspective is kept (turned with the rest)
  EXPECT_EQ(layer->transform().m11, -1);
  EXPECT_TRUE(view->transform().isIdentity());
}

TEST(Layer, LookDefaultsAreThePlatforms) {
  Layer layer;
  EXPECT_EQ(layer.cornerRadius(), 0);
  EXPECT_EQ(layer.borderWidth(), 0);
  EXPECT_EQ(layer.borderColor(), Color::blackColor());
  EXPECT_EQ(layer.shadowOpacity(), 0);
  EXPECT_EQ(layer.shadowRadius(), 3);
  EXPECT_EQ(layer.shadowOffset(), (Size{0, -3}));
  ShapeLayer shape;
  EXPECT_EQ(shape.fillColor(), Color::blackColor());
  EXPECT_FALSE(shape.strokeColor());
  EXPECT_EQ(shape.lineJoin(), kLineJoinMiter);
  GradientLayer gradient;
  EXPECT_EQ(gradient.startPoint(), (Point{0.5, 0}));
  EXPECT_EQ(gradient.endPoint(), (Point{0.5, 1}));
}

TEST(Layer, SublayersInsertMoveAndLeave) {
  auto root = Layer::layer();
  auto a = Layer::layer(), b = Layer::layer(), c = Layer::layer(), d = Layer::layer();
  root->addSublayer(a);
  root->addSublayer(b);
  root->insertSublayerAtIndex(c, 0);  // the lowest, as screens put gradients
  // "Above" means directly after the given sibling, not on top of everything: c, a, b becomes c,
  // a, d, b.
  root->insertSublayerAbove(d, a.get());
  EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{c, a, d, b}));
  EXPECT_EQ(d->superlayer(), root.get());

  // An insert of a layer already in the tree takes it out first: c, a, d, b loses b, which then
  // goes in before c. No duplicate entry may remain.
  root->insertSublayerBelow(b, c.get());  // moving within the same layer
  EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{b, c, a, d}));
  root->insertSublayerAtIndex(a, 99);  // past the end: appended
  EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{b, c, d, a}));

  auto other = Layer::layer();
  other->addSublayer(c);  // taken from its old superlayer
  EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{b, d, a}));
  EXPECT_EQ(c->superlayer(), other.get());

  // The front layer here is b. The local pointer keeps it alive after it leaves the tree, so its
  // superlayer can still be asked for below.
  root->sublayers().front()->removeFromSuperlayer();
  EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{d, a}));
  EXPECT_EQ(b->superlayer(), nullptr);

  // A layer never goes inside itself or its own sublayer.
  a->addSublayer(root);
  // At this point a is still a sublayer of root, so accepting root into a would close a cycle.
  // Both calls must leave the tree as it was, without failing.
  a->addSublayer(a);
  EXPECT_TRUE(a->sublayers().empty());
  EXPECT_EQ(root->superlayer(), nullptr);
}

TEST(Layer, AMaskLeavesItsSuperlayerAndAnswersItsPath) {
  auto view = std::make_shared<View>(Rect(0, 0, 100, 50));
  auto mask = ShapeLayer::layer();
  // The mask starts out as an ordinary sublayer so that setMask has something to take out;
  // otherwise the empty sublayer list below would prove nothing.
  view->layer()->addSublayer(mask);
  BezierPath path;
  path.moveToPoint({50, 0});
  path.addLineToPoint({100, 0});
  path.addLineToPoint({100, 50});
  path.addLineToPoint({0, 50});
  path.closePath();
  mask->setPath(path);
  view->layer()->setMask(mask);
  EXPECT_EQ(view->layer()->mask(), mask);
  EXPECT_TRUE(view->layer()->sublayers().empty());
  // The slanted left edge runs from (0, 50) to (50, 0), along x + y = 50. For (90, 5) the sum is
  // 95, inside the path; for (10, 5) it is 15, outside it although still within the view's bounds.
  EXPECT_TRUE(mask->containsPoint({90, 5}));
  EXPECT_FALSE(mask->containsPoint({10, 5}));
  view->layer()->setMask(nullptr);
  EXPECT_FALSE(view->layer()->mask());
}

// Layer animations end by the Clock: a manual clock and a drained main
// queue make each step exact.
class LayerAnimations : public ::testing::Test {
 protected:
  void SetUp() override { base::Clock::setCurrent(clock_); }
  // The queue is drained while the manual clock is still current, so work left by one test neither
  // runs under another clock nor reaches the next test.
  void TearDown() override {
    dispatch::drainMain();
    base::Clock::setCurrent(nullptr);
  }
  // Time moves first and the queue is drained second, so ends that fall due at the new time are
  // delivered before the caller's next check.
  void advance(double seconds) {
    clock_->advance(seconds);
    dispatch::drainMain();
  }

  // Writes each delegate call as one string, so a single comparison checks the kind of call, its
  // order and whether the animation ran to its end.
  struct Recorder : AnimationDelegate {
    std::vector<std::string> events;
    void animationDidStart(const Animation& a) override { events.push_back("start " + a.kind()); }
    void animationDidStop(const Animation& a, bool finished) override {
      events.push_back(std::string("stop ") + (finished ? "finished" : "cut"));
    }
  };

  // A half turn about z. With `removed` false the animation stays in the layer's key list after
  // its duration has passed; with true it leaves the list then.
  static BasicAnimationPtr spin(double duration, bool removed) {
    auto a = BasicAnimation::animationWithKeyPath("transform.rotation.z");
    a->setFromValue(0);
    a->setToValue(std::numbers::pi);
    a->setDuration(duration);
    a->setAdditive(true);
    a->setRemovedOnCompletion(removed);
    a->setFillMode(kFillModeForwards);
    a->setTimingFunction(kMediaTimingFunctionEaseInEaseOut);
    return a;
  }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  LayerPtr layer_ = Layer::layer();
};

TEST_F(LayerAnimations, KeysListInInsertionOrderAndAKeyReplacesItsAnimation) {
  auto recorder = std::make_shared<Recorder>();
  auto first = spin(0.3, false);
  first->setDelegate(recorder);
  layer_->addAnimation(first, "rotationAnimation");
  layer_->addAnimation(Transition::animation(), std::string(kTransitionFade));
  layer_->addAnimation(spin(0.3, false), std::nullopt);  // no key: a generated one
  const auto keys = layer_->animationKeys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], "rotationAnimation");
  EXPECT_EQ(keys[1], "fade");
  EXPECT_FALSE(keys[2].empty());

  // The layer keeps a copy: changing the original later changes nothing there.
  first->setToValue(1);
  auto kept = std::dynamic_pointer_cast<BasicAnimation>(layer_->animationForKey("rotationAnimation"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->toValue(), std::numbers::pi);
  EXPECT_EQ(kept->timingFunction(), std::string(kMediaTimingFunctionEaseInEaseOut));

  // Replacing under the same key stops the old one, unfinished, on the next turn.
  layer_->addAnimation(spin(0.3, true), "rotationAnimation");
  // The replacement goes to the back of the list instead of taking over the old slot: the order is
  // now fade, the generated key, rotationAnimation.
  EXPECT_EQ(layer_->animationKeys().back(), "rotationAnimation");
  EXPECT_EQ(layer_->animationKeys().size(), 3u);
  EXPECT_TRUE(recorder->events.empty());
  dispatch::drainMain();
  // There is no "start" entry, because the first animation was replaced before the queue was ever
  // drained. The replacement has no delegate, so it adds nothing here.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"stop cut"}));
}

TEST_F(LayerAnimations, RemovedOnCompletionLeavesWhenItsDurationHasPassed) {
  auto recorder = std::make_shared<Recorder>();
  std::vector<bool> completions;
  // Binary fractions of a second keep the clock's sums exact.
  auto removed = spin(0.5, true);
  removed->setDelegate(recorder);
  removed->setCompletion([&](bool finished) { completions.push_back(finished); });
  layer_->addAnimation(removed, "spin");
  layer_->addAnimation(spin(0.5, false), "kept");

  dispatch::drainMain();
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"start BasicAnimation"}));
  // 0.375 s is short of the 0.5 s duration, so both keys remain. The next 0.125 s lands exactly on
  // the end, which must already count as finished.
  advance(0.375);
  EXPECT_EQ(layer_->animationKeys().size(), 2u);
  advance(0.125);
  EXPECT_EQ(layer_->animationKeys(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"start BasicAnimation", "stop finished"}));
  EXPECT_EQ(completions, (std::vector<bool>{true}));
}

TEST_F(LayerAnimations, RepeatsAndReversesLengthenTheRunAndForEverNeverEnds) {
  auto pulse = BasicAnimation::animationWithKeyPath("transform.scale");
  pulse->setToValue(1.3);
  pulse->setDuration(0.25);
  pulse->setAutoreverses(true);
  pulse->setRepeatCount(2);
  layer_->addAnimation(pulse, "scale");
  auto forever = KeyframeAnimation::animationWithKeyPath("transform.scale");
  forever->setValues({0.5, 1.2, 1.0});
  // With a count this large the run outlasts even the million seconds advanced below, and the
  // duration arithmetic must not turn it into an early end.
  forever->setRepeatCount(3.4028235e38);
  layer_->addAnimation(forever, std::nullopt);
  auto plain = BasicAnimation::animationWithKeyPath("opacity");  // duration 0: the default 0.25 s
  layer_->addAnimation(plain, "fade");

  advance(0.25);
  EXPECT_EQ(layer_->animationKeys().size(), 2u);  // the fade is gone
  // The clock now stands at 0.75 s, short of the pulse's 1 s, so the pulse and the endless
  // animation are both still listed.
  advance(0.5);
  EXPECT_EQ(layer_->animationKeys().size(), 2u);  // 0.25 × 2 × 2 = 1 s
  advance(0.25);
  EXPECT_EQ(layer_->animationKeys().size(), 1u);
  advance(1e6);
  EXPECT_EQ(layer_->animationKeys().size(), 1u);
  // The endless animation was added without a key, so its generated one has to be read from the
  // list.
  auto kept = std::dynamic_pointer_cast<KeyframeAnimation>(layer_->animationForKey(layer_->animationKeys()[0]));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->values(), (std::vector<double>{0.5, 1.2, 1.0}));
}

TEST_F(LayerAnimations, RemovalStopsUnfinishedOnceAndLaterEndsAreIgnored) {
  auto recorder = std::make_shared<Recorder>();
  auto a = spin(0.3, true), b = spin(0.3, false);
  a->setDelegate(recorder);
  b->setDelegate(recorder);
  layer_->addAnimation(a, "a");
  layer_->addAnimation(b, "b");
  // One animation leaves by its key and the other by removeAllAnimations, and each must report
  // exactly one unfinished stop. Both go before any drain, so no start is recorded.
  layer_->removeAnimationForKey("a");
  layer_->removeAnimationForKey("missing");  // nothing there: nothing happens
  EXPECT_EQ(layer_->animationKeys(), (std::vector<std::string>{"b"}));
  layer_->removeAllAnimations();
  EXPECT_TRUE(layer_->animationKeys().empty());
  dispatch::drainMain();
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"stop cut", "stop cut"}));
  // One second is well past the 0.3 s durations. Any end still scheduled for the removed
  // animations must not report a second stop.
  advance(1);
  EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(LayerAnimations, ALayerFreedWithRunningAnimationsTellsNobody) {
  auto recorder = std::make_shared<Recorder>();
  auto a = spin(0.3, true);
  a->setDelegate(recorder);
  layer_->addAnimation(a, "a");
  dispatch::drainMain();
  // This gives up the fixture's layer while the animation is running. The recorder outlives it, so
  // a late "stop" would show up in the events.
  layer_.reset();
  advance(1);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"start BasicAnimation"}));
}

}  // namespace
}  // namespace platform::ui
