/*
 * Extends the view's outline with the top item's quoted title, if set, and "back" unless that item
 * hides the button.
 */
#include "platform/ui/NavigationBar.h"

namespace platform::ui {

void NavigationBar::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (auto top = topItem(); top && top->title()) fields.push_back("\"" + *top->title() + "\"");
  if (auto top = topItem(); backItem() && top && !top->hidesBackButton()) fields.push_back("back");
}

}  // namespace platform::ui
