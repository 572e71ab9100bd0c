/*
 * Lets the user pick one value from a wheel, a date, or a set of channel categories by switches,
 * all in the same view. setData is the entry point: it stores the data, type and default, makes
 * the control the type needs and hides the others, and the table and wheel callbacks then read
 * that state. Wheel and date choices go to the delegate at once. A category switch instead finds
 * its picker through the view tree and leaves a "+" or "-" mark there, and getSelectedData turns
 * the marks into the net changes.
 */
#include "settings/KLSettingsPickerViewController.h"

#include "channeldata/KLUserChannelCategory.h"
#include "core/KLLanguage.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLAvatar.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "settings/KLSignInSupport.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;

namespace {

// Null matches nothing, not even another Null, so a missing default leaves the wheel without a
// preselected row.
bool settingsPickerSameNumber(const Any& a, const Any& b) { return !a.isNull() && !b.isNull() && a.intValue() == b.intValue(); }

}  // namespace

// ---- Switch cell ----

KLSettingsChannelCategoryPickerTableViewCell::KLSettingsChannelCategoryPickerTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  auto& theme = KLThemeManager::sharedInstance();
  nameLabel_ = std::make_shared<ui::Label>();
  nameLabel_->setFont(theme.fontWithFontSize(1, 0));
  nameLabel_->setTextColor(ui::Color::blackColor());
  nameLabel_->setTextAlignment(ui::TextAlignment::natural);
  addSwitch_ = std::make_shared<ui::Switch>();
  addSwitch_->setOn(false);
  addSwitch_->setOnTintColor(theme.colorCheckbox());
  contentView()->addSubview(nameLabel_);
  contentView()->addSubview(addSwitch_);
  addSwitch_->addTarget(this, [this](ui::Control&, const ui::Event*) { selectChannelCategory(); },
                        ui::ControlEventValueChanged);
}

void KLSettingsChannelCategoryPickerTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().size.width;
  const double h = contentView()->bounds().size.height;
  const ui::Size size = addSwitch_->sizeThatFits(ui::Size());
  // With a content width of 300, a height of 44 and a switch of 50 by 30, the switch sits at x
  // 240, y 7 and the label runs from 10 to 230, ending 10 short of the switch. Both frames are
  // worked out from the left and then passed through leadingFrame with the width.
  addSwitch_->setFrame(leadingFrame(ui::Rect(w - 10 - size.width, (h - size.height) / 2, size.width, size.height), w));
  nameLabel_->setFrame(leadingFrame(ui::Rect(10, 0, std::max(0.0, w - size.width - 30), h), w));
}

void KLSettingsChannelCategoryPickerTableViewCell::setCategory(const std::shared_ptr<KLUserChannelCategory>& category,
                                                              bool selected) {
  // Kept for selectChannelCategory, which sends it to the picker. Id, name and switch have to be
  // replaced together, since a reused cell still holds those of its last row.
  categoryId_ = category ? category->id() : Any();
  const std::string name = category ? category->name().value_or("") : std::string();
  nameLabel_->setText(name);
  addSwitch_->setAccessibilityLabel(name);
  addSwitch_->setOn(selected);
}

// Climbs the view tree to the table that shows this cell and takes its data source as the picker.
// It gives nullptr while the cell isn't in such a table. The raw pointer doesn't keep the picker
// alive, so use it at once and don't store it.
KLSettingsPickerViewController* KLSettingsChannelCategoryPickerTableViewCell::parentTableViewController() const {
  for (auto view = superview(); view; view = view->superview()) {
    if (auto table = std::dynamic_pointer_cast<ui::TableView>(view)) {
      if (auto picker = std::dynamic_pointer_cast<KLSettingsPickerViewController>(table->dataSource())) {
        return picker.get();
      }
    }
  }
  return nullptr;
}

