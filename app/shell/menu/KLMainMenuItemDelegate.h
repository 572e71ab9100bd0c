#pragma once
#include <string>

namespace lumidor {

// What a menu item tells the menu: that it exists, that it is to be shown
// at a position, and that it has decided either way.
class KLMainMenuItemDelegate {
 public:
  virtual ~KLMainMenuItemDelegate() = default;
  virtual bool registerMenuItem(const std::string& menuItem) = 0;
  virtual long addMenuItem(const std::string& menuItem, long position) = 0;
  virtual bool onMenuItemInit(const std::string& menuItem) = 0;
};

}  // namespace lumidor
