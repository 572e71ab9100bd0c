/*
 * Builds, lays out and fills the rows of the settings detail table and turns what the user does on
 * them into settings events. The table hands a cell a row record or a channel; the cell copies its
 * texts and states into the controls and remembers the item type. A later toggle, edit or button
 * press goes out through postSettingsDetailEvent with that type, so a cell must be filled before
 * its events mean anything. The generic cell wires its controls in awakeFromNib, the device and
 * channel cells in their constructors, and the caption cell posts nothing. Apart from the caption,
 * views are placed by hand in layoutSubviews.
 */
#include "settings/KLSettingsDetailCells.h"

#include <algorithm>

#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "middleware/signin/UserDevice.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Any.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextMetrics.h"
#include "settings/KLSignInSupport.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLTextField.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;

namespace {

// Asked again at each call, not cached. The alignments and insets set in the constructors are
// therefore fixed when a cell is made, while showInputForType picks the arrow's side anew on each
// fill.
bool settingsCellRtl() { return pavkit::Pavkit::isRTL(); }

// Insets given from the leading and trailing sides, mirrored in right-to-left.
ui::EdgeInsets settingsCellLeadingInsets(double top, double leading, double bottom, double trailing) {
  // EdgeInsets takes top, left, bottom, right, so mirroring swaps the second and fourth values.
  // For (20, 35, 20, 5) the left inset is 35 and the right 5 in left-to-right, and the other way
  // round in right-to-left.
  return settingsCellRtl() ? ui::EdgeInsets{top, trailing, bottom, leading} : ui::EdgeInsets{top, leading, bottom, trailing};
}

ui::TextAlignment settingsCellTrailingAlignment() { return settingsCellRtl() ? ui::TextAlignment::left : ui::TextAlignment::right; }

// Turns off the highlight and the background, so that what lies behind the table shows through.
// Taps on a row still matter: the table's didSelectRowAtIndexPath opens the pickers.
void clearSettingsCell(ui::TableViewCell& cell) {
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  cell.setBackgroundColor(ui::Color::clearColor());
}

}  // namespace

// The type is an Any because it comes in two shapes: a number for an item type, or a text for the
// channel cell's add and delete buttons. A listener has to tell the two apart before reading it.
void postSettingsDetailEvent(const std::string& value, const Any& type) {
  KLEventManager::postEvent(KLEventSettingsDidUpdateDetailItem, Dictionary{{"value", value}, {"type", type}});
}

// ---- Generic cell ----

