#pragma once
#include <mutex>
#include <optional>

#include "platform/base/Any.h"
#include "platform/ui/ActivityViewController.h"

namespace platform::ui {

// A share item made only when a destination asks for it (the platform's
// activity item provider): it stands for the item with a placeholder and
// makes the real item in `item`, which subclasses override. The item is made
// on the thread the destination asks from, which may wait for a download, so
// destinations ask from a background thread. `activityType` tells `item`
// which destination it serves.
class ActivityItemProvider : public ActivityItemSource {
 public:
  explicit ActivityItemProvider(base::Any placeholderItem) : placeholderItem_(std::move(placeholderItem)) {}

  const base::Any& placeholderItem() const { return placeholderItem_; }
  // The destination being served while `item` runs; nothing before.
  std::optional<ActivityType> activityType() const;
  // The item for the destination; the placeholder unless overridden.
  virtual base::Any item() { return placeholderItem_; }

  base::Any activityViewControllerPlaceholderItem(ActivityViewController& activityViewController) override;
  base::Any activityViewController(ActivityViewController& activityViewController,
                                   const ActivityType& itemForActivityType) override;

 private:
  const base::Any placeholderItem_;
  mutable std::mutex mutex_;
  std::optional<ActivityType> activityType_;
};

}  // namespace platform::ui
