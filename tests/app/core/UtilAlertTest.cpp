// Util's alerts: buttons in order with their styles and handlers, and the
// text-input variant.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Util.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ScreenTest.h"

namespace {

using lumidor::Util;
namespace ui = platform::ui;

// Fixture that keeps one plain view controller on screen for alerts to be presented from. Tests
// ask Util for an alert, fetch it with shown(), then inspect it or press its buttons through the
// driver.
class UtilAlert : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    screen_ = show<ui::ViewController>();
  }

  // Settles the UI first, so that a requested presentation has taken effect before it is read. The
  // cast gives null when nothing is presented or when it is not an alert, so the result serves for
  // both presence and absence checks.
  std::shared_ptr<ui::AlertController> shown() {
    driver().settle();
    return std::dynamic_pointer_cast<ui::AlertController>(screen_->presentedViewController());
  }
  // Flattens the actions to title and style pairs in their order, so one comparison covers count,
  // order, titles and styles. An action without a title appears as "<nil>".
  static std::vector<std::pair<std::string, ui::AlertActionStyle>> buttons(const ui::AlertController& alert) {
    std::vector<std::pair<std::string, ui::AlertActionStyle>> out;
    for (const auto& action : alert.actions()) out.emplace_back(action->title().value_or("<nil>"), action->style());
    return out;
  }

  std::shared_ptr<ui::ViewController> screen_;
};

using Style = ui::AlertActionStyle;

TEST_F(UtilAlert, ButtonsComeCancelOkRetryForTheBitsSet) {
  struct Case {
    Util::AlertButtons mask;
    std::vector<std::pair<std::string, Style>> expected;
  };
  // Bit 1 is OK, 2 is Cancel and 4 is Retry. Display order differs from bit order: 7 = 1 + 2 + 4
  // gives Cancel, OK, Retry. A mask of 0 still presents an alert, with no buttons.
  const Case cases[] = {
      {1, {{"OK", Style::defaultStyle}}},
      {2, {{"Cancel", Style::cancel}}},
      {3, {{"Cancel", Style::cancel}, {"OK", Style::defaultStyle}}},
      {4, {{"Retry", Style::destructive}}},
      {7, {{"Cancel", Style::cancel}, {"OK", Style::defaultStyle}, {"Retry", Style::destructive}}},
      {0, {}},
  };
  for (const Case& c : cases) {
    Util::sharedUtil().showAlertViewInController(screen_, "Title", "Message", c.mask, nullptr, nullptr, nullptr);
    auto alert = shown();
    ASSERT_TRUE(alert) << c.mask;
    EXPECT_EQ(alert->title(), "Title");
    EXPECT_EQ(alert->message(), "Message");
    EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::alert);
    EXPECT_EQ(buttons(*alert), c.expected) << c.mask;
    // Clears the alert before the next mask, so that shown() cannot return the one from the
    // previous pass.
    screen_->dismissViewControllerAnimated(false);
    driver().settle();
  }
}

TEST_F(UtilAlert, EachButtonRunsItsOwnHandlerAndCloses) {
  for (const char* pressed : {"Cancel", "OK", "Retry"}) {
    std::vector<std::string> ran;
    // Handlers are passed as OK, Cancel, Retry, while the buttons appear as Cancel, OK, Retry.
    // They capture ran by reference, and it lives for one pass of the loop only.
    Util::sharedUtil().showAlertViewInController(
        screen_, "T", "M", 7, [&] { ran.push_back("OK"); }, [&] { ran.push_back("Cancel"); },
        [&] { ran.push_back("Retry"); });
    ASSERT_TRUE(shown());
    ASSERT_TRUE(driver().pressAlertButton(pressed)) << pressed;
    driver().settle();
    // Comparing the whole list catches a wrong handler, an extra one, or the right one running
    // twice.
    EXPECT_EQ(ran, std::vector<std::string>{pressed});
    EXPECT_FALSE(screen_->presentedViewController()) << pressed;
  }
}

TEST_F(UtilAlert, ANullHandlerOnlyCloses) {
  Util::sharedUtil().showAlertViewInController(screen_, "T", "M", 7, nullptr, nullptr, nullptr);
  ASSERT_TRUE(shown());
  EXPECT_TRUE(driver().pressAlertButton("Retry"));
  driver().settle();
  EXPECT_FALSE(screen_->presentedViewController());
}

TEST_F(UtilAlert, NoScreenShowsNothing) {
  Util::sharedUtil().showAlertViewInController(nullptr, "T", "M", 1, nullptr, nullptr, nullptr);
  // The fixture's screen must stay free of alerts too, so a null controller does not fall back to
  // it.
  EXPECT_FALSE(shown());
}

TEST_F(UtilAlert, TextInputCopiesTheTemplateAndOkPassesTheField) {
  // The template's settings are compared one by one with those of the field in the alert.
  auto model = std::make_shared<ui::TextField>();
  model->setKeyboardType(ui::KeyboardType::numberPad);
  model->setReturnKeyType(ui::ReturnKeyType::done);
  model->setSecureTextEntry(true);
  model->setTextAlignment(ui::TextAlignment::center);
  model->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::right);

  std::shared_ptr<ui::TextField> passed;
  bool okRan = false, cancelRan = false;
  Util::sharedUtil().showAlertViewInController(
      screen_, "PIN", "Enter your PIN", 3,
      [&](std::shared_ptr<ui::TextField> field) {
        okRan = true;
        passed = std::move(field);
      },
      [&] { cancelRan = true; }, nullptr, model);
  auto alert = shown();
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->textFields().size(), 1u);
  auto field = alert->textFields()[0];
  // The alert must hold a field of its own, not the caller's template object.
  EXPECT_NE(field, model);
  EXPECT_EQ(field->keyboardType(), ui::KeyboardType::numberPad);
  EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::done);
  EXPECT_TRUE(field->isSecureTextEntry());
  EXPECT_EQ(field->textAlignment(), ui::TextAlignment::center);
  EXPECT_EQ(field->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::right);
  EXPECT_EQ(buttons(*alert), (std::vector<std::pair<std::string, Style>>{{"Cancel", Style::cancel},
                                                                         {"OK", Style::defaultStyle}}));

  field->setText("1234");
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  driver().settle();
  EXPECT_TRUE(okRan);
  EXPECT_FALSE(cancelRan);
  // Pointer equality shows the handler gets the very field the user typed into, so its text can be
  // read there.
  ASSERT_EQ(passed, field);
  EXPECT_EQ(passed->text(), "1234");
}

TEST_F(UtilAlert, TextInputWithoutTemplatePassesNoField) {
  bool okRan = false;
  // Starts non-null, so the final null check proves that the handler was given a null field, not
  // that the variable was left untouched.
  std::shared_ptr<ui::TextField> passed = std::make_shared<ui::TextField>();
  Util::sharedUtil().showAlertViewInController(
      screen_, "T", "M", 1,
      [&](std::shared_ptr<ui::TextField> field) {
        okRan = true;
        passed = std::move(field);
      },
      nullptr, nullptr, nullptr);
  auto alert = shown();
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->textFields().empty());
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  driver().settle();
  EXPECT_TRUE(okRan);
  EXPECT_EQ(passed, nullptr);
}

}  // namespace
