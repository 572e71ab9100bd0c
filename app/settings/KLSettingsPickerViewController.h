#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class DatePicker;
class Label;
class Switch;
class TableView;
}  // namespace platform::ui

namespace lumidor {

class KLAvatar;
class KLLanguage;
class KLUserChannelCategory;

// The kinds of the settings picker.
enum KLSettingsPickerType : std::uint64_t {
  KLSettingsPickerTypeReminder = 0,
  KLSettingsPickerTypeLanguage = 1,
  KLSettingsPickerTypeAgeRating = 2,
  KLSettingsPickerTypeDate = 3,
  KLSettingsPickerTypeAvatar = 4,
  KLSettingsPickerTypeChannelCategories = 5,
};

// What the picker reports: a wheel choice or a date, at once.
class KLSettingsPickerViewControllerDelegate {
 public:
  virtual ~KLSettingsPickerViewControllerDelegate() = default;
  virtual void settingsPickerViewDidSelectLanguage(const std::shared_ptr<KLLanguage>& language) = 0;
  virtual void settingsPickerViewDidSelectReminder(const platform::base::Any& minutes) = 0;
  virtual void settingsPickerViewDidSelectDate(const platform::base::Date& date) = 0;
  virtual void settingsPickerViewDidSelectAvatar(const std::shared_ptr<KLAvatar>& avatar) = 0;
  virtual void settingsPickerViewDidSelectAgeRating(const platform::base::Any& ageRating) = 0;
};

// The channel-category picker's row: the category's name and a switch.
class KLSettingsChannelCategoryPickerTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLSettingsChannelCategoryPickerTableViewCell";

  KLSettingsChannelCategoryPickerTableViewCell();

  const std::shared_ptr<platform::ui::Label>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<platform::ui::Switch>& addSwitch() const { return addSwitch_; }
  const platform::base::Any& categoryId() const { return categoryId_; }

  void setCategory(const std::shared_ptr<KLUserChannelCategory>& category, bool selected);
  // The switch's action: marks the category in the picker.
  void selectChannelCategory();
  // The picker whose table holds this cell, or nullptr.
  class KLSettingsPickerViewController* parentTableViewController() const;
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> nameLabel_;
  std::shared_ptr<platform::ui::Switch> addSwitch_;
  platform::base::Any categoryId_;
};

// The small chooser of the settings detail table: a wheel (reminder lead
// times, languages, age ratings, avatars), a date picker (birth date) or a
// table of switches (the channel categories a channel belongs to). Made once
// and reused; after each setData exactly one of its controls shows. Wheel
// and date choices are reported at once; the switch table is read back with
// getSelectedData when the popup or popover closes. Main thread only.
class KLSettingsPickerViewController : public platform::ui::ViewController,
                                       public platform::ui::PickerViewDataSource,
                                       public platform::ui::PickerViewDelegate,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate {
 public:
  KLSettingsPickerViewController() = default;

  std::shared_ptr<KLSettingsPickerViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLSettingsPickerViewControllerDelegate>& delegate) { delegate_ = delegate; }
  const std::shared_ptr<platform::ui::PickerView>& pickerView() const { return pickerView_; }
  const std::shared_ptr<platform::ui::DatePicker>& datePicker() const { return datePicker_; }
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const platform::base::Array& data() const { return data_; }
  const platform::base::Any& defaultData() const { return defaultData_; }
  std::uint64_t pickerType() const { return pickerType_; }
  void setPickerType(std::uint64_t pickerType) { pickerType_ = pickerType; }

  // Prepares the picker for one use. For the channel-category kind the
  // current value is a dictionary whose keys are the ids of the categories
  // holding the channel; the picker works on its own copy of it.
  void setData(const platform::base::Array& data, std::uint64_t type, const platform::base::Any& defaultValue);
  // Channel-category kind: category id → "+" (joins) or "-" (leaves),
  // only for what changed since setData; empty for the other kinds.
  platform::base::Dictionary getSelectedData() const;
  void addToListChannelCategoryId(const platform::base::Any& categoryId);
  void removeFromListChannelCategoryId(const platform::base::Any& categoryId);
  void didChangeDateInDatePicker();

  void viewDidLoad() override;

  // Wheel.
  long numberOfComponentsInPickerView(platform::ui::PickerView& pickerView) override { return 1; }
  long numberOfRowsInComponent(platform::ui::PickerView& pickerView, long component) override;
  std::optional<double> rowHeightForComponent(platform::ui::PickerView& pickerView, long component) override;
  std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView& pickerView, long row, long component,
                                                 std::shared_ptr<platform::ui::View> reusingView) override;
  void didSelectRow(platform::ui::PickerView& pickerView, long row, long component) override;

  // Table.
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<std::string> titleForHeaderInSection(platform::ui::TableView& tableView, long section) override;
  void willDisplayCell(platform::ui::TableView& tableView, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath& indexPath) override;

  // Category id as the key of the change list.
  static std::string categoryKey(const platform::base::Any& categoryId);

 private:
  std::shared_ptr<KLSettingsPickerViewController> self();

  std::weak_ptr<KLSettingsPickerViewControllerDelegate> delegate_;
  std::shared_ptr<platform::ui::PickerView> pickerView_;
  std::shared_ptr<platform::ui::DatePicker> datePicker_;
  std::shared_ptr<platform::ui::TableView> tableView_;
  platform::base::Array data_;
  platform::base::Any defaultData_;
  std::uint64_t pickerType_ = 0;
  // The categories that held the channel when the picker opened (never
  // changed by the switches, so a switch turned off and on again is no change).
  std::map<std::string, bool> heldBefore_;
  // Category id → "+" or "-".
  std::map<std::string, std::string> selectedData_;
};

}  // namespace lumidor
