#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "shell/controls/KLDateWithSearchViewDelegate.h"
#include "shell/menu/KLMainMenuItemDelegate.h"
#include "shell/menu/KLMainMenuItemViewDelegate.h"
#include "shell/menu/KLMainMenuViewControllerDelegate.h"

namespace platform::ui {
class Button;
class Control;
class ScrollView;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLDateWithSearchView;
class KLMainMenuItem;
class KLUser;

// The bar of the content controller: the signed-in profile's avatar on the
// leading side (tapping it offers sign-out), the clock with the search
// button on the trailing side, and between them a scrolling row of one item
// view per main screen. The row is built once, when every registered item
// has decided whether it is shown; its lowest position is then selected and
// its main screen shown at once.
//
// Its view comes from the nib "KLMainMenuViewController", laid out by
// frames: the avatar view is a square as high as the bar, the clock takes
// the width its own width constraint gives, the row takes the rest. The
// constraints tying the avatar's leading edge and the clock's trailing edge
// to the bar give their insets (40 points on a phone with the notch).
// Main thread only, but for the read of the current profile.
class KLMainMenuViewController : public platform::ui::ViewController,
                                 public KLDateWithSearchViewDelegate,
                                 public platform::ui::ScrollViewDelegate,
                                 public KLMainMenuItemDelegate,
                                 public KLMainMenuItemViewDelegate,
                                 public KLMainMenuAttachable {
 public:
  KLMainMenuViewController();
  ~KLMainMenuViewController() override;

  // The height the bar needs for its items: 80 on a tablet, 50 on a phone.
  static double menuBarHeight();
  // Makes the menu known by its class name (the content controller makes
  // it so), with its nib and the ten item view classes.
  static void registerClass();
  static void registerItemViewClasses();
  static void registerNibs();

  std::shared_ptr<KLMainMenuViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLMainMenuViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  void setMenuDelegate(std::weak_ptr<KLMainMenuViewControllerDelegate> delegate) override {
    setDelegate(std::move(delegate));
  }
  // The content controller's items, in position order: each is made (and
  // registers), then each attaches itself, so the row is built once.
  void attachMenuItems(const std::vector<std::pair<std::string, long>>& items) override;
  const std::vector<std::shared_ptr<KLMainMenuItem>>& menuItems() const { return menuItems_; }

  const std::shared_ptr<platform::ui::View>& avatarView() const { return avatarView_; }
  const std::shared_ptr<platform::ui::Button>& avatarButton() const { return avatarButton_; }
  const std::shared_ptr<KLDateWithSearchView>& dateWithSearchView() const { return dateWithSearchView_; }
  const std::shared_ptr<platform::ui::ScrollView>& menuItemsScrollView() const { return menuItemsScrollView_; }
  const std::vector<std::string>& registeredMenuItems() const { return registeredMenuItems_; }
  const std::vector<std::string>& initedMenuItems() const { return initedMenuItems_; }
  const std::map<long, std::string>& availableMenuItems() const { return availableMenuItems_; }
  const std::vector<long>& availableMenuItemsSorted() const { return availableMenuItemsSorted_; }
  const std::shared_ptr<KLUser>& userProfileDetails() const { return userProfileDetails_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // Run once at the end of viewDidLoad, before the first layout: in view
  // mode 0 the clock is fixed at its own width.
  void updateViewConstraints() override;
  void p_adoptIphonex();
  void registerObservers();
  void unregisterObservers();
  void updateAvatarIcon();
  void loadUserProfile();

  bool registerMenuItem(const std::string& menuItem) override;
  long addMenuItem(const std::string& menuItem, long position) override;
  bool onMenuItemInit(const std::string& menuItem) override;

  void addMenuItemViews();
  void selectMenuItem(const std::string& menuItem);
  void deselectMenuItems();
  void didSelectMenuItem(const std::string& menuItem, const std::string& targetClass,
                         long targetPresentationType) override;
  void presentContentViewControllerForTarget(const std::string& target, long targetPresentationType);

  void logoutUser(const platform::ui::Control* sender);
  void searchContent() override;

  void connectOutlet(const std::string& name, const std::shared_ptr<platform::ui::View>& view) override;

  // A let-go row comes to rest on an item's edge.
  void scrollViewWillEndDragging(platform::ui::ScrollView& scrollView, platform::ui::Point velocity,
                                 platform::ui::Point* targetContentOffset) override;
  // A row moved from outside a drag or glide (the desktop's wheel) goes on
  // to the next item edge the way it moved.
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

 private:
  // Places the avatar, the clock and the row in the bar. A row wider than
  // its room shows only whole items (the rest of the room is the bar's);
  // when its width changes, the selected item stays in view.
  void layoutBar();
  // Right to left: moves the row's items (and their fillers) to start at `firstX`.
  void p_placeItemsFrom(double firstX);
  // The item view of that class in the row, or none.
  std::shared_ptr<platform::ui::View> itemViewNamed(const std::string& menuItem) const;
  // The current profile read on a global queue, then kept and its picture
  // loaded on the main queue, the menu held weakly across both.
  static void loadUserProfileForMenu(std::weak_ptr<platform::ui::ViewController> weak);
  double avatarLeadingInset() const;
  double dateTrailingInset() const;
  double dateWidth() const;

  std::weak_ptr<KLMainMenuViewControllerDelegate> delegate_;
  std::shared_ptr<platform::ui::View> avatarView_;
  std::shared_ptr<platform::ui::Button> avatarButton_;
  std::shared_ptr<KLDateWithSearchView> dateWithSearchView_;
  std::shared_ptr<platform::ui::ScrollView> menuItemsScrollView_;
  std::vector<std::string> registeredMenuItems_;
  std::vector<std::string> initedMenuItems_;
  std::map<long, std::string> availableMenuItems_;
  std::vector<long> availableMenuItemsSorted_;
  std::shared_ptr<KLUser> userProfileDetails_;
  std::vector<std::shared_ptr<KLMainMenuItem>> menuItems_;
  std::string selectedMenuItem_;
  double rowWidth_ = -1;
  // Where the row was when it last moved, and whether the row is being
  // put on an item edge (that move is not one to follow).
  double lastRowOffset_ = 0;
  bool restingOnItemEdge_ = false;
};

}  // namespace lumidor
