/*
 * Keeps the bar's items and selection consistent and reports taps to the delegate.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

namespace platform::ui {

void TabBar::setItems(std::vector<TabBarItemPtr> items, bool) {
  items_ = std::move(items);
  // A selection whose item has left the bar is dropped; items are compared by pointer.
  if (selectedItem_ && std::find(items_.begin(), items_.end(), selectedItem_) == items_.end()) selectedItem_ = nullptr;
}

bool TabBar::tapItemAtIndex(long index) {
  if (index < 0 || index >= long(items_.size())) return false;
  auto item = items_[std::size_t(index)];
  if (!item || !item->isEnabled()) return false;
  // The tap leaves selectedItem_ alone; moving the mark is up to the delegate.
  if (auto d = delegate()) d->didSelectItem(*this, item);
  return true;
}

void TabBar::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  for (auto& item : items_) {
    std::string text = "\"" + (item && item->title() ? *item->title() : std::string()) + "\"";
    if (item && item == selectedItem_) text = "*" + text;
    fields.push_back(text);
  }
}

}  // namespace platform::ui
