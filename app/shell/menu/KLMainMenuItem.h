#pragma once
#include <memory>
#include <string>

#include "shell/menu/KLMainMenuItemDelegate.h"

namespace lumidor {

// One entry of the main menu before it has a view: which item view to
// show and where. It registers with the menu when made and, once attached,
// asks to be shown when its switch is on.
class KLMainMenuItem {
 public:
  KLMainMenuItem(const std::string& itemClassName, long position, std::weak_ptr<KLMainMenuItemDelegate> delegate);

  std::shared_ptr<KLMainMenuItemDelegate> delegate() const { return delegate_.lock(); }
  const std::string& itemClassName() const { return itemClassName_; }
  long position() const { return position_; }

  // Whether the item view of that class is switched on: its tab layout in
  // the theme, or the debug switch of the configuration for the debug item.
  // Unknown classes are off.
  static bool isItemEnabled(const std::string& itemClassName);

  void attachToMenu();

 private:
  std::weak_ptr<KLMainMenuItemDelegate> delegate_;
  std::string itemClassName_;
  long position_ = 0;
};

}  // namespace lumidor