// Reads the switch after it has moved, so on means add. The choice is stored in the picker and not
// in the cell, which may be reused for another category.
void KLSettingsChannelCategoryPickerTableViewCell::selectChannelCategory() {
  auto picker = parentTableViewController();
  if (!picker) return;
  if (addSwitch_->isOn()) {
    picker->addToListChannelCategoryId(categoryId_);
  } else {
    picker->removeFromListChannelCategoryId(categoryId_);
  }
}

// ---- Picker ----

std::shared_ptr<KLSettingsPickerViewController> KLSettingsPickerViewController::self() {
  return std::static_pointer_cast<KLSettingsPickerViewController>(shared_from_this());
}

// Brings ids to the text form used as key in selectedData_ and heldBefore_: the number 12 and the
// string "12" both give "12". A Null id gives an empty key.
std::string KLSettingsPickerViewController::categoryKey(const Any& categoryId) {
  if (categoryId.isNull()) return "";
  return categoryId.isString() ? categoryId.stringValue() : std::to_string(categoryId.intValue());
}

void KLSettingsPickerViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  selectedData_.clear();
  if (pavkit::Pavkit::isPhone()) {
    view()->setBackgroundColor(ui::Color::whiteColor());
    view()->layer()->setCornerRadius(5);
    view()->layer()->setBorderWidth(1);
    view()->layer()->setBorderColor(ui::Color::lightGrayColor());
  }
}

// Can be called again with another type: a control is made at its first use, then kept and only
// hidden or shown. data_ and pickerType_ are set first because the reloads below lead to callbacks
// that read them. For an unknown type the controls stay as they are.
void KLSettingsPickerViewController::setData(const Array& data, std::uint64_t type, const Any& defaultValue) {
  data_ = data;
  defaultData_ = defaultValue;
  pickerType_ = type;
  selectedData_.clear();
  heldBefore_.clear();
  // If this call loads the view, viewDidLoad runs and clears selectedData_, so it has to come
  // before the held categories are entered below.
  auto root = view();
  const ui::Rect bounds = root->bounds();
  const auto flexible = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
  auto showOnly = [this](const std::shared_ptr<ui::View>& shown) {
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{pickerView_, datePicker_, tableView_}) {
      if (v) v->setHidden(v != shown);
    }
  };
  switch (type) {
    case KLSettingsPickerTypeReminder:
    case KLSettingsPickerTypeLanguage:
    case KLSettingsPickerTypeAgeRating:
    case KLSettingsPickerTypeAvatar: {
      if (!pickerView_) {
        pickerView_ = std::make_shared<ui::PickerView>(bounds);
        pickerView_->setAutoresizingMask(flexible);
        pickerView_->setAccessibilityIdentifier("settings picker wheel");
        pickerView_->setDataSource(self());
        pickerView_->setDelegate(self());
        root->addSubview(pickerView_);
      }
      pickerView_->reloadAllComponents();
      // Selects the first element equal to the default: a language by its ISO label, an avatar by
      // its id, the other kinds by number. Reminders 5, 10, 15 with a default of 10 select row 1.
      // When nothing matches, the loop selects no row.
      for (std::size_t row = 0; row < data_.size(); ++row) {
        const Any& element = data_[row];
        bool match = false;
        if (type == KLSettingsPickerTypeLanguage) {
          auto language = element.getObject<KLLanguage>();
          match = language && defaultValue.isString() && language->isoLabel() == defaultValue.stringValue();
        } else if (type == KLSettingsPickerTypeAvatar) {
          auto avatar = element.getObject<KLAvatar>();
          match = avatar && settingsPickerSameNumber(avatar->id(), defaultValue);
        } else {
          match = settingsPickerSameNumber(element, defaultValue);
        }
        if (match) {
          pickerView_->selectRow(static_cast<long>(row), 0, true);
          break;
        }
      }
      showOnly(pickerView_);
      break;
    }
    case KLSettingsPickerTypeDate: {
      if (!datePicker_) {
        datePicker_ = std::make_shared<ui::DatePicker>(bounds);
        datePicker_->setAutoresizingMask(flexible);
        datePicker_->setDatePickerMode(ui::DatePickerMode::date);
        datePicker_->setAccessibilityIdentifier("settings date picker");
        // The picker owns the date control, so a strong reference in the closure would make a
        // cycle and neither would be freed.
        std::weak_ptr<KLSettingsPickerViewController> weak = self();
        datePicker_->addTarget(
            this, [weak](ui::Control&, const ui::Event*) { if (auto picker = weak.lock()) picker->didChangeDateInDatePicker(); },
            ui::ControlEventValueChanged);
        root->addSubview(datePicker_);
      }
      if (auto date = defaultValue.getObject<platform::base::Date>()) datePicker_->setDate(*date);
      showOnly(datePicker_);
      break;
    }
    case KLSettingsPickerTypeChannelCategories: {
      if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(bounds, ui::TableViewStyle::plain);
        tableView_->setAutoresizingMask(flexible);
        tableView_->setDataSource(self());
        tableView_->setDelegate(self());
        tableView_->setBackgroundColor(ui::Color::clearColor());
        tableView_->registerNibForCellReuseIdentifier(
            [] { return std::make_shared<KLSettingsChannelCategoryPickerTableViewCell>(); },
            KLSettingsChannelCategoryPickerTableViewCell::kReuseIdentifier);
        root->addSubview(tableView_);
      }
      // Only the keys matter here; the values aren't read. Each key goes into heldBefore_, which
      // stays fixed as the starting state, and into selectedData_, which the switches change.
      if (const auto* held = defaultValue.getDictionary()) {
        for (const auto& [key, value] : *held) {
          heldBefore_[key] = true;
          selectedData_[key] = "+";
        }
      }
      tableView_->reloadData();
      tableView_->setContentOffset(ui::Point(0, 0), false);
      showOnly(tableView_);
      break;
    }
    default:
      break;
  }
}

