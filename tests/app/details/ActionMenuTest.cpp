// The action menus: one button per option, their heights, insets and
// colours on phone and tablet in both directions, and the handlers they
// send.
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

#include "core/KLThemeManager.h"
#include "details/KLContentOptionsEpgActionMenu.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

class RecordingDelegate : public KLContentOptionsActionMenuDelegate {
 public:
  bool respondsToOptionHandler(const std::string& handler) const override { return handler != "contentOptionActionShare:"; }
  void performOptionHandler(const std::string& handler, const std::shared_ptr<ui::Button>&) override {
    sent.push_back(handler);
  }
  std::vector<std::string> sent;
};

KLContentOptions menuOptions(std::initializer_list<std::pair<std::uint64_t, bool>> kinds) {
  KLContentOptions list;
  for (const auto& [type, enabled] : kinds) list.push_back(KLContentOptionAction::initWithType(type, enabled));
  return list;
}

class ActionMenu : public platform::testing::ScreenTest {};

TEST_F(ActionMenu, RowsAndInsetsOnEveryDevice) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto menu = std::make_shared<KLContentOptionsEpgActionMenu>(ui::Rect{0, 0, 300, 400});
    menu->setContentOptions(menuOptions({{KLContentOptionActionTypeWatchLive, true},
                                     {KLContentOptionActionTypeRecord, false},
                                     {KLContentOptionActionTypeSetReminder, true},
                                     {KLContentOptionActionTypeShare, true},
                                     {KLContentOptionActionTypeParentalLock, true}}));
    const double row = variant.tablet ? 30 : 20;
    EXPECT_DOUBLE_EQ(menu->optionsView()->contentSize().height, 5 * (10 + row));
    auto record = std::dynamic_pointer_cast<ui::Button>(menu->optionsView()->viewWithTag(101));
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->frame().origin.y, 10 + row + 10);
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(record->titleColorForState(ui::ControlStateNormal),
              KLThemeManager::sharedInstance().colorTextDisabled().value_or(ui::Color::clearColor()));
    EXPECT_DOUBLE_EQ(record->imageView()->alpha(), 0.5);
    EXPECT_EQ(record->currentTitle(), "Record");
    if (variant.rightToLeft) {
      EXPECT_EQ(record->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::right);
      EXPECT_DOUBLE_EQ(record->titleEdgeInsets().right, 10);
    } else {
      EXPECT_EQ(record->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::left);
      EXPECT_DOUBLE_EQ(record->titleEdgeInsets().left, row - 14);
    }
    // The icons stand in one column at the leading edge, each title after its icon.
    std::optional<double> column;
    for (const auto& subview : menu->optionsView()->subviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(subview);
      ASSERT_TRUE(button);
      button->layoutIfNeeded();
      const ui::Rect icon = button->imageView()->frame(), title = button->titleLabel()->frame();
      SCOPED_TRACE(button->currentTitle().value_or(""));
      if (!column) column = icon.midX();
      EXPECT_DOUBLE_EQ(icon.midX(), *column);
      if (variant.rightToLeft) {
        EXPECT_GT(icon.minX(), title.maxX());
        EXPECT_GT(icon.maxX(), button->bounds().width() - 2 - row);
      } else {
        EXPECT_LT(icon.maxX(), title.minX());
        EXPECT_LT(icon.minX(), 2 + row);
      }
    }
  }
  auto empty = std::make_shared<KLContentOptionsEpgActionMenu>(ui::Rect{0, 0, 300, 400});
  empty->setContentOptions({});
  EXPECT_DOUBLE_EQ(empty->optionsView()->contentSize().height, 0);
}

TEST_F(ActionMenu, NarrowerIconsMoveToTheWidestOnesCentreLine) {
  for (const bool rtl : {false, true}) {
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                    : ui::UserInterfaceLayoutDirection::leftToRight);
    ui::View holder(ui::Rect{0, 0, 200, 100});
    auto narrow = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, 0, 200, 30});
    narrow->setImage(pavkit::Pavkit::imageWithColor(ui::Color::clearColor(), {24, 24}), ui::ControlStateNormal);
    auto wide = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, 40, 200, 30});
    wide->setImage(pavkit::Pavkit::imageWithColor(ui::Color::clearColor(), {32, 32}), ui::ControlStateNormal);
    holder.addSubview(narrow);
    holder.addSubview(wide);
    KLContentOptionsActionMenu::p_centerButtonIconsInSuperView(holder, {32, 32});
    EXPECT_DOUBLE_EQ(rtl ? narrow->imageEdgeInsets().right : narrow->imageEdgeInsets().left, 4);
    EXPECT_DOUBLE_EQ(rtl ? narrow->titleEdgeInsets().right : narrow->titleEdgeInsets().left, 8);
    EXPECT_EQ(wide->imageEdgeInsets(), ui::EdgeInsets{});
  }
}

TEST_F(ActionMenu, PressedButtonsSendTheirHandlersOnlyWhenAnswered) {
  usePhone();
  auto menu = std::make_shared<KLContentOptionsVodActionMenu>(ui::Rect{0, 0, 500, 300});
  auto delegate = std::make_shared<RecordingDelegate>();
  menu->setDelegate(delegate);
  auto list = menuOptions({{KLContentOptionActionTypeWatch, true},
                       {KLContentOptionActionTypeShare, true},
                       {KLContentOptionActionTypeTrailer, false}});
  list.push_back(KLContentOptionAction::initWithType(25, true));
  menu->setContentOptions(list);
  for (int tag = 100; tag < 104; ++tag) {
    auto button = std::dynamic_pointer_cast<ui::Button>(menu->optionsView()->viewWithTag(tag));
    ASSERT_TRUE(button) << tag;
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  EXPECT_EQ(delegate->sent, std::vector<std::string>{"contentOptionActionWatch:"})
      << "share is not answered, the trailer is disabled and kind 25 has no handler";
  auto watch = menu->optionsView()->viewWithTag(100);
  EXPECT_GE(watch->frame().origin.x, 0);
  EXPECT_GT(menu->optionsView()->frame().origin.x, menu->imageView()->frame().origin.x)
      << "the poster leads, the buttons follow";
}

}  // namespace
}  // namespace lumidor
