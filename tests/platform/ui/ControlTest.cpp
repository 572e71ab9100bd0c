// Controls: state bits, target-action, and touches delivered through the
// window turning into control events.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/ui/Control.h"

namespace platform::ui {
namespace {

using testing::Finger;

// The control covers x 100 to 200 and y 100 to 150, so {150, 125} is its centre. Handlers for five
// touch events write to one string, which lets a test check the order of events as well as their
// presence.
class ControlTouches : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 400, 600));
    control = std::make_shared<Control>(Rect(100, 100, 100, 50));
    window->addSubview(control);
    control->addTarget(this, [this](Control&, const Event*) { record("down"); }, ControlEventTouchDown);
    control->addTarget(this, [this](Control&, const Event*) { record("inside"); }, ControlEventTouchUpInside);
    control->addTarget(this, [this](Control&, const Event*) { record("outside"); }, ControlEventTouchUpOutside);
    control->addTarget(this, [this](Control&, const Event*) { record("cancel"); }, ControlEventTouchCancel);
    control->addTarget(this, [this](Control&, const Event*) { record("exit"); }, ControlEventTouchDragExit);
  }
  void record(const char* what) {
    events += events.empty() ? what : std::string(" ") + what;
    // Adds one character per event, read while the handler runs, which shows whether the highlight
    // changes before or after the actions are sent.
    highlightedDuring += control->isHighlighted() ? "H" : "-";
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<Control> control;
  std::string events, highlightedDuring;
};

TEST_F(ControlTouches, TapInsideHighlightsThenFiresTouchUpInside) {
  // Constructing the finger already sends the touch-down, so the checks that follow see a touch in
  // progress.
  Finger finger(window, control, {150, 125});
  EXPECT_TRUE(control->isHighlighted());
  EXPECT_TRUE(control->isTracking());
  finger.liftAt({150, 125});
  EXPECT_EQ(events, "down inside");
  // Highlighted when "down" fires and already cleared when "inside" fires.
  EXPECT_EQ(highlightedDuring, "H-");
  EXPECT_FALSE(control->isHighlighted());
  EXPECT_FALSE(control->isTracking());
}

TEST_F(ControlTouches, LiftingFarOutsideFiresTouchUpOutside) {
  Finger finger(window, control, {150, 125});
  // Leaves the control by 250 points below its bottom edge, which fires "exit" once. Lifting at
  // the same spot then adds just "outside".
  finger.moveTo({150, 400});  // well past the 70-point slack
  EXPECT_FALSE(control->isHighlighted());
  finger.liftAt({150, 400});
  EXPECT_EQ(events, "down exit outside");
}

TEST_F(ControlTouches, LiftingJustOutsideStillCountsAsInside) {
  Finger finger(window, control, {150, 125});
  // Being within the slack, the point also causes no "exit".
  finger.liftAt({150, 190});  // 40 points below the bottom edge
  EXPECT_EQ(events, "down inside");
}

TEST_F(ControlTouches, CancelFiresTouchCancelOnly) {
  Finger finger(window, control, {150, 125});
  // Cancels at the touch's current place, still over the control, and even so no "inside" follows.
  finger.cancel();
  EXPECT_EQ(events, "down cancel");
  EXPECT_FALSE(control->isHighlighted());
}

TEST_F(ControlTouches, DisabledControlFiresNothing) {
  control->setEnabled(false);
  testing::tap(window, control, {150, 125});
  EXPECT_EQ(events, "");
  EXPECT_FALSE(control->isHighlighted());
}

TEST(Control, StateBitsFollowTheFlags) {
  Control control;
  EXPECT_EQ(control.state(), ControlStateNormal);
  control.setSelected(true);
  control.setHighlighted(true);
  EXPECT_EQ(control.state(), ControlStateSelected | ControlStateHighlighted);
  // Disabling drops the highlighted bit but keeps the selected one.
  control.setEnabled(false);
  EXPECT_EQ(control.state(), ControlStateSelected | ControlStateDisabled);
}

TEST(Control, TargetsAreAddedRemovedAndSentInOrder) {
  Control control;
  // The two integers only lend distinct addresses that identify the targets; their values play no
  // part.
  int owner1 = 0, owner2 = 0;
  std::string order;
  control.addTarget(&owner1, [&](Control&, const Event*) { order += "1"; }, ControlEventTouchUpInside | ControlEventValueChanged);
  control.addTarget(&owner2, [&](Control&, const Event*) { order += "2"; }, ControlEventTouchUpInside);
  EXPECT_EQ(control.allTargets(), (std::vector<const void*>{&owner1, &owner2}));
  EXPECT_EQ(control.allControlEvents(), std::uint64_t(ControlEventTouchUpInside | ControlEventValueChanged));

  control.sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(order, "12");

  // Takes owner1 off one of its two events. It still answers value-changed, so the combined send
  // below runs owner2 first and owner1 second.
  control.removeTarget(&owner1, ControlEventTouchUpInside);
  order.clear();
  control.sendActionsForControlEvents(ControlEventTouchUpInside | ControlEventValueChanged);
  EXPECT_EQ(order, "21");  // lowest event bit first: touch-up-inside, then value-changed

  // Null stands for any target here: it removes actions that were registered under real addresses.
  control.removeTarget(nullptr, ControlEventAllEvents);
  EXPECT_TRUE(control.allTargets().empty());
}

TEST(Control, AnActionMayRemoveTargetsWhileBeingSent) {
  auto control = std::make_shared<Control>();
  int calls = 0;
  control->addTarget(nullptr, [&](Control& sender, const Event*) {
    ++calls;
    // Removes both actions while the first is still running. The second nevertheless fires in this
    // round, giving two calls, so a send goes by the actions present when it started. The next
    // send finds none and the count stays at 2.
    sender.removeTarget(nullptr);
  }, ControlEventTouchUpInside);
  control->addTarget(nullptr, [&](Control&, const Event*) { ++calls; }, ControlEventTouchUpInside);
  control->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(calls, 2);
  control->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace platform::ui
