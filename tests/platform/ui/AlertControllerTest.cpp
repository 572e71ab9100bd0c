#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/base/Exception.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

struct AlertControllerTest : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<RecordingController> screen = std::make_shared<RecordingController>(journal, "S");
  std::shared_ptr<ui::Window> window = showInWindow(screen);

  std::shared_ptr<ui::AlertController> alert(ui::AlertControllerStyle style = ui::AlertControllerStyle::alert) {
    auto a = ui::AlertController::alertControllerWithTitle("Notice", "Language changed", style);
    for (auto [title, actionStyle] : {std::pair{"OK", ui::AlertActionStyle::defaultStyle},
                                      std::pair{"Delete", ui::AlertActionStyle::destructive},
                                      std::pair{"Cancel", ui::AlertActionStyle::cancel}}) {
      std::string name = title;
      a->addAction(ui::AlertAction::actionWithTitle(name, actionStyle, [this, name](ui::AlertAction&) {
        // The alert is gone when the handler runs.
        journal->add("handler " + name + (screen->presentedViewController() ? " (alert still up)" : ""));
      }));
    }
    return a;
  }
  void TearDown() override { ui::Device::currentDevice().reset(); }
};

TEST_F(AlertControllerTest, PresentedAlertCoversTheWindowAndLeavesTheScreenShowing) {
  journal->take();
  auto a = alert();
  screen->presentViewController(a, false);
  EXPECT_TRUE(journal->take().empty());  // no disappearance under an alert
  EXPECT_EQ(screen->presentedViewController(), a);
  EXPECT_EQ(a->view()->frame(), window->bounds());
  std::string outline = a->view()->outline();
  EXPECT_NE(outline.find("AlertView"), std::string::npos);
  EXPECT_NE(outline.find("alert title=\"Notice\" message=\"Language changed\" [OK] [Delete]destructive "
                         "[Cancel]cancel"),
            std::string::npos)
      << outline;
}

TEST_F(AlertControllerTest, PressingAButtonDismissesThenRunsItsHandler) {
  struct Case {
    std::string title;
    std::optional<std::size_t> index;
  };
  for (const auto& c : {Case{"OK", std::nullopt}, Case{"Cancel", std::nullopt}, Case{"Delete", 1}}) {
    SCOPED_TRACE(c.title);
    auto a = alert();
    screen->presentViewController(a, false);
    journal->take();
    EXPECT_TRUE(c.index ? a->pressAction(*c.index) : a->pressActionWithTitle(c.title));
    EXPECT_EQ(journal->take(), (Entries{"handler " + c.title}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
  }
}

TEST_F(AlertControllerTest, UnknownOrDisabledButtonsDoNothing) {
  auto a = alert();
  screen->presentViewController(a, false);
  a->actions()[0]->setEnabled(false);
  journal->take();
  EXPECT_FALSE(a->pressActionWithTitle("Nope"));
  EXPECT_FALSE(a->pressAction(9));
  EXPECT_FALSE(a->pressActionWithTitle("OK"));
  EXPECT_TRUE(journal->take().empty());
  EXPECT_EQ(screen->presentedViewController(), a);
}

TEST_F(AlertControllerTest, SecondCancelActionAndTextFieldOnASheetRaise) {
  auto a = alert();
  EXPECT_THROW(a->addAction(ui::AlertAction::actionWithTitle("Close", ui::AlertActionStyle::cancel)),
               platform::base::Exception);
  EXPECT_EQ(a->actions().size(), 3u);
  auto sheet = alert(ui::AlertControllerStyle::actionSheet);
  EXPECT_THROW(sheet->addTextFieldWithConfigurationHandler(nullptr), platform::base::Exception);
}

TEST_F(AlertControllerTest, TextFieldsAreConfiguredAndShownInTheAlert) {
  auto a = alert();
  a->addTextFieldWithConfigurationHandler([](ui::TextField& field) {
    field.setPlaceholder("PIN");
    field.setSecureTextEntry(true);
  });
  ASSERT_EQ(a->textFields().size(), 1u);
  EXPECT_TRUE(a->textFields()[0]->isSecureTextEntry());
  screen->presentViewController(a, false);
  EXPECT_TRUE(a->textFields()[0]->isDescendantOfView(a->view().get()));
  a->textFields()[0]->setText("1234");
  std::string typed;
  a->addAction(ui::AlertAction::actionWithTitle("Go", ui::AlertActionStyle::defaultStyle,
                                                [&](ui::AlertAction&) { typed = a->textFields()[0]->text(); }));
  a->pressActionWithTitle("Go");
  EXPECT_EQ(typed, "1234");
}

TEST_F(AlertControllerTest, ActionSheetOnATabletIsAPopoverAtItsSource) {
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  auto sheet = alert(ui::AlertControllerStyle::actionSheet);
  ASSERT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::popover);
  auto anchor = std::make_shared<ui::View>(ui::Rect(10, 10, 40, 40));
  screen->view()->addSubview(anchor);
  sheet->popoverPresentationController()->setSourceView(anchor);
  sheet->popoverPresentationController()->setSourceRect(anchor->bounds());
  journal->take();
  screen->presentViewController(sheet, false);
  EXPECT_TRUE(journal->take().empty());
  EXPECT_NE(sheet->popoverPresentationController()->arrowDirection(), ui::PopoverArrowDirectionUnknown);
  EXPECT_TRUE(sheet->pressActionWithTitle("Cancel"));
  EXPECT_EQ(journal->take(), (Entries{"handler Cancel"}));
}

}  // namespace
