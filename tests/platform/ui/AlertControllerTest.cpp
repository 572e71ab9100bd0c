/*
 * Takes alerts and action sheets from presentation to dismissal, with buttons pressed by title,
 * index, touch or key. The fixture's handlers log their button to a journal and add a note if the
 * alert is still up, so one comparison shows both which handler ran and that the dismissal came
 * first. Tests clear the journal after presenting, so it then holds just the effects of the press.
 * Touches go through UIDriver and the window, keys through the window, and the rest call the
 * controller directly.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/base/Exception.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// The initialisers run in this order: the screen takes the journal, and the window takes the
// screen.
struct AlertControllerTest : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<RecordingController> screen = std::make_shared<RecordingController>(journal, "S");
  std::shared_ptr<ui::Window> window = showInWindow(screen);

  // Adds OK, Delete and Cancel at indexes 0, 1 and 2; tests that press or look up a button by
  // index rely on this order.
  std::shared_ptr<ui::AlertController> alert(ui::AlertControllerStyle style = ui::AlertControllerStyle::alert) {
    auto a = ui::AlertController::alertControllerWithTitle("Notice", "Language changed", style);
    for (auto [title, actionStyle] : {std::pair{"OK", ui::AlertActionStyle::defaultStyle},
                                      std::pair{"Delete", ui::AlertActionStyle::destructive},
                                      std::pair{"Cancel", ui::AlertActionStyle::cancel}}) {
      // The handler copies this string, so it does not depend on the loop variable. It also
      // captures the fixture, which must outlive the alert.
      std::string name = title;
      a->addAction(ui::AlertAction::actionWithTitle(name, actionStyle, [this, name](ui::AlertAction&) {
        // The alert is gone when the handler runs.
        journal->add("handler " + name + (screen->presentedViewController() ? " (alert still up)" : ""));
      }));
    }
    return a;
  }
  // Undoes the tablet idiom on the shared device, so that later tests start from the default.
  void TearDown() override { ui::Device::currentDevice().reset(); }
};

TEST_F(AlertControllerTest, PresentedAlertCoversTheWindowAndLeavesTheScreenShowing) {
  // Drops what showing the screen in its window logged while the fixture was built.
  journal->take();
  auto a = alert();
  screen->presentViewController(a, false);
  EXPECT_TRUE(journal->take().empty());  // no disappearance under an alert
  EXPECT_EQ(screen->presentedViewController(), a);
  EXPECT_EQ(a->view()->frame(), window->bounds());
  std::string outline = a->view()->outline();
  EXPECT_NE(outline.find("AlertView"), std::string::npos);
  // The style follows the bracketed title, and a default button such as OK has no suffix.
  EXPECT_NE(outline.find("alert title=\"Notice\" message=\"Language changed\" [OK] [Delete]destructive "
                         "[Cancel]cancel"),
            std::string::npos)
      << outline;
}

TEST_F(AlertControllerTest, PressingAButtonDismissesThenRunsItsHandler) {
  struct Case {
    std::string title;
    // Empty means press by title. "Delete" uses index 1, so both ways of pressing are covered.
    std::optional<std::size_t> index;
  };
  for (const auto& c : {Case{"OK", std::nullopt}, Case{"Cancel", std::nullopt}, Case{"Delete", 1}}) {
    SCOPED_TRACE(c.title);
    // Each pass needs a new alert, as the previous one was dismissed by its press.
    auto a = alert();
    screen->presentViewController(a, false);
    journal->take();
    EXPECT_TRUE(c.index ? a->pressAction(*c.index) : a->pressActionWithTitle(c.title));
    // An exact match: a handler run too early would log "handler OK (alert still up)" and fail.
    EXPECT_EQ(journal->take(), (Entries{"handler " + c.title}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
  }
}

// A touch through the window, as a mouse or a finger gives it: the button
// under it is pressed when it lifts there, none when it slides off first.
TEST_F(AlertControllerTest, ATouchOnAButtonThroughTheWindowPressesIt) {
  for (auto style : {ui::AlertControllerStyle::alert, ui::AlertControllerStyle::actionSheet}) {
    for (std::size_t index = 0; index < 3; ++index) {
      auto a = alert(style);
      screen->presentViewController(a, false);
      journal->take();
      ui::UIDriver driver(window);
      // Button frames are relative to the box, the first subview of the alert's view. The centre
      // is therefore converted from the box, and the null target stands for window coordinates.
      const ui::Rect frame = a->actionFrames()[index];
      auto box = a->view()->subviews().front();
      driver.tapInWindow(box->convertPointToView(frame.mid(), nullptr));
      SCOPED_TRACE(a->actions()[index]->title().value_or(""));
      EXPECT_EQ(journal->take(), (Entries{"handler " + *a->actions()[index]->title()}));
      EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
  }
  auto a = alert();
  screen->presentViewController(a, false);
  journal->take();
  ui::UIDriver driver(window);
  auto box = a->view()->subviews().front();
  auto touch = driver.touchDown(box->convertPointToView(a->actionFrames()[0].mid(), nullptr));
  // The point (2, 2) is near the window's corner, away from OK, so lifting there presses nothing
  // and the same alert stays up for the tap on Delete.
  driver.touchMove(touch, ui::Point(2, 2));
  driver.touchUp(touch);
  driver.settle();
  EXPECT_TRUE(journal->take().empty());
  EXPECT_EQ(screen->presentedViewController(), a);
  // The driver finds a button by its title, as a person reads it.
  EXPECT_TRUE(driver.tap(driver.findByLabel("Delete")));
  EXPECT_EQ(journal->take(), (Entries{"handler Delete"}));
}

// Return presses the preferred button, Escape the cancel one, each running
// its handler; an alert that leaves the keyboard no choice takes no key.
TEST_F(AlertControllerTest, ReturnAndEscapePressThePreferredAndTheCancelButtons) {
  // An empty onReturn or onEscape means that the key must not be taken and the alert must stay up.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, ui::AlertActionStyle>> actions;
    std::optional<std::size_t> preferred;
    std::optional<std::string> onReturn, onEscape;
  };
  const auto plain = ui::AlertActionStyle::defaultStyle, cancel = ui::AlertActionStyle::cancel;
  // A single button answers both keys. With two plain choices, Return needs a preferred one, and
  // Escape has no cancel button to press. When Cancel itself is preferred, both keys press it.
  const std::vector<Case> cases = {
      {"one OK", {{"OK", plain}}, std::nullopt, "OK", "OK"},
      {"OK and Cancel", {{"OK", plain}, {"Cancel", cancel}}, std::nullopt, "OK", "Cancel"},
      {"two choices, one preferred", {{"Stay", plain}, {"Sign out", plain}}, 1, "Sign out", std::nullopt},
      {"two choices, none preferred", {{"Stay", plain}, {"Sign out", plain}}, std::nullopt, std::nullopt, std::nullopt},
      {"cancel preferred", {{"Retry", plain}, {"Cancel", cancel}}, 1, "Cancel", "Cancel"},
  };
  for (const auto& c : cases) {
    // Each row runs twice with a new alert, because a key that is taken dismisses it. Five rows
    // give ten presentations.
    for (bool escape : {false, true}) {
      SCOPED_TRACE(c.name + (escape ? ", Escape" : ", Return"));
      auto a = ui::AlertController::alertControllerWithTitle("Notice", std::nullopt, ui::AlertControllerStyle::alert);
      for (auto& [title, style] : c.actions) {
        std::string name = title;
        a->addAction(ui::AlertAction::actionWithTitle(name, style, [this, name](ui::AlertAction&) {
          journal->add("handler " + name);
        }));
      }
      // The index refers to the alert's own actions, so this has to follow the loop that adds
      // them.
      if (c.preferred) a->setPreferredAction(a->actions()[*c.preferred]);
      screen->presentViewController(a, false);
      journal->take();
      const auto expected = escape ? c.onEscape : c.onReturn;
      // The key call reports whether the key was taken, which must agree with the handler having
      // run and the alert having gone.
      EXPECT_EQ(escape ? window->pressEscapeKey() : window->pressReturnKey(), expected.has_value());
      EXPECT_EQ(journal->take(), expected ? Entries{"handler " + *expected} : Entries{});
      EXPECT_EQ(screen->presentedViewController() == nullptr, expected.has_value());
      // A key that was not taken leaves the alert up, and it must go before the next pass presents
      // another from the same screen.
      if (screen->presentedViewController()) screen->dismissViewControllerAnimated(false);
    }
  }
}

// The "PIN required" kind: the field takes the typing, Return confirms with
// what was typed.
TEST_F(AlertControllerTest, ReturnInAnAlertsTextFieldPressesThePreferredButtonWithTheText) {
  auto a = ui::AlertController::alertControllerWithTitle("PIN required", std::nullopt, ui::AlertControllerStyle::alert);
  a->addTextFieldWithConfigurationHandler([](ui::TextField& field) { field.setPlaceholder("PIN"); });
  std::string typed;
  // Cancel is added first and no preferred action is set, so Return cannot reach OK by simply
  // taking the first button.
  a->addAction(ui::AlertAction::actionWithTitle("Cancel", ui::AlertActionStyle::cancel));
  // The capture is by reference, so the alert does not hold a shared pointer to itself through its
  // own action. Both locals must stay alive until the handler has run.
  a->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::defaultStyle,
                                                [&](ui::AlertAction&) { typed = a->textFields()[0]->text(); }));
  screen->presentViewController(a, false);
  ui::UIDriver driver(window);
  auto field = a->textFields()[0];
  ASSERT_TRUE(driver.isVisible(*field));
  EXPECT_TRUE(driver.tap(field));
  // The tap has to give the field focus, as this shows that Return still confirms the alert while
  // a field is taking the typing.
  EXPECT_TRUE(field->isFirstResponder());
  field->insertText("4821");
  EXPECT_TRUE(window->pressReturnKey());
  driver.settle();
  EXPECT_EQ(typed, "4821");
  EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, UnknownOrDisabledButtonsDoNothing) {
  auto a = alert();
  screen->presentViewController(a, false);
  a->actions()[0]->setEnabled(false);
  journal->take();
  EXPECT_FALSE(a->pressActionWithTitle("Nope"));
  // Three buttons make 0 to 2 the valid indexes; 9 is refused with false instead of raising.
  EXPECT_FALSE(a->pressAction(9));
  EXPECT_FALSE(a->pressActionWithTitle("OK"));
  EXPECT_TRUE(journal->take().empty());
  EXPECT_EQ(screen->presentedViewController(), a);
}

TEST_F(AlertControllerTest, SecondCancelActionAndTextFieldOnASheetRaise) {
  auto a = alert();
  EXPECT_THROW(a->addAction(ui::AlertAction::actionWithTitle("Close", ui::AlertActionStyle::cancel)),
               platform::base::Exception);
  // The refused action was not added, so the alert still has its three buttons.
  EXPECT_EQ(a->actions().size(), 3u);
  auto sheet = alert(ui::AlertControllerStyle::actionSheet);
  // The sheet style is what raises here, as text fields are accepted on the alert style.
  EXPECT_THROW(sheet->addTextFieldWithConfigurationHandler(nullptr), platform::base::Exception);
}

TEST_F(AlertControllerTest, TextFieldsAreConfiguredAndShownInTheAlert) {
  auto a = alert();
  a->addTextFieldWithConfigurationHandler([](ui::TextField& field) {
    field.setPlaceholder("PIN");
    field.setSecureTextEntry(true);
  });
  ASSERT_EQ(a->textFields().size(), 1u);
  // Checked before presenting, so the configuration handler must have run by then and not wait for
  // the alert to appear.
  EXPECT_TRUE(a->textFields()[0]->isSecureTextEntry());
  screen->presentViewController(a, false);
  EXPECT_TRUE(a->textFields()[0]->isDescendantOfView(a->view().get()));
  a->textFields()[0]->setText("1234");
  std::string typed;
  // An action may be added while the alert is already up and can be pressed at once. Its handler
  // reads the field after the dismissal, so the text must survive that.
  a->addAction(ui::AlertAction::actionWithTitle("Go", ui::AlertActionStyle::defaultStyle,
                                                [&](ui::AlertAction&) { typed = a->textFields()[0]->text(); }));
  a->pressActionWithTitle("Go");
  EXPECT_EQ(typed, "1234");
}

TEST_F(AlertControllerTest, ActionSheetOnATabletIsAPopoverAtItsSource) {
  // Set before the sheet is made, because the popover style is expected as soon as it exists.
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  auto sheet = alert(ui::AlertControllerStyle::actionSheet);
  ASSERT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::popover);
  auto anchor = std::make_shared<ui::View>(ui::Rect(10, 10, 40, 40));
  screen->view()->addSubview(anchor);
  sheet->popoverPresentationController()->setSourceView(anchor);
  // The rect is given in the anchor's own coordinates, hence its bounds and not its frame at (10,
  // 10).
  sheet->popoverPresentationController()->setSourceRect(anchor->bounds());
  journal->take();
  screen->presentViewController(sheet, false);
  EXPECT_TRUE(journal->take().empty());
  // Presenting must have settled on a side for the arrow, so the direction is no longer unknown.
  EXPECT_NE(sheet->popoverPresentationController()->arrowDirection(), ui::PopoverArrowDirectionUnknown);
  EXPECT_TRUE(sheet->pressActionWithTitle("Cancel"));
  EXPECT_EQ(journal->take(), (Entries{"handler Cancel"}));
}

}  // namespace
