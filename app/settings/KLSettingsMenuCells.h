#pragma once
#include <memory>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "settings/KLSettingsMenuItem.h"

namespace platform::ui {
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace platform::ui

namespace lumidor {

// A row of the settings menu (nib "KLSettingsMenuItemTableViewCell", reuse
// identifier "SettingsCellIdentifier"): the row's title, a dot shown while
// the row is selected, a separator.
class KLSettingsMenuItemTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "SettingsCellIdentifier";

  KLSettingsMenuItemTableViewCell();

  const std::shared_ptr<platform::ui::View>& separatorView() const { return separatorView_; }
  const std::shared_ptr<platform::ui::Label>& itemLabel() const { return itemLabel_; }
  const std::shared_ptr<platform::ui::View>& itemSelectorView() const { return itemSelectorView_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& separatorViewLeadingSpaceConstraint() const {
    return separatorViewLeadingSpaceConstraint_;
  }
  const std::shared_ptr<platform::ui::LayoutConstraint>& selectorViewLeadingSpaceConstraint() const {
    return selectorViewLeadingSpaceConstraint_;
  }

  void setSubItem(const KLSettingsMenuSubItemPtr& subItem);
  void setSelected(bool selected, bool animated = false) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::View> separatorView_;
  std::shared_ptr<platform::ui::Label> itemLabel_;
  std::shared_ptr<platform::ui::View> itemSelectorView_;
  std::shared_ptr<platform::ui::LayoutConstraint> separatorViewLeadingSpaceConstraint_;
  std::shared_ptr<platform::ui::LayoutConstraint> selectorViewLeadingSpaceConstraint_;
};

// A section header of the settings menu (nib and reuse identifier
// "KLSettingsMenuHeaderView"): the section's icon and caption, and a dot
// while the section is the selected one.
class KLSettingsMenuHeaderView : public platform::ui::TableViewHeaderFooterView {
 public:
  static constexpr const char* kReuseIdentifier = "KLSettingsMenuHeaderView";

  KLSettingsMenuHeaderView();

  const std::shared_ptr<platform::ui::ImageView>& itemImageView() const { return itemImageView_; }
  const std::shared_ptr<platform::ui::Label>& itemLabel() const { return itemLabel_; }
  const std::shared_ptr<platform::ui::View>& itemSelectorView() const { return itemSelectorView_; }

  void setMenuItem(const KLSettingsMenuItemPtr& menuItem, bool selected);
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::ImageView> itemImageView_;
  std::shared_ptr<platform::ui::Label> itemLabel_;
  std::shared_ptr<platform::ui::View> itemSelectorView_;
};

}  // namespace lumidor
