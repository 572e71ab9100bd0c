/*
 * Records the asking destination under the mutex, then releases the lock before calling item(),
 * since an override may read activityType(), which takes the same non-recursive mutex.
 */
#include "platform/ui/ActivityItemProvider.h"

namespace platform::ui {

std::optional<ActivityType> ActivityItemProvider::activityType() const {
  std::lock_guard lock(mutex_);
  return activityType_;
}

base::Any ActivityItemProvider::activityViewControllerPlaceholderItem(ActivityViewController&) {
  return placeholderItem_;
}

base::Any ActivityItemProvider::activityViewController(ActivityViewController&, const ActivityType& itemForActivityType) {
  {
    std::lock_guard lock(mutex_);
    activityType_ = itemForActivityType;
  }
  return item();
}

}  // namespace platform::ui
