#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableViewController.h"
#include "settings/KLSettingsDetailsItem.h"
#include "settings/KLSettingsMenuItem.h"
#include "settings/KLSettingsPickerViewController.h"
#include "settings/KLSettingsPinViewController.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLUser;
class KLUserChannel;

// What the detail table asks of the settings screen.
class KLSettingsDetailTableViewControllerDelegate {
 public:
  virtual ~KLSettingsDetailTableViewControllerDelegate() = default;
  virtual void settingsDetailLogoutAndRemoveCurrentUser() = 0;
  virtual void settingsDetailDidAddNewUser() = 0;
  virtual void settingsDetailDidDeleteUser() = 0;
  virtual void settingsDetailRestoreMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) = 0;
  virtual void settingsDetailShowPickerView(const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void settingsDetailShowPinView(const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void settingsDetailHidePopup() = 0;
  // Whether this delegate is the settings screen (some steps go only there).
  virtual bool isSettingsScreen() const { return false; }
  // An edit that landed after its page was left: its row is saved now, as
  // leaving it would have.
  virtual void settingsDetailSaveMenuSubItem(const KLSettingsMenuSubItemPtr& /*subItem*/) {}
};

// The right-hand pane of the settings screen: the page of the menu row
// shown. Pages are built on a global queue (the managers block) and kept
// per row; the table shows them through the four detail cells, asks for a
// PIN where a row needs one, opens the picker and the PIN-change view, and
// turns the cells' edits (event 20) into changes of the current profile,
// the channel categories, the devices and the profiles.
//
// The page store is touched on the main thread only: builders make their
// rows on a worker and store them on the main queue, just before the
// reload. Edits of the current profile change the user manager's record
// and mark the row for saving; the settings screen saves when the user
// leaves the row.
class KLSettingsDetailTableViewController : public platform::ui::TableViewController,
                                            public platform::ui::PopoverPresentationControllerDelegate,
                                            public KLSettingsPickerViewControllerDelegate,
                                            public KLSettingsPINViewControllerDelegate {
 public:
  using ItemList = std::vector<KLSettingsDetailsItemPtr>;
  using ChannelList = std::vector<std::shared_ptr<KLUserChannel>>;
  // A page: row records, or the channels of a channel-category page.
  struct Page {
    ItemList items;
    ChannelList channels;
    // A profile page: its channel rows and the profile's hidden list were
    // both read, so the switches say what the middleware holds.
    bool hiddenChannelsLoaded = false;
    std::size_t size() const { return channels.empty() ? items.size() : channels.size(); }
  };

  KLSettingsDetailTableViewController();
  ~KLSettingsDetailTableViewController() override;

  std::shared_ptr<KLSettingsDetailTableViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLSettingsDetailTableViewControllerDelegate>& delegate) { delegate_ = delegate; }
  const KLSettingsMenuSubItemPtr& currentMenuSubItem() const { return currentMenuSubItem_; }
  const KLSettingsMenuSubItemPtr& previousMenuSubItem() const { return previousMenuSubItem_; }
  const std::shared_ptr<KLSettingsPickerViewController>& pickerViewController() const { return pickerViewController_; }
  const std::shared_ptr<KLSettingsPinViewController>& pinViewController() const { return pinViewController_; }
  const std::shared_ptr<platform::ui::PopoverPresentationController>& popoverViewController() const {
    return popoverViewController_;
  }
  const std::optional<platform::ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
  // The stored page under a key, or nullptr.
  const Page* pageForKey(const std::string& key) const;

  // ---- Keys ----
  // "<type>" of a sub-item whose page is kept under its type.
  static std::string pageKeyForType(std::uint64_t type);
  // "<type>-<itemId>" of the given sub-item, or of the current one for nullptr.
  std::string getItemKeyForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) const;
  std::string getItemKey() const { return getItemKeyForMenuSubItem(nullptr); }

  // ---- Called by the settings screen ----
  void showDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem);
  void updateDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem);
  std::optional<ItemList> getDetailsItemsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) const;
  // Whether the profile page of the sub-item was built with its channels
  // and hidden list: only then may its hidden list be saved.
  bool hiddenChannelsLoadedForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) const;
  void refreshChannels();
  // A pushed change rebuilds the page shown; a profile's page only once its
  // PIN was given (never while its prompt is open).
  void refreshCurrentView();
  void restorePreviousMenuSubItem();
  void manageChannels();

  // ---- Shared machinery ----
  void loadDataForCurrentMenuSubItem();
  void reloadTableViewEditable(bool editable);
  void showAlertView();
  void didSelectAlertViewActionWithText(const std::optional<std::string>& text);
  void showPickerViewAtIndexPath(const platform::ui::IndexPath& indexPath, const platform::base::Array& data,
                                 std::uint64_t type, const platform::base::Any& defaultValue);
  void showPinChangeViewForPinType(std::uint64_t pinType);
  void setSettingsDidUpdateFlag();
  // Marks the row whose page made an edit; an edit that lands once the
  // person has left that page (or the screen) is saved at once.
  void markMenuSubItemForSaving(const KLSettingsMenuSubItemPtr& subItem);
  void updateDetailItemForType(std::uint64_t type, const platform::base::Any& value);
  void didUpdateCellNotification(const platform::foundation::Notification& notification);

  // ---- Pages ----
  void p_authorizeWithPin();
  void addNewUserForName(const std::string& name);
  void deleteSelectedUser();
  void deleteSelectedChannel();
  void deleteSelectedDevice();
  static std::string getReminderTextForUser(const std::shared_ptr<KLUser>& user);
  static std::string getMessagingClientStatus();

  // Picker and PIN-view delegate.
  void settingsPickerViewDidSelectLanguage(const std::shared_ptr<KLLanguage>& language) override;
  void settingsPickerViewDidSelectReminder(const platform::base::Any& minutes) override;
  void settingsPickerViewDidSelectDate(const platform::base::Date& date) override;
  void settingsPickerViewDidSelectAvatar(const std::shared_ptr<KLAvatar>& avatar) override;
  void settingsPickerViewDidSelectAgeRating(const platform::base::Any& ageRating) override;
  void settingsDidChangePin() override;
  void popoverPresentationControllerDidDismissPopover(platform::ui::PopoverPresentationController& controller) override;

  // ---- Life cycle and table ----
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  void willDisplayCell(platform::ui::TableView& tableView, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  bool canMoveRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  void moveRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& from,
                          const platform::ui::IndexPath& to) override;
  platform::ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                       const platform::ui::IndexPath& indexPath) override;
  bool shouldIndentWhileEditingRowAtIndexPath(platform::ui::TableView& tableView,
                                              const platform::ui::IndexPath& indexPath) override {
    return false;
  }

 private:
  friend class KLSettingsDetailPages;
  std::shared_ptr<KLSettingsDetailTableViewController> self();
  // The page of the current sub-item: under its page key, else its item key.
  Page* currentPage();
  // Runs a builder on a global queue with the loader up; the rows it
  // answers are stored under `key` on the main queue and the table reloads.
  void buildPage(const std::string& key, std::function<Page()> builder, bool editable = false);
  void buildPage(const std::string& key, std::function<Page()> builder, std::function<bool(const Page&)> editable);
  // The numbered-type branch of event 20, on the main queue with the profile.
  void applyEdit(std::uint64_t type, const std::string& value, const std::shared_ptr<KLUser>& user);
  // The PIN alerts' check (sub-items 4 to 8), off the main thread.
  void checkPin(const std::string& pin);
  // The record at selectedIndexPath on the current page when it has the type.
  KLSettingsDetailsItemPtr selectedItemOfType(std::uint64_t type, bool itemKey = false);
  void reloadSelectedRow();
  void dismissPicker();
  void openChannelCategoryPicker();

  std::weak_ptr<KLSettingsDetailTableViewControllerDelegate> delegate_;
  std::map<std::string, Page> detailItems_;
  KLSettingsMenuSubItemPtr currentMenuSubItem_;
  KLSettingsMenuSubItemPtr previousMenuSubItem_;
  // The profile row whose parental PIN was given on this visit: only its
  // page may be built, by the PIN's answer or by a pushed change.
  KLSettingsMenuSubItemPtr unlockedMenuSubItem_;
  std::shared_ptr<KLSettingsPickerViewController> pickerViewController_;
  std::shared_ptr<KLSettingsPinViewController> pinViewController_;
  std::shared_ptr<platform::ui::PopoverPresentationController> popoverViewController_;
  std::optional<platform::ui::IndexPath> selectedIndexPath_;
};

}  // namespace lumidor
