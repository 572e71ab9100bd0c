// The themed text fields and dialog buttons: the language's direction, the
// theme's colours and fonts, and the underline drawn along the field's
// bottom edge however often it draws.
#include <gtest/gtest.h>

#include <memory>

#include "core/KLThemeManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/controls/KLCancelButton.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextField.h"
#include "shell/controls/KLTextFieldUnderlined.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

class ThemedControlsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ui::Device::currentDevice().reset();
    platform::dispatch::drainMain();
  }
  KLThemeManager& theme() { return KLThemeManager::sharedInstance(); }
};

TEST_F(ThemedControlsTest, TextFieldsFollowTheLanguagesDirection) {
  auto leftToRight = std::make_shared<KLTextField>(ui::Rect(0, 0, 200, 40));
  leftToRight->setText("Hello");
  EXPECT_EQ(leftToRight->textAlignment(), ui::TextAlignment::left);
  EXPECT_EQ(leftToRight->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::left);

  ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  // Latin text in a right-to-left app is still aligned right.
  auto rightToLeft = std::make_shared<KLTextField>();
  rightToLeft->setText("Hello");
  EXPECT_EQ(rightToLeft->textAlignment(), ui::TextAlignment::right);
  EXPECT_EQ(rightToLeft->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::right);
  // The look is taken once, when the field is made.
  EXPECT_EQ(leftToRight->textAlignment(), ui::TextAlignment::left);
}

TEST_F(ThemedControlsTest, PlaceholdersInTheDisabledTextColour) {
  ASSERT_TRUE(theme().colorTextDisabled());
  auto field = std::make_shared<KLTextField>();
  field->updatePlaceHolder("Server address");
  ASSERT_TRUE(field->attributedPlaceholder());
  auto runs = field->attributedPlaceholder()->runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(field->attributedPlaceholder()->string(), "Server address");
  EXPECT_EQ(runs[0].second.foregroundColor, theme().colorTextDisabled());
  EXPECT_FALSE(runs[0].second.font);  // the field's own font

  auto underlined = std::make_shared<KLTextFieldUnderlined>();
  underlined->setPlaceholderText("PIN");
  runs = underlined->attributedPlaceholder()->runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].second.foregroundColor, theme().colorTextDisabled());
  ASSERT_TRUE(runs[0].second.font);
  EXPECT_EQ(runs[0].second.font->fontName(), theme().fontWithFontSize(3, 0)->fontName());
  EXPECT_DOUBLE_EQ(runs[0].second.font->pointSize(), theme().fontWithFontSize(3, 0)->pointSize());
}

TEST_F(ThemedControlsTest, AnUnderlinedFieldShowsOneLineAtItsBottomEdgeHoweverOftenItDraws) {
  auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
  auto root = std::make_shared<ui::View>(window->bounds());
  window->addSubview(root);
  window->makeKeyAndVisible();
  auto field = std::make_shared<KLTextFieldUnderlined>(ui::Rect(20, 20, 200, 40));
  root->addSubview(field);
  ui::UIDriver driver(window);
  driver.settle();

  auto expectUnderline = [&](ui::Rect frame) {
    // The field's own sublayers: the underline alone.
    ASSERT_EQ(field->layer()->sublayers().size(), 1u) << driver.explain("one underline");
    auto line = field->layer()->sublayers()[0];
    EXPECT_EQ(line, field->underlineLayer());
    EXPECT_EQ(line->frame(), frame);
    EXPECT_DOUBLE_EQ(line->borderWidth(), 1);
    EXPECT_EQ(line->borderColor(), theme().colorBorder());
    // The field clips, so only the layer's top border row shows.
    EXPECT_TRUE(field->layer()->masksToBounds());
  };
  ASSERT_GE(field->drawCount(), 1);
  expectUnderline(ui::Rect(0, 39, 200, 40));
  for (int i = 0; i < 3; ++i) {
    field->setNeedsDisplay();
    driver.settle();
  }
  EXPECT_GE(field->drawCount(), 4);
  expectUnderline(ui::Rect(0, 39, 200, 40));

  // A taller, wider field draws its line along its new bottom edge; none is
  // left behind where the old edge was.
  field->setFrame(ui::Rect(20, 20, 300, 50));
  field->setNeedsDisplay();
  driver.settle();
  expectUnderline(ui::Rect(0, 49, 300, 50));

  EXPECT_EQ(field->textColor(), *theme().colorText());
  EXPECT_EQ(field->textAlignment(), ui::TextAlignment::center);
  EXPECT_EQ(field->contentVerticalAlignment(), ui::ControlContentVerticalAlignment::center);
  EXPECT_DOUBLE_EQ(field->font()->pointSize(), theme().fontWithFontSize(3, 0)->pointSize());
}

TEST_F(ThemedControlsTest, SaveAndCancelButtonsDifferOnlyInTheirBackground) {
  ASSERT_TRUE(theme().colorButton() && theme().colorButtonLight());
  ASSERT_NE(*theme().colorButton(), *theme().colorButtonLight());
  auto cancel = std::make_shared<KLCancelButton>(ui::Rect(0, 0, 120, 44));
  auto save = std::make_shared<KLSaveButton>(ui::Rect(130, 0, 120, 44));
  EXPECT_EQ(cancel->backgroundColor(), theme().colorButton());
  EXPECT_EQ(save->backgroundColor(), theme().colorButtonLight());
  for (const std::shared_ptr<ui::Button>& button : {std::shared_ptr<ui::Button>(cancel), std::shared_ptr<ui::Button>(save)}) {
    EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), *theme().colorText());
    EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 5);
    EXPECT_TRUE(button->layer()->masksToBounds());
    EXPECT_EQ(button->titleLabel()->font()->fontName(), theme().fontWithFontSize(2, 0)->fontName());
    EXPECT_DOUBLE_EQ(button->titleLabel()->font()->pointSize(), theme().fontWithFontSize(2, 0)->pointSize());
  }
  // Made without a frame (as a layout file makes them) they look the same.
  auto plain = std::make_shared<KLSaveButton>();
  EXPECT_EQ(plain->backgroundColor(), theme().colorButtonLight());
  EXPECT_DOUBLE_EQ(plain->layer()->cornerRadius(), 5);
}

}  // namespace
}  // namespace lumidor
