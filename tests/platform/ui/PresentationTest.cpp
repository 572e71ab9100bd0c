/*
 * Presents and dismisses controllers in the various modal styles and checks who gets appearance
 * calls, where views end up and when completions run. The recording controllers share one journal,
 * which take() reads and empties, so each comparison covers one step. Styles fall into two groups:
 * those that cover what lies beneath, which then disappears and returns, and those that leave it
 * alone. Which group sheets and popovers belong to depends on the device idiom, and for popovers
 * on the delegate too.
 */
#include <gtest/gtest.h>

#include "../../support/LogCapture.h"
#include "ControllerJournal.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::settle;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// A visible root A with a child C, and a journal of everything.
struct PresentationTest : ::testing::Test {
  // Declared before the controllers because their initialisers read it.
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<RecordingController> a = std::make_shared<RecordingController>(journal, "A");
  std::shared_ptr<RecordingController> c = std::make_shared<RecordingController>(journal, "C");
  std::shared_ptr<ui::Window> window;

  void SetUp() override {
    // A child is added in three steps: the parent link, then the view, then
    // didMoveToParentViewController to close the move. It happens before the window shows A, so C
    // appears along with it.
    a->addChildViewController(c);
    a->view()->addSubview(c->view());
    c->didMoveToParentViewController(a);
    window = showInWindow(a);
    journal->take();
  }
  // Some tests turn the shared device into a pad, and without the reset later tests would run with
  // that idiom.
  void TearDown() override { ui::Device::currentDevice().reset(); }

  // Leaves the view unloaded. Tests that compare exact entries call loadViewIfNeeded() and empty
  // the journal first, so that viewDidLoad does not turn up among them.
  std::shared_ptr<RecordingController> make(const std::string& name, ui::ModalPresentationStyle style) {
    auto b = std::make_shared<RecordingController>(journal, name);
    b->setModalPresentationStyle(style);
    return b;
  }
};

TEST_F(PresentationTest, WhatLiesUnderAFullScreenPresentationDisappearsAndComesBack) {
  auto b = make("B", ui::ModalPresentationStyle::fullScreen);
  b->loadViewIfNeeded();
  journal->take();
  a->presentViewController(b, false, [&] { journal->add("presented"); });
  // C gets each call right after its parent A. All will calls come before the first did call, and
  // the completion runs after everything else.
  EXPECT_EQ(journal->take(), (Entries{"A.willDisappear", "C.willDisappear", "B.willAppear+presented",
                                      "A.didDisappear", "C.didDisappear", "B.didAppear+presented", "presented"}));
  EXPECT_EQ(a->presentedViewController(), b);
  // The child answers with what its parent presents, although it presented nothing itself.
  EXPECT_EQ(c->presentedViewController(), b);
  EXPECT_EQ(b->presentingViewController(), a);
  EXPECT_EQ(b->view()->frame(), window->bounds());
  EXPECT_EQ(a->view()->window(), nullptr);  // taken out, as the platform does

  // Called on the presented controller, which has nothing on top of it, so it dismisses itself.
  b->dismissViewControllerAnimated(false, [&] { journal->add("dismissed"); });
  EXPECT_EQ(journal->take(), (Entries{"B.willDisappear+dismissed", "A.willAppear", "C.willAppear",
                                      "B.didDisappear+dismissed", "A.didAppear", "C.didAppear", "dismissed"}));
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(b->presentingViewController(), nullptr);
  EXPECT_EQ(a->view()->window(), window);
  EXPECT_EQ(b->view()->window(), nullptr);
  // A's view is put back as the rearmost subview, beneath anything else the window may hold.
  EXPECT_EQ(window->subviews().front(), a->view());
}

TEST_F(PresentationTest, OverStylesLeaveWhatIsUnderAlone) {
  for (auto style : {ui::ModalPresentationStyle::overFullScreen, ui::ModalPresentationStyle::overCurrentContext,
                     ui::ModalPresentationStyle::custom}) {
    // Names the style by its number when a check in the loop fails.
    SCOPED_TRACE(int(style));
    auto b = make("B", style);
    b->loadViewIfNeeded();
    journal->take();
    a->presentViewController(b, false);
    EXPECT_EQ(journal->take(), (Entries{"B.willAppear+presented", "B.didAppear+presented"}));
    // A's view keeps its place in the window and B's is added last, which puts it in front.
    EXPECT_EQ(a->view()->window(), window);
    EXPECT_EQ(window->subviews().back(), b->view());
    // Dismissing from the presenter gives B the same entries as when B dismisses itself.
    a->dismissViewControllerAnimated(false);  // from the presenter
    EXPECT_EQ(journal->take(), (Entries{"B.willDisappear+dismissed", "B.didDisappear+dismissed"}));
  }
}