KLSettingsDetailGenericTableViewCell::KLSettingsDetailGenericTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  clearSettingsCell(*this);
  auto& theme = KLThemeManager::sharedInstance();
  itemLabel_ = std::make_shared<ui::Label>();
  itemLabel_->setFont(theme.fontWithFontSize(2, 0));
  itemLabel_->setTextColor(theme.colorText());
  itemLabel_->setTextAlignment(leadingAlignment());
  itemSwitch_ = std::make_shared<ui::Switch>();
  // The order of the titles is a contract: settingsAboutMePage selects segment 0 for gender 1 and
  // segment 1 otherwise. The titles are localized and are also what segmentValueDidChange sends,
  // so the posted value changes with the language.
  itemSegmentedControl_ = std::make_shared<ui::SegmentedControl>(
      std::vector<std::string>{localized("RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_GENDER_MALE"),
                               localized("RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_GENDER_FEMALE")});
  itemSegmentedControl_->setTintColor(theme.colorCheckbox());
  ui::TextAttributes segmentTitles;
  segmentTitles.foregroundColor = theme.colorText();
  itemSegmentedControl_->setTitleTextAttributes(segmentTitles, ui::ControlStateNormal);
  itemTextField_ = std::make_shared<KLTextField>();
  itemTextField_->setFont(theme.fontWithFontSize(2, 0));
  itemTextField_->setTextColor(theme.colorText());
  itemTextField_->setReturnKeyType(ui::ReturnKeyType::done);
  // The side views carry the dropdown arrow of date and list rows, whose field is disabled and so
  // not being edited. The mode must not depend on editing, or the arrow would be missing there.
  itemTextField_->setLeftViewMode(ui::TextFieldViewMode::always);
  itemTextField_->setRightViewMode(ui::TextFieldViewMode::always);
  itemTextField_->setTextAlignment(settingsCellTrailingAlignment());
  itemTextField_->setContentHorizontalAlignment(settingsCellRtl() ? ui::ControlContentHorizontalAlignment::left
                                                      : ui::ControlContentHorizontalAlignment::right);
  const bool pad = pavkit::Pavkit::isPad();
  itemTextField_->setFrame(ui::Rect(0, 0, pad ? 300 : 180, 30));
  // Serves as the store of the field's width: layoutSubviews reads its constant to size the field,
  // the border and the caption. Changing the constant therefore takes effect at the next layout,
  // while a frame set directly on the field is overwritten.
  textFieldWidthContstraint_ = ui::LayoutConstraint::constraintWithItem(
      itemTextField_, ui::LayoutAttribute::width, ui::LayoutRelation::equal, nullptr,
      ui::LayoutAttribute::notAnAttribute, 1, pad ? 300 : 180);
  auto indicator = ui::imageNamed("dropdownIndicator");
  const ui::Size indicatorSize = indicator ? indicator->size() : ui::Size(10, 6);
  // The view is 20 wider than the arrow and centres it, which leaves 10 on each side between the
  // text and the field's edge. If the image is missing, a 10 by 6 size stands in, giving a view of
  // 30 by 6.
  dropdownIndicatorImageView_ =
      std::make_shared<ui::ImageView>(ui::Rect(0, 0, indicatorSize.width + 20, indicatorSize.height));
  dropdownIndicatorImageView_->setImage(indicator);
  dropdownIndicatorImageView_->setContentMode(ui::ContentMode::center);
  deleteButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  deleteButton_->setImage(KLImageHelper::getImageForKey("closePopupIcon"), ui::ControlStateNormal);
  // layoutSubviews makes this button 80 wide and as high as the row. The insets take 35 and 5 from
  // the width, leaving 40 for the icon and pushing it towards the outer edge while the whole area
  // stays tappable.
  deleteButton_->setContentEdgeInsets(settingsCellLeadingInsets(20, 35, 20, 5));
  deleteButton_->setAccessibilityLabel("settings delete");
  avatarButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  avatarButton_->setImage(KLImageHelper::getImageForKey("defaultImageAvatar"), ui::ControlStateNormal);
  avatarButton_->setBackgroundColor(ui::Color::whiteColor());
  avatarButton_->setClipsToBounds(true);
  // Half the side that layoutSubviews gives the button, which makes the picture round: 65 / 2 =
  // 32.5 on a pad and 30 / 2 = 15 on a phone. Change the two places together.
  avatarButton_->layer()->setCornerRadius(pad ? 32.5 : 15);
  // The button serves as a picture here. The avatar picker is opened by the table when the row
  // itself is tapped, so the button must not take the touch.
  avatarButton_->setUserInteractionEnabled(false);
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           itemLabel_, itemSwitch_, itemSegmentedControl_, itemTextField_, deleteButton_, avatarButton_}) {
    contentView()->addSubview(v);
  }
  // The border has to exist before showInputForType runs, since that method shows or hides it by
  // looking up its tag and does nothing when the tag is not found.
  addItemTextFieldBorder();
  // The None type matches no control, so a new cell starts with the switch, segments, field,
  // avatar and delete button hidden until setDetailItem picks one.
  showInputForType(KLSettingsInputTypeNone, "", 0, false);
}

// Needs a cell already owned by a shared pointer, because shared_from_this cannot work inside the
// constructor. Until this has run, the switch, segments, delete button and text field show their
// values but post nothing.
void KLSettingsDetailGenericTableViewCell::awakeFromNib() {
  auto self = std::static_pointer_cast<KLSettingsDetailGenericTableViewCell>(shared_from_this());
  // The controls belong to the cell and keep these handlers. A strong pointer captured here would
  // make the cell hold itself alive through its own controls, so the handlers lock a weak one when
  // they fire.
  std::weak_ptr<KLSettingsDetailGenericTableViewCell> weak = self;
  itemTextField_->setDelegate(self);
  itemSwitch_->addTarget(
      this,
      [weak](ui::Control& sender, const ui::Event*) {
        if (auto cell = weak.lock()) cell->switchValueDidChange(static_cast<ui::Switch&>(sender));
      },
      ui::ControlEventValueChanged);
  itemSegmentedControl_->addTarget(
      this,
      [weak](ui::Control& sender, const ui::Event*) {
        if (auto cell = weak.lock()) cell->segmentValueDidChange(static_cast<ui::SegmentedControl&>(sender));
      },
      ui::ControlEventValueChanged);
  deleteButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto cell = weak.lock()) cell->deleteButtonEvent(); },
      ui::ControlEventTouchUpInside);
}

void KLSettingsDetailGenericTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView()->bounds();
  const double w = bounds.size.width;
  const double h = bounds.size.height;
  const bool pad = pavkit::Pavkit::isPad();
  const double margin = pad ? 20 : 10;
  const double fieldWidth = textFieldWidthContstraint_->constant();
  const double fieldHeight = pad ? 36 : 30;
  // Places a control against the trailing margin, centred in height. On a phone with a 320 wide,
  // 44 high row, the 180 by 30 field starts at x = 320 - 10 - 180 = 130 and y = 7, before
  // leadingFrame adapts it to the reading direction.
  auto trailing = [&](double width, double height) {
    return leadingFrame(ui::Rect(w - margin - width, (h - height) / 2, width, height), w);
  };
  itemTextField_->setFrame(trailing(fieldWidth, fieldHeight));
  // The constructor places the border for a field 30 high, but on a pad the field becomes 36 high
  // here. Setting the frame again keeps the line on the bottom edge, at y = 33 instead of 27.
  if (auto border = itemTextField_->viewWithTag(kBorderTag)) {
    border->setFrame(ui::Rect(0, fieldHeight - 3, fieldWidth, 3));
  }
  const ui::Size switchSize = itemSwitch_->sizeThatFits(ui::Size());
  itemSwitch_->setFrame(trailing(switchSize.width, switchSize.height));
  itemSegmentedControl_->setFrame(trailing(pad ? 220 : 150, pad ? 32 : 26));
  const double avatar = pad ? 65 : 30;
  avatarButton_->setFrame(trailing(avatar, avatar));
  deleteButton_->setFrame(leadingFrame(ui::Rect(w - 80, 0, 80, h), w));
  // Reserves caption room by the control in use: the field's width, 240 for segments, or 100 for
  // the rest. With a 320 wide phone row and a text field the caption gets 320 - 180 - 30 = 110,
  // ending at 120, ten short of the field. This depends on the hidden flags, which is why
  // showInputForType asks for a new layout. The maximum with 0 keeps a narrow row from giving a
  // negative width.
  const double controlWidth = itemTextField_->isHidden() ? (itemSegmentedControl_->isHidden() ? 100 : 240) : fieldWidth;
  itemLabel_->setFrame(leadingFrame(ui::Rect(margin, 0, std::max(0.0, w - controlWidth - 3 * margin), h), w));
}

// Draws an open bracket under the field: a one-point line at the bottom with a three-point tick at
// each end. The tag marks it as added, so a second call changes nothing. It starts hidden, and the
// masks let the line stretch and the right tick stay at the right edge when the width changes.
void KLSettingsDetailGenericTableViewCell::addItemTextFieldBorder() {
  if (itemTextField_->viewWithTag(kBorderTag)) return;
  const ui::Rect field = itemTextField_->bounds();
  auto border = std::make_shared<ui::View>(ui::Rect(0, field.size.height - 3, field.size.width, 3));
  border->setTag(kBorderTag);
  border->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  border->setHidden(true);
  border->setBackgroundColor(ui::Color::clearColor());
  const auto grey = ui::Color::darkGrayColor();
  auto left = std::make_shared<ui::View>(ui::Rect(0, 0, 1, 3));
  auto right = std::make_shared<ui::View>(ui::Rect(field.size.width - 1, 0, 1, 3));
  right->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  auto line = std::make_shared<ui::View>(ui::Rect(0, 2, field.size.width, 1));
  line->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  for (const auto& part : {left, right, line}) {
    part->setBackgroundColor(grey);
    border->addSubview(part);
  }
  itemTextField_->addSubview(border);
}

void KLSettingsDetailGenericTableViewCell::showItemTextFieldBorder() {
  if (auto border = itemTextField_->viewWithTag(kBorderTag)) border->setHidden(false);
}

void KLSettingsDetailGenericTableViewCell::hideItemTextFieldBorder() {
  if (auto border = itemTextField_->viewWithTag(kBorderTag)) border->setHidden(true);
}