// With 5 and 7 held at the start, turning 5 off and 9 on gives 5 as "-" and 9 as "+", and 7 is
// left out. Turning 9 on and off again leaves a "-" for something not held, which is left out too.
// For other picker types the result is empty.
Dictionary KLSettingsPickerViewController::getSelectedData() const {
  Dictionary changes;
  if (pickerType_ != KLSettingsPickerTypeChannelCategories) return changes;
  for (const auto& [key, mark] : selectedData_) {
    const bool held = heldBefore_.count(key) > 0;
    // Only what differs from the state the picker opened with.
    if ((mark == "+" && !held) || (mark == "-" && held)) changes.set(key, mark);
  }
  return changes;
}

void KLSettingsPickerViewController::addToListChannelCategoryId(const Any& categoryId) {
  selectedData_[categoryKey(categoryId)] = "+";
}

// Writes "-" instead of erasing the key, because getSelectedData could not tell from a missing key
// that a held category was turned off.
void KLSettingsPickerViewController::removeFromListChannelCategoryId(const Any& categoryId) {
  selectedData_[categoryKey(categoryId)] = "-";
}

void KLSettingsPickerViewController::didChangeDateInDatePicker() {
  if (auto delegate = this->delegate()) delegate->settingsPickerViewDidSelectDate(datePicker_->date());
}

long KLSettingsPickerViewController::numberOfRowsInComponent(ui::PickerView&, long) {
  return static_cast<long>(data_.size());
}

std::optional<double> KLSettingsPickerViewController::rowHeightForComponent(ui::PickerView&, long) {
  // An avatar view is 80 high and a label 40, so avatar rows need the taller height.
  return pickerType_ == KLSettingsPickerTypeAvatar ? 100 : 40;
}