TEST_F(PresentationTest, SheetsAreFullScreenOnAPhoneAndOverOnATablet) {
  auto sheet = make("B", ui::ModalPresentationStyle::formSheet);
  sheet->loadViewIfNeeded();
  journal->take();
  a->presentViewController(sheet, false);
  // The idiom is still the default phone here, so the sheet covers A, and A's disappearance is the
  // first entry.
  EXPECT_EQ(journal->take().front(), "A.willDisappear");
  a->dismissViewControllerAnimated(false);
  journal->take();

  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  // The same controller is presented again, which shows that the idiom is consulted for each
  // presentation and not fixed when the style is set.
  a->presentViewController(sheet, false);
  // A gets no calls this time. The centred x of 63.5 follows from a window 667 wide, (667 - 540) /
  // 2, and the height of 620 is cut to the window's 375, which leaves y at 0.
  EXPECT_EQ(journal->take(), (Entries{"B.willAppear+presented", "B.didAppear+presented"}));
  // 540 × 620, kept inside the window, in its middle.
  EXPECT_EQ(sheet->view()->frame(), ui::Rect(63.5, 0, 540, 375));
}

TEST_F(PresentationTest, AnimatedTransitionsFinishOnTheNextTurnWithTheCompletionLast) {
  auto b = make("B", ui::ModalPresentationStyle::fullScreen);
  b->loadViewIfNeeded();
  journal->take();
  bool done = false;
  a->presentViewController(b, true, [&] { done = true; });
  // Only the will calls have been sent when the animated call returns; B counts as being presented
  // until settle() has run the rest.
  EXPECT_EQ(journal->take(), (Entries{"A.willDisappear", "C.willDisappear", "B.willAppear+presented"}));
  EXPECT_FALSE(done);
  EXPECT_TRUE(b->isBeingPresented());
  settle();
  EXPECT_EQ(journal->take(), (Entries{"A.didDisappear", "C.didDisappear", "B.didAppear+presented"}));
  EXPECT_TRUE(done);
  EXPECT_FALSE(b->isBeingPresented());

  done = false;
  // The dismissal is split in the same way, so its completion is still waiting until settle().
  a->dismissViewControllerAnimated(true, [&] { done = true; });
  EXPECT_FALSE(done);
  settle();
  EXPECT_TRUE(done);
  // The completion sets a flag and writes no entry, so the last entry is that of A's child.
  EXPECT_EQ(journal->take().back(), "C.didAppear");
}

TEST_F(PresentationTest, SecondPresentationIsRefusedWithTheWarning) {
  platform::testing::LogCapture log;
  auto b = make("B", ui::ModalPresentationStyle::fullScreen);
  auto d = make("D", ui::ModalPresentationStyle::fullScreen);
  // Animated on purpose: the presentation stays unfinished until settle(), so the next request
  // meets one in progress.
  a->presentViewController(b, true);
  bool called = false;
  a->presentViewController(d, false, [&] { called = true; });  // while presenting
  EXPECT_TRUE(log.contains("while a presentation is in progress"));
  settle();
  // After settle() B is fully presented, and the same request is refused for a different reason
  // with a different message.
  a->presentViewController(d, false, [&] { called = true; });  // already presenting
  EXPECT_TRUE(log.contains("which is already presenting <Recording"));
  // A refused presentation does not run its completion, so callers cannot count on it being
  // called.
  EXPECT_FALSE(called);
  EXPECT_EQ(a->presentedViewController(), b);
  EXPECT_EQ(d->presentingViewController(), nullptr);

  // From a controller in no window.
  auto loose = std::make_shared<ui::ViewController>();
  // D was refused both times and has no presenter, so what stops it here is that the presenting
  // controller's view is in no window.
  loose->presentViewController(d, false);
  EXPECT_TRUE(log.contains("whose view is not in the window hierarchy"));
}