// A null record leaves the cell as it was, with the previous row's contents. The type is stored
// here because the events posted later carry it, and a reused cell would otherwise report under
// its former row's type.
void KLSettingsDetailGenericTableViewCell::setDetailItem(const KLSettingsDetailsItemPtr& item) {
  if (!item) return;
  itemTextField_->updatePlaceHolder(item->title());
  itemTextField_->setAccessibilityLabel(item->title() + " field");
  itemSwitch_->setAccessibilityLabel(item->title() + " switch");
  detailItemType_ = item->type();
  itemLabel_->setText(item->title());
  setAccessibilityLabel(item->title());
  showInputForType(item->inputType(), item->inputText(), item->selectedIndex(), item->editable());
}

// Shows the one control that fits the input type and hides the others, which matters when a cell
// is reused for another kind of row. The selected index doubles as the state of a switch, where 1
// means on, and as the segment number. For an avatar row the text is the picture's address.
void KLSettingsDetailGenericTableViewCell::showInputForType(std::uint64_t inputType, const std::string& text,
                                                            long selectedIndex, bool enabled) {
  const bool isText = inputType == KLSettingsInputTypeText;
  const bool isChoice = inputType == KLSettingsInputTypeDate || inputType == KLSettingsInputTypeList;
  itemTextField_->setHidden(!(isText || isChoice));
  itemSwitch_->setHidden(inputType != KLSettingsInputTypeSwitch);
  deleteButton_->setHidden(inputType != KLSettingsInputTypeDelete);
  itemSegmentedControl_->setHidden(inputType != KLSettingsInputTypeSegments);
  avatarButton_->setHidden(inputType != KLSettingsInputTypeAvatar);
  if (isText) {
    itemTextField_->setEnabled(enabled);
    itemTextField_->setText(text);
    enabled ? showItemTextFieldBorder() : hideItemTextFieldBorder();
    // A reused cell may still carry the arrow of a date or list row, so a text row clears both
    // sides.
    itemTextField_->setLeftView(nullptr);
    itemTextField_->setRightView(nullptr);
  } else if (isChoice) {
    // Date and list values are not typed: the table opens a picker when the row is tapped. The
    // field stays disabled whatever the caller asked for, and the arrow stands at the trailing
    // side.
    itemTextField_->setEnabled(false);
    itemTextField_->setText(text);
    hideItemTextFieldBorder();
    itemTextField_->setLeftView(settingsCellRtl() ? dropdownIndicatorImageView_ : nullptr);
    itemTextField_->setRightView(settingsCellRtl() ? nullptr : dropdownIndicatorImageView_);
  } else if (inputType == KLSettingsInputTypeSwitch) {
    itemSwitch_->setOn(selectedIndex == 1);
    itemSwitch_->setEnabled(enabled);
    itemSwitch_->setTintColor(ui::Color::whiteColor());
    itemSwitch_->setOnTintColor(KLThemeManager::sharedInstance().colorCheckbox());
  } else if (inputType == KLSettingsInputTypeSegments) {
    itemSegmentedControl_->setSelectedSegmentIndex(selectedIndex);
    itemSegmentedControl_->setEnabled(enabled);
  } else if (inputType == KLSettingsInputTypeAvatar) {
    // An empty address is passed on as no address at all, not as an empty string.
    KLImageHelper::loadImage(text.empty() ? std::nullopt : std::optional<std::string>(text), avatarButton_, 0);
  }
  setNeedsLayout();
}

void KLSettingsDetailGenericTableViewCell::post(const std::string& value) {
  postSettingsDetailEvent(value, Any(detailItemType_));
}

void KLSettingsDetailGenericTableViewCell::switchValueDidChange(ui::Switch& sender) { post(sender.isOn() ? "on" : "off"); }

// Sends the segment's localized title, not its index. A selection without a title is sent as an
// empty text.
void KLSettingsDetailGenericTableViewCell::segmentValueDidChange(ui::SegmentedControl& sender) {
  post(sender.titleForSegmentAtIndex(sender.selectedSegmentIndex()).value_or(""));
}

void KLSettingsDetailGenericTableViewCell::deleteButtonEvent() { post("delete"); }

// Sends the final text and then closes the keyboard. For a new profile's name this is the one
// event the field sends, since shouldChangeCharactersInRange stays silent for that type.
bool KLSettingsDetailGenericTableViewCell::textFieldShouldReturn(ui::TextField& textField) {
  post(textField.text());
  textField.resignFirstResponder();
  return true;
}

