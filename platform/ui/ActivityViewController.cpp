#include "platform/ui/ActivityViewController.h"

#include <algorithm>

#include "platform/ui/Activity.h"
#include "platform/ui/Device.h"

namespace platform::ui {

std::shared_ptr<ActivityViewController> ActivityViewController::initWithActivityItems(
    std::vector<Item> activityItems, std::vector<std::shared_ptr<Activity>> applicationActivities) {
  std::shared_ptr<ActivityViewController> controller(
      new ActivityViewController(std::move(activityItems), std::move(applicationActivities)));
  // A sheet on a phone, a popover on a tablet.
  bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad;
  controller->setModalPresentationStyle(pad ? ModalPresentationStyle::popover : ModalPresentationStyle::overFullScreen);
  return controller;
}

bool ActivityViewController::completeWithActivityType(const std::optional<ActivityType>& activityType,
                                                      bool completed) {
  if (activityType && std::find(excludedActivityTypes_.begin(), excludedActivityTypes_.end(), *activityType) !=
                          excludedActivityTypes_.end()) {
    return false;
  }
  if (activityType && completed) {
    for (auto& activity : applicationActivities_) {
      if (activity && activity->activityType() == *activityType) {
        activity->prepareWithActivityItems(itemsForActivityType(*activityType));
        activity->performActivity();
        break;
      }
    }
  }
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  dismissViewControllerAnimated(false, [self, activityType, completed] {
    if (auto handler = self->completionHandler_) handler(activityType, completed, {}, nullptr);
  });
  return true;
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
