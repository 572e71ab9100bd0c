#pragma once
#include <memory>
#include <vector>

#include "platform/ui/TableViewController.h"
#include "settings/KLSettingsMenuItem.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

// What the settings menu tells the settings screen.
class KLSettingsMenuTableViewControllerDelegate {
 public:
  virtual ~KLSettingsMenuTableViewControllerDelegate() = default;
  // Show the row's page.
  virtual void settingsMenuDidSelectMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) = 0;
  // Show a newly added profile's details on the page shown.
  virtual void settingsUpdateDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) = 0;
  // Save the row's edits.
  virtual void settingsUpdateDataForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) = 0;
  virtual void refreshChannels() = 0;
  virtual void refreshCurrentView() = 0;
};

// The settings menu: one table section per menu section, one row per menu
// row. It builds itself the first time it appears (on a global queue, the
// user and channel managers block) and opens on About me. Selecting a row
// shows its page first and then saves the edits of the row shown before.
// Main thread only, except the builders, which hand complete lists to the
// main queue.
class KLSettingsMenuTableViewController : public platform::ui::TableViewController {
 public:
  KLSettingsMenuTableViewController();
  ~KLSettingsMenuTableViewController() override;

  std::shared_ptr<KLSettingsMenuTableViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLSettingsMenuTableViewControllerDelegate>& delegate) { delegate_ = delegate; }
  bool onInit() const { return onInit_; }
  const std::vector<KLSettingsMenuItemPtr>& menuItems() const { return menuItems_; }
  const platform::ui::IndexPath& selectedIndexPath() const { return selectedIndexPath_; }
  const KLSettingsMenuSubItemPtr& currentMenuSubItem() const { return currentMenuSubItem_; }

  // ---- The menu's model ----

  // Every section for the current profile (blocking: not on the main thread).
  static std::vector<KLSettingsMenuItemPtr> generateMenuItemsList();
  // Add profile, then one row per profile by name (blocking).
  static std::vector<KLSettingsMenuSubItemPtr> usersListMenuSubItems();

  // Builds the menu on a global queue, installs it on the main queue and
  // shows About me.
  void generateMenuItems();
  // Rebuilds one section (profiles after an addition or deletion).
  void updateMenuItemsForType(std::uint64_t type);
  // Back to About me, telling the delegate.
  void resetViewToFirstItem();
  // Selects the row of the sub-item without telling the delegate.
  void selectMenuSubItem(const KLSettingsMenuSubItemPtr& subItem);
  // The selected row's sub-item when it holds unsaved edits, else nullptr.
  KLSettingsMenuSubItemPtr menuSubItemToUpdate();

  // ---- Life cycle and table ----

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(platform::ui::TableView& tableView, long section) override;
  std::optional<double> heightForFooterInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& tableView, long section) override;
  void willDisplayCell(platform::ui::TableView& tableView, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

  // Event 29: a pushed change of the user info or of the channel categories.
  // Arrives on the push thread; the delegate is told on the main queue.
  void onEventReceived(const platform::foundation::Notification& notification);

 private:
  KLSettingsMenuSubItemPtr subItemAt(const platform::ui::IndexPath& indexPath) const;
  std::shared_ptr<KLSettingsMenuTableViewController> self();

  bool onInit_ = true;
  std::weak_ptr<KLSettingsMenuTableViewControllerDelegate> delegate_;
  std::vector<KLSettingsMenuItemPtr> menuItems_;
  platform::ui::IndexPath selectedIndexPath_;
  KLSettingsMenuSubItemPtr currentMenuSubItem_;
};

}  // namespace lumidor