bool KLSettingsDetailGenericTableViewCell::shouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                         const std::string& replacement) {
  // A new profile's name is sent on return only.
  if (detailItemType_ == KLSettingsDetailsItemTypeNewUserName) return true;
  // The field still holds the old text at this point, so the text it is about to have is worked
  // out here and posted. Decoding to 32-bit characters makes the range count characters, not
  // bytes: in "Ana", replacing one character at 1 with "nn" posts "Anna". A range past the end is
  // clamped, so location 5 in a three-character text becomes 3 with length 0, an append. Returning
  // true lets the field make the same edit itself.
  std::u32string characters = ui::TextMetrics::decode(textField.text());
  range.location = std::min(range.location, characters.size());
  range.length = std::min(range.length, characters.size() - range.location);
  characters.replace(range.location, range.length, ui::TextMetrics::decode(replacement));
  post(ui::TextMetrics::encode(characters));
  return true;
}

// ---- Device cell ----

KLSettingsDetailDeviceTableViewCell::KLSettingsDetailDeviceTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  clearSettingsCell(*this);
  auto& theme = KLThemeManager::sharedInstance();
  deviceLabel_ = std::make_shared<ui::Label>();
  deviceLabel_->setFont(theme.fontWithFontSize(2, 0));
  deviceLabel_->setTextColor(theme.colorText());
  deviceLabel_->setTextAlignment(leadingAlignment());
  deviceImageView_ = std::make_shared<ui::ImageView>();
  deviceImageView_->setContentMode(pavkit::Pavkit::isPad() ? ui::ContentMode::center : ui::ContentMode::scaleAspectFit);
  deviceImageView_->setClipsToBounds(true);
  deleteButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  deleteButton_->setTitle("", ui::ControlStateNormal);
  deleteButton_->setImage(KLImageHelper::getImageForKey("closePopupIconGray"), ui::ControlStateNormal);
  deleteButton_->setContentEdgeInsets(ui::EdgeInsets{5, 5, 5, 5});
  deleteButton_->setBackgroundColor(ui::Color::blackColor());
  deleteButton_->setAccessibilityLabel("settings delete device");
  contentView()->addSubview(deviceImageView_);
  contentView()->addSubview(deviceLabel_);
  contentView()->addSubview(deleteButton_);
  // Wired in the constructor, unlike the generic cell, so this cell needs no awakeFromNib call to
  // report its button.
  deleteButton_->addTarget(
      this,
      [this](ui::Control&, const ui::Event*) { deleteDevice(); },
      ui::ControlEventTouchUpInside);
}

// Several types share a picture: 2 and 4 the tablet, 5 and 6 the set-top box. A type without a
// case, including the 0 that setDetailItem uses for a missing device, gives an empty key.
std::string KLSettingsDetailDeviceTableViewCell::iconKeyForDeviceType(std::int64_t deviceType) {
  switch (deviceType) {
    case 1:
      return "deviceiPhoneIcon";
    case 2:
    case 4:
      return "deviceTabletIcon";
    case 3:
      return "deviceAndroidIcon";
    case 5:
    case 6:
      return "deviceStbIcon";
    default:
      return "";
  }
}

void KLSettingsDetailDeviceTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().size.width;
  const double h = contentView()->bounds().size.height;
  const bool pad = pavkit::Pavkit::isPad();
  const double icon = pad ? 48 : 30;
  const double margin = pad ? 20 : 10;
  deviceImageView_->setFrame(leadingFrame(ui::Rect(margin, (h - icon) / 2, icon, icon), w));
  const double button = pad ? 36 : 28;
  deleteButton_->setFrame(leadingFrame(ui::Rect(w - margin - button, (h - button) / 2, button, button), w));
  // The caption starts one margin after the icon: on a phone 2 * 10 + 30 = 50. Its width also
  // leaves out the delete button and a margin on each side of it, even when that button is hidden.
  const double labelX = margin * 2 + icon;
  deviceLabel_->setFrame(leadingFrame(ui::Rect(labelX, 0, std::max(0.0, w - labelX - button - 2 * margin), h), w));
}

void KLSettingsDetailDeviceTableViewCell::setDetailItem(const KLSettingsDetailsItemPtr& item) {
  if (!item) return;
  detailItemType_ = item->type();
  // The device travels as the first object in the row's items, as settingsDevicesPage puts it
  // there. A row without items has a null id and type 0, so the text still shows.
  auto device = item->items().empty() ? nullptr : item->items().front().getObject<UserDevice>();
  deviceId_ = device ? Any(device->id()) : Any();
  deviceLabel_->setText(item->inputText());
  setAccessibilityLabel(item->inputText());
  const auto type = device ? static_cast<std::int64_t>(device->type()) : 0;
  deviceImageView_->setImage(KLImageHelper::getImageForKey(iconKeyForDeviceType(type)));
  // A set-top box cannot be deleted from here.
  deleteButton_->setHidden(type == 6);
}

