/*
 * Sets up a bar item from a title, an image, a custom view or a system item, and plays its tap by
 * calling the stored action with the item itself.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

BarButtonItem::BarButtonItem(std::optional<std::string> title, Style style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, Style style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

BarButtonItem::BarButtonItem(SystemItem systemItem, Action action)
    : systemItem_(systemItem), action_(std::move(action)) {}

// An item without an action answers false, just like a disabled one.
bool BarButtonItem::press() {
  if (!enabled_ || !action_) return false;
  // A copy: the action may replace itself.
  Action action = action_;
  action(*this);
  return true;
}

// The first match wins: an item with both title and image is described by its title, and a custom
// view comes before an image.
std::string BarButtonItem::description() const {
  if (title_) return "BarButtonItem \"" + *title_ + "\"";
  if (customView_) return "BarButtonItem custom " + customView_->className();
  if (image_) return "BarButtonItem image";
  if (systemItem_ != SystemItem::none) return "BarButtonItem system " + std::to_string(int(systemItem_));
  return "BarButtonItem";
}

}  // namespace platform::ui
