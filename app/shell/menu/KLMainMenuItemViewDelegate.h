#pragma once
#include <string>

namespace lumidor {

// Told when a menu item view is tapped: the view's own class name, the
// class name of the main screen it opens and how to show it.
class KLMainMenuItemViewDelegate {
 public:
  virtual ~KLMainMenuItemViewDelegate() = default;
  virtual void didSelectMenuItem(const std::string& menuItem, const std::string& targetClass,
                                 long targetPresentationType) = 0;
};

}  // namespace lumidor
