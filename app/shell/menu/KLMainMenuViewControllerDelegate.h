#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumidor {

// What the main menu asks of the screen that holds it (the content
// controller): show the main screen of a chosen item, sign out, open PIN
// authorisation or search.
class KLMainMenuViewControllerDelegate {
 public:
  virtual ~KLMainMenuViewControllerDelegate() = default;
  virtual void showContentViewControllerForTarget(const std::string& targetClassName, long presentationType) = 0;
  virtual void logoutCurrentUser() {}
  virtual void showAuthorizeScreen() {}
  virtual void presentSearchView() {}
};

// The main menu as the content controller holds it (the menu's class is
// made by name): it takes its delegate, and the menu items in position
// order, each an item view class name and its position, for it to make
// and attach (the menu knows which of them show).
class KLMainMenuAttachable {
 public:
  virtual ~KLMainMenuAttachable() = default;
  virtual void setMenuDelegate(std::weak_ptr<KLMainMenuViewControllerDelegate> delegate) = 0;
  virtual void attachMenuItems(const std::vector<std::pair<std::string, long>>& items) = 0;
};

}  // namespace lumidor
