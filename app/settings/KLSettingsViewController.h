#pragma once
#include <cstdint>
#include <memory>

#include "middleware/records/KLUser.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "settings/KLSettingsDetailTableViewController.h"
#include "settings/KLSettingsMenuTableViewController.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::components {
class BlurView;
}

namespace lumidor {

// What the settings popup shows.
enum KLSettingsPopupViewType : std::uint64_t {
  KLSettingsPopupViewTypeNone = 0,
  KLSettingsPopupViewTypePicker = 1,
  KLSettingsPopupViewTypePin = 2,
};

// The settings main screen: the menu on the leading side, the detail table
// beside it. It routes the menu's selection to the detail table, saves a
// row's edits when the user leaves the row (or the screen, or the app), shows
// the PIN-change view and, on phones, the picker in a centred popup over a
// blurred copy of the screen, and refreshes when the middleware reports
// changed user info or channel categories.
//
// Saves run on a global queue (the managers block); what they read of the
// detail table's rows is taken on the main thread first. A row is saved once
// per change: the app leaving or ending saves it and clears its mark.
class KLSettingsViewController : public KLContentWidgetLayoutViewController,
                                 public KLSettingsMenuTableViewControllerDelegate,
                                 public KLSettingsDetailTableViewControllerDelegate {
 public:
  static constexpr const char* kClassName = "KLSettingsViewController";
  // Lets the shell's menu make the screen by its class name.
  static void registerScreen();

  KLSettingsViewController();
  ~KLSettingsViewController() override;

  const std::shared_ptr<KLSettingsMenuTableViewController>& menuTableViewController() const {
    return menuTableViewController_;
  }
  const std::shared_ptr<KLSettingsDetailTableViewController>& detailTableViewController() const {
    return detailTableViewController_;
  }
  const std::shared_ptr<platform::components::BlurView>& blurView() const { return blurView_; }
  const std::shared_ptr<platform::ui::View>& popupView() const { return popupView_; }
  std::uint64_t popupViewType() const { return popupViewType_; }
  const std::string& screenName() const { return screenName_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;
  // Escape (a desktop keyboard) closes the popup in front, as a tap on its
  // backdrop does; without one the key goes on to the screens behind.
  bool accessibilityPerformEscape() override;

  // Menu delegate.
  void settingsMenuDidSelectMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) override;
  void settingsUpdateDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) override;
  void settingsUpdateDataForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) override;
  void refreshChannels() override;
  void refreshCurrentView() override;

  // Detail table delegate.
  void settingsDetailLogoutAndRemoveCurrentUser() override;
  void settingsDetailDidAddNewUser() override;
  void settingsDetailDidDeleteUser() override;
  void settingsDetailRestoreMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) override;
  void settingsDetailShowPickerView(const std::shared_ptr<platform::ui::View>& view) override;
  void settingsDetailShowPinView(const std::shared_ptr<platform::ui::View>& view) override;
  void settingsDetailHidePopup() override;
  bool isSettingsScreen() const override { return true; }
  void settingsDetailSaveMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) override;

  void registerObservers();
  void unregisterObservers();
  // Saves the selected row's pending edits (the app leaving or ending).
  void updateCurrentSubItemIfNeeded();
  void initBlurView();
  void blurTapped();
  void hidePopup();

 private:
  // The current profile's saves: one after another on their own queue, with
  // the values last known to be on the middleware (touched only there).
  struct ProfileSaves {
    platform::dispatch::QueuePtr queue = platform::dispatch::makeSerial("settings.profile.saves");
    KLUserPtr lastSaved;
  };

  std::shared_ptr<KLSettingsViewController> self();
  // Sends the current profile; a save that fails is said, and what is shown
  // becomes what the middleware holds (read back), or what was last saved.
  void saveCurrentProfile();
  void profileSaveFailed(const platform::base::ErrorPtr& error, bool readBack);
  void showPopup(const std::shared_ptr<platform::ui::View>& view, std::uint64_t type);
  // Centred across the screen; the picker also down it, the PIN view near the top.
  void placePopup();

  std::shared_ptr<KLSettingsMenuTableViewController> menuTableViewController_;
  std::shared_ptr<KLSettingsDetailTableViewController> detailTableViewController_;
  std::shared_ptr<platform::components::BlurView> blurView_;
  std::shared_ptr<platform::ui::View> popupView_;
  std::uint64_t popupViewType_ = KLSettingsPopupViewTypeNone;
  std::string screenName_;
  std::shared_ptr<ProfileSaves> profileSaves_;
};

}  // namespace lumidor
