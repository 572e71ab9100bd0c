// View animations and transactions: the end state at once, completions on
// the next main-loop turn (or from a flush), requests kept in the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

TEST(ViewAnimation, EndStateAtOnceCompletionOnTheNextTurn) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> order;
  View::animateWithDuration(
      0.3, 1.0, AnimationOptionCurveEaseOut,
      [&] {
        view->setAlpha(0);
        view->setFrame(Rect(0, 100, 10, 10));
        order.push_back("animations");
      },
      [&](bool finished) { order.push_back(finished ? "completion true" : "completion false"); });
  order.push_back("returned");
  // The delay holds back neither the end state nor the completion's turn.
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_EQ(view->frame(), Rect(0, 100, 10, 10));
  EXPECT_EQ(order, (std::vector<std::string>{"animations", "returned"}));
  EXPECT_EQ(pendingAnimationCompletions(), 1);
  dispatch::drainMain();
  EXPECT_EQ(order, (std::vector<std::string>{"animations", "returned", "completion true"}));
  EXPECT_EQ(pendingAnimationCompletions(), 0);
}

TEST(ViewAnimation, FlushRunsPendingCompletionsInOrderOnceOnly) {
  std::vector<int> ran;
  View::animateWithDuration(0.2, [] {}, [&](bool) { ran.push_back(1); });
  View::animateWithDurationSpring(0.3, 0, 0.7, 0.5, AnimationOptionBeginFromCurrentState, [] {}, [&](bool) {
    ran.push_back(2);
    // A completion that animates again: its completion runs in the same flush.
    View::animateWithDuration(0.1, [] {}, [&](bool) { ran.push_back(3); });
  });
  View::animateWithDuration(0.2, [] {});  // no completion: nothing queued
  EXPECT_EQ(flushAnimations(), 3);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  dispatch::drainMain();  // the turns the flush ran early find nothing left
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(ViewAnimation, TheLogKeepsEachRequest) {
  AnimationLog::shared().clear();
  View::animateWithDuration(0.2, [] {});
  View::animateWithDurationSpring(0.5, 0.1, 0.8, 0.2, AnimationOptionCurveEaseIn, [] {}, [](bool) {});
  View::performWithoutAnimation([] { View::animateWithDuration(0.3, [] {}); });
  const auto& log = AnimationLog::shared().requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, AnimationRequest::Kind::plain);
  EXPECT_EQ(log[0].duration, 0.2);
  EXPECT_FALSE(log[0].hasCompletion);
  EXPECT_EQ(log[1].kind, AnimationRequest::Kind::spring);
  EXPECT_EQ(log[1].delay, 0.1);
  EXPECT_EQ(log[1].dampingRatio, 0.8);
  EXPECT_EQ(log[1].velocity, 0.2);
  EXPECT_EQ(log[1].options, AnimationOptionCurveEaseIn);
  EXPECT_TRUE(log[1].hasCompletion);
  EXPECT_FALSE(log[2].animated);
  EXPECT_TRUE(View::areAnimationsEnabled());  // restored after performWithoutAnimation
  for (int i = 0; i < 150; ++i) View::animateWithDuration(i, [] {});
  EXPECT_EQ(AnimationLog::shared().requests().size(), AnimationLog::kCapacity);
  EXPECT_EQ(AnimationLog::shared().last()->duration, 149);
  flushAnimations();
}

// Transactions wait for the layer animations added inside them, timed by
// a manual clock.
class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Clock::setCurrent(clock_); }
  void TearDown() override {
    dispatch::drainMain();
    base::Clock::setCurrent(nullptr);
  }
  void advance(double seconds) {
    clock_->advance(seconds);
    dispatch::drainMain();
  }
  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
};

TEST_F(TransactionTest, WithoutAnimationsTheCompletionRunsOnTheTurnAfterCommit) {
  int ran = 0;
  Transaction::begin();
  Transaction::setCompletionBlock([&] { ++ran; });
  dispatch::drainMain();
  EXPECT_EQ(ran, 0);  // not before the commit
  Transaction::commit();
  EXPECT_EQ(ran, 0);
  dispatch::drainMain();
  EXPECT_EQ(ran, 1);
  Transaction::commit();  // nothing open: nothing happens
  EXPECT_EQ(Transaction::depth(), 0);
}

// The bounce of a button: a key-frame scale kept on the layer, whose
// transaction's completion closes the picker once the 0.4 s have passed.
TEST_F(TransactionTest, CompletionWaitsForTheAnimationsAddedInside) {
  auto button = std::make_shared<View>(Rect(0, 0, 40, 40));
  std::vector<std::string> order;
  Transaction::begin();
  Transaction::setCompletionBlock([&] { order.push_back("hide"); });
  button->layer()->setTransform(Transform3D::makeScale(0.5, 0.5, 1));
  auto bounce = KeyframeAnimation::animationWithKeyPath("transform.scale");
  bounce->setValues({0.5, 1.2, 1.0});
  bounce->setDuration(0.375);
  bounce->setRemovedOnCompletion(false);
  bounce->setCompletion([&](bool) { order.push_back("bounce ended"); });
  button->layer()->addAnimation(bounce, "bounce");
  button->layer()->setTransform(Transform3D::identity());
  Transaction::commit();

  EXPECT_TRUE(button->transform().isIdentity());
  dispatch::drainMain();
  EXPECT_TRUE(order.empty());
  advance(0.25);
  EXPECT_TRUE(order.empty());
  advance(0.125);
  EXPECT_EQ(order, (std::vector<std::string>{"bounce ended", "hide"}));
  EXPECT_EQ(button->layer()->animationKeys(), (std::vector<std::string>{"bounce"}));
}

TEST_F(TransactionTest, RemovingTheAnimationReleasesTheCompletionAndNestedOnesHoldTheOuter) {
  auto layer = Layer::layer();
  std::vector<std::string> order;
  Transaction::begin();
  Transaction::setCompletionBlock([&] { order.push_back("outer"); });
  Transaction::begin();
  Transaction::setCompletionBlock([&] { order.push_back("inner"); });
  auto forever = KeyframeAnimation::animationWithKeyPath("transform.scale");
  forever->setRepeatCount(3.4028235e38);
  layer->addAnimation(forever, "pulse");
  Transaction::commit();
  Transaction::commit();
  advance(10);
  EXPECT_TRUE(order.empty());
  layer->removeAnimationForKey("pulse");
  dispatch::drainMain();
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(TransactionTest, ACompletionSetOutsideBeginCommitsOnTheNextTurn) {
  int ran = 0;
  Transaction::setCompletionBlock([&] { ++ran; });
  Transaction::setDisableActions(true);
  EXPECT_TRUE(Transaction::disableActions());
  EXPECT_EQ(Transaction::depth(), 1);
  EXPECT_EQ(flushAnimations(), 2);  // the implicit commit, then its completion
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(Transaction::depth(), 0);
  EXPECT_FALSE(Transaction::disableActions());
}

}  // namespace
}  // namespace platform::ui
