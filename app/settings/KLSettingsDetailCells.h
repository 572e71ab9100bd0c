#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Any.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "settings/KLSettingsDetailsItem.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class SegmentedControl;
class Switch;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLTextField;
class KLUserChannel;

// The cells of the settings detail table. Each shows one row record (or a
// channel) and reports every user action as event 20 with "value" (a text)
// and "type" (the row's item type, or "deleteChannel" / "addChannel"); none
// changes a profile, device or category itself. Main thread only.

// The generic row: a caption and one control chosen by the row's input type.
class KLSettingsDetailGenericTableViewCell : public platform::ui::TableViewCell,
                                             public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "KLSettingsDetailGenericTableViewCell";
  static constexpr long kBorderTag = 345;

  KLSettingsDetailGenericTableViewCell();
  // Connects the text field's delegate (needs the cell owned by a shared pointer).
  void awakeFromNib() override;

  const std::shared_ptr<platform::ui::Label>& itemLabel() const { return itemLabel_; }
  const std::shared_ptr<platform::ui::Switch>& itemSwitch() const { return itemSwitch_; }
  const std::shared_ptr<platform::ui::SegmentedControl>& itemSegmentedControl() const { return itemSegmentedControl_; }
  const std::shared_ptr<KLTextField>& itemTextField() const { return itemTextField_; }
  const std::shared_ptr<platform::ui::Button>& avatarButton() const { return avatarButton_; }
  const std::shared_ptr<platform::ui::Button>& deleteButton() const { return deleteButton_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& textFieldWidthContstraint() const {
    return textFieldWidthContstraint_;
  }
  const std::shared_ptr<platform::ui::ImageView>& dropdownIndicatorImageView() const {
    return dropdownIndicatorImageView_;
  }
  std::uint64_t detailItemType() const { return detailItemType_; }

  void setDetailItem(const KLSettingsDetailsItemPtr& item);
  void showInputForType(std::uint64_t inputType, const std::string& text, long selectedIndex, bool enabled);
  void addItemTextFieldBorder();
  void showItemTextFieldBorder();
  void hideItemTextFieldBorder();

  void switchValueDidChange(platform::ui::Switch& sender);
  void segmentValueDidChange(platform::ui::SegmentedControl& sender);
  void deleteButtonEvent();

  bool textFieldShouldReturn(platform::ui::TextField& textField) override;
  bool shouldChangeCharactersInRange(platform::ui::TextField& textField, platform::ui::TextRange range,
                                     const std::string& replacement) override;

  void layoutSubviews() override;

 private:
  void post(const std::string& value);

  std::shared_ptr<platform::ui::Label> itemLabel_;
  std::shared_ptr<platform::ui::Switch> itemSwitch_;
  std::shared_ptr<platform::ui::SegmentedControl> itemSegmentedControl_;
  std::shared_ptr<KLTextField> itemTextField_;
  std::shared_ptr<platform::ui::Button> avatarButton_;
  std::shared_ptr<platform::ui::Button> deleteButton_;
  std::shared_ptr<platform::ui::LayoutConstraint> textFieldWidthContstraint_;
  std::shared_ptr<platform::ui::ImageView> dropdownIndicatorImageView_;
  std::uint64_t detailItemType_ = 0;
};

// One registered device: its icon by type, its description, and a delete
// button (none for a set-top box).
class KLSettingsDetailDeviceTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLSettingsDetailDeviceTableViewCell";

  KLSettingsDetailDeviceTableViewCell();

  const std::shared_ptr<platform::ui::ImageView>& deviceImageView() const { return deviceImageView_; }
  const std::shared_ptr<platform::ui::Label>& deviceLabel() const { return deviceLabel_; }
  const std::shared_ptr<platform::ui::Button>& deleteButton() const { return deleteButton_; }
  std::uint64_t detailItemType() const { return detailItemType_; }
  const platform::base::Any& deviceId() const { return deviceId_; }

  void setDetailItem(const KLSettingsDetailsItemPtr& item);
  void deleteDevice();
  void layoutSubviews() override;

  // The theme image of a device type ("" for unknown types).
  static std::string iconKeyForDeviceType(std::int64_t deviceType);

 private:
  std::shared_ptr<platform::ui::ImageView> deviceImageView_;
  std::shared_ptr<platform::ui::Label> deviceLabel_;
  std::shared_ptr<platform::ui::Button> deleteButton_;
  std::uint64_t detailItemType_ = 0;
  platform::base::Any deviceId_;
};

// One channel: number, logo, name, and either delete and add buttons (a
// channel-category page) or the parental-hidden switch (a profile page).
class KLSettingsDetailChannelTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLSettingsDetailChannelTableViewCell";

  KLSettingsDetailChannelTableViewCell();

  const std::shared_ptr<platform::ui::Label>& channelNumberLabel() const { return channelNumberLabel_; }
  const std::shared_ptr<platform::ui::Label>& channelNameLabel() const { return channelNameLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& channelImageView() const { return channelImageView_; }
  const std::shared_ptr<platform::ui::View>& separatorView() const { return separatorView_; }
  const std::shared_ptr<platform::ui::Switch>& parentalHiddenSwitch() const { return parentalHiddenSwitch_; }
  const std::shared_ptr<platform::ui::Button>& deleteButton() const { return deleteButton_; }
  const std::shared_ptr<platform::ui::Button>& addButton() const { return addButton_; }
  const std::shared_ptr<KLUserChannel>& currentChannel() const { return currentChannel_; }
  std::uint64_t detailItemType() const { return detailItemType_; }
  const KLSettingsDetailsItemPtr& detailItem() const { return detailItem_; }

  void setChannel(const std::shared_ptr<KLUserChannel>& channel, bool deleteButton, bool addButton);
  void setDetailItem(const KLSettingsDetailsItemPtr& item);
  void switchValueDidChange(platform::ui::Switch& sender);
  void deleteChannel();
  void addChannel();
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> channelNumberLabel_;
  std::shared_ptr<platform::ui::Label> channelNameLabel_;
  std::shared_ptr<platform::ui::ImageView> channelImageView_;
  std::shared_ptr<platform::ui::View> separatorView_;
  std::shared_ptr<platform::ui::Switch> parentalHiddenSwitch_;
  std::shared_ptr<platform::ui::Button> deleteButton_;
  std::shared_ptr<platform::ui::Button> addButton_;
  std::shared_ptr<KLUserChannel> currentChannel_;
  std::uint64_t detailItemType_ = 0;
  KLSettingsDetailsItemPtr detailItem_;
};

// A caption row, centred.
class KLSettingsDetailHeaderTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLSettingsDetailHeaderTableViewCell";

  KLSettingsDetailHeaderTableViewCell(platform::ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

  const std::shared_ptr<platform::ui::Label>& label() const { return label_; }
  void setHeaderItem(const KLSettingsDetailsItemPtr& item);

 private:
  std::shared_ptr<platform::ui::Label> label_;
};

// Posts event 20 as the cells do.
void postSettingsDetailEvent(const std::string& value, const platform::base::Any& type);

}  // namespace lumidor
