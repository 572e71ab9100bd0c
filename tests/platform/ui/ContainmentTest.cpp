/*
 * Checks which calls view controllers hear, and in what order, as they join or leave a parent and
 * as their views enter or leave a window. The controllers of a test write to one shared journal,
 * so the order between parent and child can be compared as well. Taking the entries also empties
 * the journal, so an expectation sees just what happened since the previous take; many tests take
 * once, unchecked, to drop the noise of set-up. The last two tests build their own controllers
 * instead of using the fixture.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// A parent and its journal; `addChild` does the platform's three steps.
struct ChildContainment : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<RecordingController> parent = std::make_shared<RecordingController>(journal, "P");

  // The order matters. The parent link comes first, so that the child is already known when its
  // view arrives and a visible parent can pass on the appearance calls.
  // didMoveToParentViewController comes last because it ends the moving state; called earlier, the
  // "+movingTo" marks would be missing.
  std::shared_ptr<RecordingController> addChild(const std::string& name) {
    auto child = std::make_shared<RecordingController>(journal, name);
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent);
    return child;
  }
};

TEST_F(ChildContainment, ChildrenShownInTheParentsViewFollowItsAppearanceParentFirst) {
  auto c1 = addChild("C1");
  auto c2 = addChild("C2");
  // A child whose view is elsewhere does not follow.
  auto c3 = std::make_shared<RecordingController>(journal, "C3");
  // Linked as a child, but its view is never added to the parent's. It therefore counts among the
  // three children below and yet is absent from the appearance entries.
  parent->addChildViewController(c3);
  c3->didMoveToParentViewController(parent);
  journal->take();

  auto window = showInWindow(parent);
  EXPECT_EQ(journal->take(), (Entries{"P.willAppear", "C1.willAppear", "C2.willAppear", "P.didAppear",
                                      "C1.didAppear", "C2.didAppear"}));
  // Hiding the window mirrors showing it: the "will" calls of parent and children all come before
  // the first "did" call.
  window->setHidden(true);
  EXPECT_EQ(journal->take(), (Entries{"P.willDisappear", "C1.willDisappear", "C2.willDisappear",
                                      "P.didDisappear", "C1.didDisappear", "C2.didDisappear"}));
  EXPECT_EQ(parent->childViewControllers().size(), 3u);
  EXPECT_EQ(c1->parentViewController(), parent);
}

TEST_F(ChildContainment, AddingAndRemovingTheMoveCallsAndTheMovingFlag) {
  auto child = std::make_shared<RecordingController>(journal, "C");
  // Adding sends willMoveToParentViewController itself, while the matching "did" call is left to
  // the caller. Removal is the other way round: the caller announces it with null, and
  // removeFromParentViewController sends the "did" call.
  parent->addChildViewController(child);
  EXPECT_TRUE(child->isMovingToParentViewController());
  child->didMoveToParentViewController(parent);
  EXPECT_FALSE(child->isMovingToParentViewController());
  child->willMoveToParentViewController(nullptr);
  child->removeFromParentViewController();
  EXPECT_EQ(journal->take(), (Entries{"C.willMoveTo", "C.didMoveTo", "C.willMoveToNil", "C.didMoveToNil"}));
  EXPECT_EQ(child->parentViewController(), nullptr);
  EXPECT_TRUE(parent->childViewControllers().empty());

  // Adding to another parent takes it from the first.
  auto other = std::make_shared<ui::ViewController>();
  parent->addChildViewController(child);
  // No removal is needed beforehand; a child has one parent at a time, so the new link replaces
  // the old.
  other->addChildViewController(child);
  EXPECT_TRUE(parent->childViewControllers().empty());
  EXPECT_EQ(child->parentViewController(), other);
}

TEST_F(ChildContainment, ChildAddedToAVisibleParentAppearsWhenItsViewEntersTheWindow) {
  // Held in a local so that the window lives until the test ends.
  auto window = showInWindow(parent);
  journal->take();
  auto child = addChild("C");
  // The view is first asked for as the argument of addSubview, hence viewDidLoad after willMoveTo.
  // The appearance calls carry the mark because didMoveToParentViewController has not run yet.
  EXPECT_EQ(journal->take(), (Entries{"C.willMoveTo", "C.viewDidLoad", "C.willAppear+movingTo", "C.didAppear+movingTo",
                                      "C.didMoveTo"}));
  child->willMoveToParentViewController(nullptr);
  // Taking the view out before cutting the parent link puts the disappearance calls between the
  // two move calls.
  child->view()->removeFromSuperview();
  child->removeFromParentViewController();
  EXPECT_EQ(journal->take(), (Entries{"C.willMoveToNil", "C.willDisappear", "C.didDisappear", "C.didMoveToNil"}));
}

TEST_F(ChildContainment, ViewOfANonChildAddedByHandGetsNoAppearanceCalls) {
  auto window = showInWindow(parent);
  auto stranger = std::make_shared<RecordingController>(journal, "S");
  journal->take();
  // The one entry expected comes from view() loading the view on first use. Being in a visible
  // parent's view is not enough for appearance calls; the controller must also be a child.
  parent->view()->addSubview(stranger->view());
  stranger->view()->removeFromSuperview();
  EXPECT_EQ(journal->take(), (Entries{"S.viewDidLoad"}));
  // Its owner forwards them when it wants them.
  parent->view()->addSubview(stranger->view());
  stranger->beginAppearanceTransition(true, false);
  stranger->endAppearanceTransition();
  EXPECT_EQ(journal->take(), (Entries{"S.willAppear", "S.didAppear"}));
}

// A parent that manages its children's appearance itself.
class ManualParent : public RecordingController {
 public:
  using RecordingController::RecordingController;
  // Answering false stops the parent from passing on its own appearance calls, so the child stays
  // silent even though its view is in the window.
  bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
};

TEST(ContainmentTest, ParentThatDoesNotForwardLeavesItsChildrenAlone) {
  auto journal = std::make_shared<ControllerJournal>();
  auto parent = std::make_shared<ManualParent>(journal, "P");
  auto child = std::make_shared<RecordingController>(journal, "C");
  parent->addChildViewController(child);
  parent->view()->addSubview(child->view());
  child->didMoveToParentViewController(parent);
  journal->take();
  auto window = showInWindow(parent);
  EXPECT_EQ(journal->take(), (Entries{"P.willAppear", "P.didAppear"}));
}

TEST(ContainmentTest, AppearanceCallsComeInPairsAndRepeatsAreDropped) {
  auto journal = std::make_shared<ControllerJournal>();
  auto controller = std::make_shared<RecordingController>(journal, "A");
  // Loads the view up front, so that viewDidLoad falls into the entries thrown away next.
  controller->loadViewIfNeeded();
  journal->take();
  controller->endAppearanceTransition();  // nothing begun
  controller->beginAppearanceTransition(false, false);  // not visible: nothing to hide
  controller->beginAppearanceTransition(true, false);
  // A transition in the same direction is already open, so this neither logs again nor nests: the
  // first end below closes it, and the second finds nothing open.
  controller->beginAppearanceTransition(true, false);
  controller->endAppearanceTransition();
  controller->endAppearanceTransition();
  EXPECT_EQ(journal->take(), (Entries{"A.willAppear", "A.didAppear"}));
  EXPECT_EQ(controller->appearanceState(), ui::AppearanceState::appeared);
}

}  // namespace