TEST_F(PresentationTest, APresentedControllerPresentsInTurnAndDismissingTheBottomTakesAll) {
  // B's style leaves A visible beneath it, so when D covers the screen there are two layers to
  // take away, B first and then A with its child.
  auto b = make("B", ui::ModalPresentationStyle::overFullScreen);
  auto d = make("D", ui::ModalPresentationStyle::fullScreen);
  b->loadViewIfNeeded();
  d->loadViewIfNeeded();
  a->presentViewController(b, false);
  journal->take();
  b->presentViewController(d, false);
  // D covers B and, through B's over-style, A too.
  EXPECT_EQ(journal->take(), (Entries{"B.willDisappear", "A.willDisappear", "C.willDisappear",
                                      "D.willAppear+presented", "B.didDisappear", "A.didDisappear",
                                      "C.didDisappear", "D.didAppear+presented"}));
  bool done = false;
  // A presented B, and B presented D. Dismissing from A removes the whole chain in one call, with
  // a single completion.
  a->dismissViewControllerAnimated(false, [&] { done = true; });
  EXPECT_TRUE(done);
  // B was covered already: only D leaves, and A (with C) comes back.
  EXPECT_EQ(journal->take(), (Entries{"D.willDisappear", "A.willAppear", "C.willAppear", "D.didDisappear",
                                      "A.didAppear", "C.didAppear"}));
  // Both links of the chain are cleared, and of the three views only A's is left in the window.
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(b->presentedViewController(), nullptr);
  EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<ui::View>>{a->view()}));
}

TEST_F(PresentationTest, DismissWithNothingPresentedStillRunsTheCompletion) {
  bool done = false;
  // The completion has run when the call returns, even though animation was asked for, because
  // there is no transition to wait for.
  a->dismissViewControllerAnimated(true, [&] { done = true; });
  EXPECT_TRUE(done);
}

// Lets a test steer a popover's adaptation and its dismissal by the user, and counts the
// dismissals reported.
struct PopoverDelegate : ui::PopoverPresentationControllerDelegate {
  // Left empty it expresses no wish, and the popover adapts to the device. The value none asks for
  // it to stay a popover.
  std::optional<ui::ModalPresentationStyle> adapt;
  // The answer to whether a tap outside may close the popover; false keeps it open.
  bool allow = true;
  int dismissed = 0;
  std::optional<ui::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
      ui::PopoverPresentationController&) override {
    return adapt;
  }
  bool popoverPresentationControllerShouldDismissPopover(ui::PopoverPresentationController&) override {
    return allow;
  }
  void popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController&) override { ++dismissed; }
};

