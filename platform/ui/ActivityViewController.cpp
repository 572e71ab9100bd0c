#include "platform/ui/ActivityViewController.h"

namespace platform::ui {

std::shared_ptr<ActivityViewController> ActivityViewController::initWithActivityItems(
    std::vector<Item> activityItems) {
  return std::shared_ptr<ActivityViewController>(new ActivityViewController(std::move(activityItems)));
}

void ActivityViewController::setValue(base::Any value, const std::string& forKey) {
  std::lock_guard lock(mutex_);
  values_[forKey] = std::move(value);
}

base::Any ActivityViewController::valueForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (const base::Any* value = values_.find(key)) return *value;
  return {};
}

std::vector<base::Any> ActivityViewController::placeholderItems() {
  std::vector<base::Any> items;
  for (const Item& item : activityItems_) {
    if (const auto* source = std::get_if<std::shared_ptr<ActivityItemSource>>(&item)) {
      if (*source) items.push_back((*source)->activityViewControllerPlaceholderItem(*this));
    } else {
      items.push_back(std::get<base::Any>(item));
    }
  }
  return items;
}

std::vector<base::Any> ActivityViewController::itemsForActivityType(const ActivityType& activityType) {
  std::vector<base::Any> items;
  for (const Item& item : activityItems_) {
    base::Any value;
    if (const auto* source = std::get_if<std::shared_ptr<ActivityItemSource>>(&item)) {
      // The source runs without our lock: it may set values on us.
      if (*source) value = (*source)->activityViewController(*this, activityType);
    } else {
      value = std::get<base::Any>(item);
    }
    if (!value.isNull()) items.push_back(std::move(value));
  }
  return items;
}

}  // namespace platform::ui
