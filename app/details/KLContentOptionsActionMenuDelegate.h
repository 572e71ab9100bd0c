#pragma once
#include <memory>
#include <string>

namespace platform::ui {
class Button;
}

namespace lumidor {

// Who receives the handlers of an action menu's options
// ("contentOptionActionWatch:", ... , see KLContentOptionAction.cpp). All
// are optional: the menu asks respondsToOptionHandler before it sends one;
// a handler nobody answers leaves its button inert.
class KLContentOptionsActionMenuDelegate {
 public:
  virtual ~KLContentOptionsActionMenuDelegate() = default;
  // Nothing by default.
  virtual bool respondsToOptionHandler(const std::string& handler) const { return false; }
  // Called only for a handler answered above, with the pressed button.
  virtual void performOptionHandler(const std::string& handler, const std::shared_ptr<platform::ui::Button>& sender) {}
};

}  // namespace lumidor
