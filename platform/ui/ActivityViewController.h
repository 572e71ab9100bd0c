#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Any.h"

namespace platform::ui {

// The kind of a share destination. The names are our own; the app only
// compares them.
using ActivityType = std::string;

inline constexpr const char* ActivityTypePostToFacebook = "platform.activity.postToFacebook";
inline constexpr const char* ActivityTypePostToTwitter = "platform.activity.postToTwitter";
inline constexpr const char* ActivityTypeMessage = "platform.activity.message";
inline constexpr const char* ActivityTypeMail = "platform.activity.mail";
inline constexpr const char* ActivityTypeCopyToPasteboard = "platform.activity.copyToPasteboard";

class ActivityViewController;

// An object that supplies a share item only once the destination is known
// (the role of the platform's activity item source).
class ActivityItemSource {
 public:
  virtual ~ActivityItemSource() = default;

  // What stands for the item before a destination is chosen (its kind tells
  // the sheet which destinations fit).
  virtual base::Any activityViewControllerPlaceholderItem(ActivityViewController& activityViewController) = 0;
  // The item for one destination; Null when there is none for it.
  virtual base::Any activityViewController(ActivityViewController& activityViewController,
                                           const ActivityType& itemForActivityType) = 0;
};

// The share sheet's controller: the items to share (plain values or item
// sources) and the settings a source may set while it is asked, by key
// ("subject" for a mail's subject). Nothing is shown here; a destination
// asks itemsForActivityType for what it would send.
//
// All members may be used from any thread.
class ActivityViewController {
 public:
  using Item = std::variant<base::Any, std::shared_ptr<ActivityItemSource>>;

  static std::shared_ptr<ActivityViewController> initWithActivityItems(std::vector<Item> activityItems);
  ActivityViewController(const ActivityViewController&) = delete;
  ActivityViewController& operator=(const ActivityViewController&) = delete;

  const std::vector<Item>& activityItems() const { return activityItems_; }

  // Key-value settings; Null for a key never set.
  void setValue(base::Any value, const std::string& forKey);
  base::Any valueForKey(const std::string& key) const;

  // The placeholder of every item, in order (a plain value is its own).
  std::vector<base::Any> placeholderItems();
  // What the destination would send: every item in order, sources asked
  // for that destination, items without a value left out.
  std::vector<base::Any> itemsForActivityType(const ActivityType& activityType);

 private:
  explicit ActivityViewController(std::vector<Item> activityItems) : activityItems_(std::move(activityItems)) {}

  const std::vector<Item> activityItems_;
  mutable std::mutex mutex_;
  base::Dictionary values_;
};

}  // namespace platform::ui