void KLSettingsDetailDeviceTableViewCell::deleteDevice() {
  // The id goes out as decimal text, for example 17 as "17", and a null id as an empty text. The
  // row's own item type goes with it.
  postSettingsDetailEvent(deviceId_.isNull() ? std::string() : std::to_string(deviceId_.intValue()),
                          Any(detailItemType_));
}

// ---- Channel cell ----

KLSettingsDetailChannelTableViewCell::KLSettingsDetailChannelTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  clearSettingsCell(*this);
  auto& theme = KLThemeManager::sharedInstance();
  separatorView_ = std::make_shared<ui::View>();
  separatorView_->setBackgroundColor(theme.colorSeparator());
  channelNameLabel_ = std::make_shared<ui::Label>();
  channelNameLabel_->setFont(theme.fontWithFontSize(2, 0));
  channelNameLabel_->setTextColor(theme.colorText());
  channelNameLabel_->setTextAlignment(leadingAlignment());
  channelNumberLabel_ = std::make_shared<ui::Label>();
  channelNumberLabel_->setFont(theme.fontWithFontSize(1, 4));
  channelNumberLabel_->setTextColor(theme.colorText());
  channelNumberLabel_->setTextAlignment(ui::TextAlignment::center);
  channelImageView_ = std::make_shared<ui::ImageView>();
  channelImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  channelImageView_->setClipsToBounds(true);
  parentalHiddenSwitch_ = std::make_shared<ui::Switch>();
  parentalHiddenSwitch_->setOnTintColor(theme.colorCheckbox());
  deleteButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  deleteButton_->setImage(KLImageHelper::getImageForKey("closePopupIcon"), ui::ControlStateNormal);
  deleteButton_->setContentEdgeInsets(ui::EdgeInsets{12, 5, 12, 5});
  deleteButton_->setAccessibilityLabel("settings remove channel");
  addButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  addButton_->setImage(KLImageHelper::getImageForKey("addIcon"), ui::ControlStateNormal);
  addButton_->setContentEdgeInsets(ui::EdgeInsets{12, 5, 12, 5});
  addButton_->setAccessibilityLabel("settings add channel");
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           separatorView_, channelNumberLabel_, channelImageView_, channelNameLabel_, parentalHiddenSwitch_,
           deleteButton_, addButton_}) {
    contentView()->addSubview(v);
  }
  // The switch and the two buttons are wired together although a row shows one group or the other.
  // setChannel and setDetailItem decide which by hiding, so a hidden control sends nothing.
  parentalHiddenSwitch_->addTarget(
      this, [this](ui::Control& sender, const ui::Event*) { switchValueDidChange(static_cast<ui::Switch&>(sender)); },
      ui::ControlEventValueChanged);
  deleteButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { deleteChannel(); }, ui::ControlEventTouchUpInside);
  addButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { addChannel(); }, ui::ControlEventTouchUpInside);
}

void KLSettingsDetailChannelTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().size.width;
  const double h = contentView()->bounds().size.height;
  const bool pad = pavkit::Pavkit::isPad();
  const double margin = pad ? 20 : 10;
  const double number = pad ? 44 : 32;
  const double logo = pad ? 60 : 40;
  channelNumberLabel_->setFrame(leadingFrame(ui::Rect(margin, 0, number, h), w));
  separatorView_->setFrame(leadingFrame(ui::Rect(margin + number + 4, h * 0.2, 1, h * 0.6), w));
  channelImageView_->setFrame(leadingFrame(ui::Rect(margin + number + 12, h * 0.15, logo, h * 0.7), w));
  const double button = pad ? 44 : 34;
  addButton_->setFrame(leadingFrame(ui::Rect(w - margin - button, 0, button, h), w));
  deleteButton_->setFrame(leadingFrame(ui::Rect(w - margin - 2 * button - 6, 0, button, h), w));
  const ui::Size switchSize = parentalHiddenSwitch_->sizeThatFits(ui::Size());
  // The switch takes the same trailing place as the add button. They do not collide because
  // setChannel hides the switch, and setDetailItem shows it only after asking for both buttons to
  // be hidden.
  parentalHiddenSwitch_->setFrame(
      leadingFrame(ui::Rect(w - margin - switchSize.width, (h - switchSize.height) / 2, switchSize.width, switchSize.height), w));
  // The logo starts 12 after the number column, so the 24 here leaves another 12 before the name:
  // on a phone the logo ends at 94 and the name starts at 106. The name's width keeps room for two
  // buttons whether they are shown or not.
  const double nameX = margin + number + logo + 24;
  channelNameLabel_->setFrame(leadingFrame(ui::Rect(nameX, 0, std::max(0.0, w - nameX - 2 * button - 2 * margin), h), w));
}