TEST_F(PresentationTest, PopoverOnATabletSitsByItsSourceAndTellsTheDelegateWhenTheUserClosesIt) {
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  auto picker = make("B", ui::ModalPresentationStyle::popover);
  // The popover controller is available before anything is presented, so its source, arrow and
  // delegate can be set in advance.
  auto popover = picker->popoverPresentationController();
  ASSERT_NE(popover, nullptr);
  auto delegate = std::make_shared<PopoverDelegate>();
  popover->setDelegate(delegate);
  popover->setSourceView(a->view());
  popover->setSourceRect(ui::Rect(100, 40, 160, 40));
  popover->setPermittedArrowDirections(ui::PopoverArrowDirectionUp);
  picker->setPreferredContentSize({300, 150});
  picker->loadViewIfNeeded();
  journal->take();
  a->presentViewController(picker, false);
  EXPECT_EQ(journal->take(), (Entries{"B.willAppear+presented", "B.didAppear+presented"}));
  // The popover is centred on its anchor: the middle is 100 + 160 / 2 = 180, and 180 - 300 / 2
  // gives x 30. The anchor's lower side is at 40 + 40 = 80, and the popover starts 13 points below
  // it.
  EXPECT_EQ(picker->view()->frame(), ui::Rect(30, 93, 300, 150));
  EXPECT_EQ(popover->arrowDirection(), ui::PopoverArrowDirectionUp);
  EXPECT_EQ(popover->arrowTip(), ui::Point(180, 80));  // the middle of the anchor's lower side

  // The refusal is tried first. The count of 1 further down then shows that the refused tap was
  // not reported as a dismissal.
  delegate->allow = false;
  EXPECT_FALSE(popover->dismissByTappingOutside());
  delegate->allow = true;
  EXPECT_TRUE(popover->dismissByTappingOutside());
  EXPECT_EQ(delegate->dismissed, 1);
  EXPECT_EQ(a->presentedViewController(), nullptr);

  // A dismissal in code does not tell the delegate.
  a->presentViewController(picker, false);
  // The count stays at 1, because the delegate hears of closings by the user and not of those made
  // in code.
  a->dismissViewControllerAnimated(false);
  EXPECT_EQ(delegate->dismissed, 1);

  // By an edge it keeps a margin from the window's sides, whichever side;
  // the arrow still points at the anchor.
  const ui::Rect room = window->bounds();
  // Centring would push the popover out on both sides. At the right the anchor's middle is 30
  // points from the edge and half the popover is 150, so it would stick out by 120; at the left it
  // would start at -120.
  for (const double anchorX : {room.maxX() - 60, room.minX()}) {
    popover->setSourceRect(ui::Rect(anchorX, 40, 60, 40));
    a->presentViewController(picker, false);
    const ui::Rect frame = picker->view()->frame();
    EXPECT_EQ(frame.size, ui::Size(300, 150));
    EXPECT_GE(frame.minX(), room.minX() + ui::PopoverPresentationController::kEdgeMargin);
    EXPECT_LE(frame.maxX(), room.maxX() - ui::PopoverPresentationController::kEdgeMargin);
    // The popover has been shifted, but the tip stays at the middle of the 60 point wide anchor,
    // anchorX + 30, and at its lower side, 40 + 40 = 80.
    EXPECT_EQ(popover->arrowTip(), ui::Point(anchorX + 30, 80));
    // Dismissed within the loop, since A can present the picker again only once it is free.
    a->dismissViewControllerAnimated(false);
  }
}

TEST_F(PresentationTest, PopoverOnAPhoneIsFullScreenUnlessItsDelegateKeepsIt) {
  auto picker = make("B", ui::ModalPresentationStyle::popover);
  auto delegate = std::make_shared<PopoverDelegate>();
  picker->popoverPresentationController()->setDelegate(delegate);
  picker->loadViewIfNeeded();
  journal->take();
  // The delegate expresses no wish yet, so on a phone the popover becomes a full screen
  // presentation and A disappears.
  a->presentViewController(picker, false);
  EXPECT_EQ(journal->take().front(), "A.willDisappear");
  a->dismissViewControllerAnimated(false);
  journal->take();
  // With none the popover keeps its form even on the phone, so the second presentation leaves A
  // without any calls.
  delegate->adapt = ui::ModalPresentationStyle::none;
  a->presentViewController(picker, false);
  EXPECT_EQ(journal->take(), (Entries{"B.willAppear+presented", "B.didAppear+presented"}));
}

}  // namespace

namespace {

// A screen that makes itself a popover while it is being made, as screens do in their initialiser.
class SelfPopover : public platform::ui::ViewController {
 public:
  // While the constructor runs, no shared_ptr owns the object yet, so neither call may depend on
  // shared_from_this().
  SelfPopover() {
    setModalPresentationStyle(platform::ui::ModalPresentationStyle::popover);
    popoverPresentationController()->setSourceRect(platform::ui::Rect(0, 0, 10, 10));
  }
};

TEST_F(PresentationTest, StyleAndPopoverCanBeSetWhileTheControllerIsMade) {
  platform::ui::Device::currentDevice().setUserInterfaceIdiom(platform::ui::UserInterfaceIdiom::pad);
  auto popover = std::make_shared<SelfPopover>();
  // The source view is supplied from outside after construction, while the source rectangle was
  // already set in the constructor.
  popover->popoverPresentationController()->setSourceView(a->view());
  a->presentViewController(popover, false);
  // The popover controller was created before its owner had a shared_ptr, and it must still answer
  // with that owner once presented.
  EXPECT_EQ(popover->popoverPresentationController()->presentedViewController(), popover);
  EXPECT_TRUE(popover->popoverPresentationController()->dismissByTappingOutside());
  EXPECT_EQ(a->presentedViewController(), nullptr);
}

}  // namespace