std::shared_ptr<ui::View> KLSettingsPickerViewController::viewForRow(ui::PickerView& pickerView, long row, long,
                                                                     std::shared_ptr<ui::View> reusingView) {
  if (row < 0 || row >= static_cast<long>(data_.size())) return nullptr;
  const Any& element = data_[row];
  if (pickerType_ == KLSettingsPickerTypeAvatar) {
    // The same wheel serves several types, so the view offered for reuse may be a label; the cast
    // then gives null and an image view is made.
    auto image = std::dynamic_pointer_cast<ui::ImageView>(reusingView);
    if (!image) {
      image = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 80, 80));
      image->setContentMode(ui::ContentMode::scaleAspectFit);
      image->setClipsToBounds(true);
      image->setBackgroundColor(ui::Color::whiteColor());
      image->layer()->setCornerRadius(40);
    }
    // The default image goes in first, so that a reused view doesn't show the previous avatar
    // while the new one loads. It also stays when the element is no avatar.
    image->setImage(KLImageHelper::getImageForKey("defaultImageAvatar"));
    if (auto avatar = element.getObject<KLAvatar>()) {
      image->setAccessibilityLabel(avatar->name().value_or(""));
      KLImageHelper::loadImage(avatar->url(), image, 0);
    }
    return image;
  }
  auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
  if (!label) {
    label = std::make_shared<ui::Label>(ui::Rect(0, 0, pickerView.bounds().size.width, 40));
    label->setFont(KLThemeManager::sharedInstance().fontWithFontSize(2, 0));
    label->setTextColor(ui::Color::blackColor());
    label->setTextAlignment(ui::TextAlignment::center);
  }
  // Starts empty, so an element that is no KLLanguage also clears what a reused label showed. A
  // reminder of 15 becomes "15 " plus the localised unit; an age rating is the bare number.
  std::string text;
  if (pickerType_ == KLSettingsPickerTypeReminder) {
    text = std::to_string(element.intValue()) + " " + localized("RAZIV_TIME_MINUTES_SHORT");
  } else if (pickerType_ == KLSettingsPickerTypeLanguage) {
    if (auto language = element.getObject<KLLanguage>()) text = language->localizedName();
  } else {
    text = std::to_string(element.intValue());
  }
  label->setText(text);
  return label;
}

void KLSettingsPickerViewController::didSelectRow(ui::PickerView&, long row, long) {
  if (row < 0 || row >= static_cast<long>(data_.size())) return;
  auto delegate = this->delegate();
  if (!delegate) return;
  const Any& element = data_[row];
  // The wheel is shared by four types, so the stored type decides which delegate call gets the
  // element.
  switch (pickerType_) {
    case KLSettingsPickerTypeReminder:
      delegate->settingsPickerViewDidSelectReminder(element);
      break;
    case KLSettingsPickerTypeLanguage:
      delegate->settingsPickerViewDidSelectLanguage(element.getObject<KLLanguage>());
      break;
    case KLSettingsPickerTypeAgeRating:
      delegate->settingsPickerViewDidSelectAgeRating(element);
      break;
    case KLSettingsPickerTypeAvatar:
      delegate->settingsPickerViewDidSelectAvatar(element.getObject<KLAvatar>());
      break;
    default:
      break;
  }
}

long KLSettingsPickerViewController::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(data_.size());
}

std::shared_ptr<ui::TableViewCell> KLSettingsPickerViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLSettingsChannelCategoryPickerTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(KLSettingsChannelCategoryPickerTableViewCell::kReuseIdentifier,
                                                  indexPath));
  if (!cell || indexPath.row() >= static_cast<long>(data_.size())) return cell;
  if (auto category = data_[indexPath.row()].getObject<KLUserChannelCategory>()) {
    // The switch is set from selectedData_ when a row's cell is made, so a choice survives
    // scrolling. Both a "-" and a missing mark show as off.
    const auto it = selectedData_.find(categoryKey(category->id()));
    cell->setCategory(category, it != selectedData_.end() && it->second == "+");
  }
  return cell;
}

std::optional<std::string> KLSettingsPickerViewController::titleForHeaderInSection(ui::TableView&, long) {
  return localized("RAZIV_SETTINGS_ITEM_CHANNEL_CATEGORIES_CHANNEL_ADD_MESSAGE");
}

void KLSettingsPickerViewController::willDisplayCell(ui::TableView&, const std::shared_ptr<ui::TableViewCell>& cell,
                                                     const ui::IndexPath&) {
  cell->setBackgroundColor(ui::Color::clearColor());
}

}  // namespace lumidor