// Fills the row for a category page, with the switch hidden. A null channel gives empty texts and
// no logo, and deleteChannel and addChannel then do nothing because currentChannel_ is null.
void KLSettingsDetailChannelTableViewCell::setChannel(const std::shared_ptr<KLUserChannel>& channel, bool deleteButton,
                                                      bool addButton) {
  currentChannel_ = channel;
  channelNumberLabel_->setText(channel ? ChannelViewModel::initWithChannel(channel)->channelNumber() : std::string());
  const std::string name = channel ? channel->name().value_or("") : std::string();
  channelNameLabel_->setText(name);
  setAccessibilityLabel(name);
  parentalHiddenSwitch_->setHidden(true);
  deleteButton_->setHidden(!deleteButton);
  addButton_->setHidden(!addButton);
  // Cleared before loading so that a reused row does not show the former channel's logo while the
  // new one is on its way.
  channelImageView_->setImage(nullptr);
  KLImageHelper::loadImage(channel ? channel->iconUrl() : std::nullopt, channelImageView_, 1);
}

void KLSettingsDetailChannelTableViewCell::setDetailItem(const KLSettingsDetailsItemPtr& item) {
  detailItem_ = item;
  if (!item) return;
  detailItemType_ = item->type();
  auto channel = item->items().empty() ? nullptr : item->items().front().getObject<KLUserChannel>();
  // Has to come before the switch is shown, since setChannel hides it. Both buttons are off
  // because a profile row only hides or shows a channel.
  setChannel(channel, false, false);
  parentalHiddenSwitch_->setHidden(false);
  parentalHiddenSwitch_->setOn(item->selectedIndex() == 1);
}

// The state is written to the record as well as posted: when the row scrolls away and comes back,
// setDetailItem sets the switch from that record and would otherwise restore the old position.
void KLSettingsDetailChannelTableViewCell::switchValueDidChange(ui::Switch& sender) {
  // The row keeps the state before the table hears of it.
  if (detailItem_) detailItem_->setSelectedIndex(sender.isOn() ? 1 : 0);
  postSettingsDetailEvent(sender.isOn() ? "on" : "off", Any(detailItemType_));
}

void KLSettingsDetailChannelTableViewCell::deleteChannel() {
  if (!currentChannel_) return;
  // The value is the channel's id, and the type is a text in place of the numeric item type, as in
  // addChannel.
  postSettingsDetailEvent(std::to_string(currentChannel_->id().intValue()), Any("deleteChannel"));
}

void KLSettingsDetailChannelTableViewCell::addChannel() {
  if (!currentChannel_) return;
  postSettingsDetailEvent(std::to_string(currentChannel_->id().intValue()), Any("addChannel"));
}

// ---- Caption cell ----

KLSettingsDetailHeaderTableViewCell::KLSettingsDetailHeaderTableViewCell(ui::TableViewCellStyle style,
                                                                         std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
  clearSettingsCell(*this);
  auto& theme = KLThemeManager::sharedInstance();
  // The label takes the cell's size at creation and follows later changes through its autoresizing
  // mask, so this cell needs no layoutSubviews of its own.
  label_ = std::make_shared<ui::Label>(bounds());
  label_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  label_->setFont(theme.fontWithFontSize(2, 0));
  label_->setTextColor(theme.colorText());
  label_->setTextAlignment(ui::TextAlignment::center);
  contentView()->addSubview(label_);
}

// A null record empties the caption, so a reused cell does not keep an old one.
void KLSettingsDetailHeaderTableViewCell::setHeaderItem(const KLSettingsDetailsItemPtr& item) {
  label_->setText(item ? item->title() : std::string());
}

}  // namespace lumidor
