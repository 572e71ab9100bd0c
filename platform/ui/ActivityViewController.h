#pragma once
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// The kind of a share destination. The names are our own; the app only
// compares them.
using ActivityType = std::string;

inline constexpr const char* ActivityTypePostToFacebook = "platform.activity.postToFacebook";
inline constexpr const char* ActivityTypePostToTwitter = "platform.activity.postToTwitter";
inline constexpr const char* ActivityTypeMessage = "platform.activity.message";
inline constexpr const char* ActivityTypeMail = "platform.activity.mail";
inline constexpr const char* ActivityTypeCopyToPasteboard = "platform.activity.copyToPasteboard";
inline constexpr const char* ActivityTypePostToWeibo = "platform.activity.postToWeibo";
inline constexpr const char* ActivityTypePostToFlickr = "platform.activity.postToFlickr";
inline constexpr const char* ActivityTypePostToVimeo = "platform.activity.postToVimeo";
inline constexpr const char* ActivityTypePostToTencentWeibo = "platform.activity.postToTencentWeibo";
inline constexpr const char* ActivityTypePrint = "platform.activity.print";
inline constexpr const char* ActivityTypeAssignToContact = "platform.activity.assignToContact";
inline constexpr const char* ActivityTypeSaveToCameraRoll = "platform.activity.saveToCameraRoll";
inline constexpr const char* ActivityTypeAddToReadingList = "platform.activity.addToReadingList";

class ActivityViewController;
class Activity;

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
// ("subject" for a mail's subject). A destination asks itemsForActivityType
// for what it would send; nothing leaves the machine here.
//
// It is presented like any controller (a popover on a tablet, anchored by its
// popoverPresentationController) and shows as a share sheet does: a box of
// its destinations (the platform's own that are not excluded, then the
// application's activities), each a tile a tap picks, and Cancel. On a phone
// the box stands at the bottom over the dimmed screen; a tap outside it, its
// Cancel or Escape closes it, not completed. A test chooses a destination
// with completeWithActivityType, which dismisses the sheet and then calls the
// completion handler, as the platform does.
//
// The items and key-value settings may be used from any thread (item
// sources are asked from wherever the destination runs); the rest, as for
// every controller, on the main thread.
class ActivityViewController : public ViewController {
 public:
  using Item = std::variant<base::Any, std::shared_ptr<ActivityItemSource>>;
  using CompletionWithItemsHandler = std::function<void(const std::optional<ActivityType>& activityType,
                                                        bool completed, const std::vector<base::Any>& returnedItems,
                                                        const base::ErrorPtr& activityError)>;

  static std::shared_ptr<ActivityViewController> initWithActivityItems(
      std::vector<Item> activityItems, std::vector<std::shared_ptr<Activity>> applicationActivities = {});

  const std::vector<Item>& activityItems() const { return activityItems_; }
  const std::vector<std::shared_ptr<Activity>>& applicationActivities() const { return applicationActivities_; }

  const std::vector<ActivityType>& excludedActivityTypes() const { return excludedActivityTypes_; }
  void setExcludedActivityTypes(std::vector<ActivityType> types) { excludedActivityTypes_ = std::move(types); }
  const CompletionWithItemsHandler& completionWithItemsHandler() const { return completionHandler_; }
  void setCompletionWithItemsHandler(CompletionWithItemsHandler handler) { completionHandler_ = std::move(handler); }

  // Key-value settings; Null for a key never set.
  void setValue(base::Any value, const std::string& forKey);
  base::Any valueForKey(const std::string& key) const;

  // The placeholder of every item, in order (a plain value is its own).
  std::vector<base::Any> placeholderItems();
  // What the destination would send: every item in order, sources asked
  // for that destination, items without a value left out.
  std::vector<base::Any> itemsForActivityType(const ActivityType& activityType);

  // The user picks a destination (completed) or closes the sheet (not
  // completed; pass an empty type). An excluded type is refused (false). An
  // application activity of that type is prepared with the items and
  // performed. Then the sheet is dismissed and the handler runs.
  bool completeWithActivityType(const std::optional<ActivityType>& activityType, bool completed);

  // The destinations the sheet offers, in order, with their titles.
  struct Destination {
    ActivityType type;
    std::string title;
  };
  std::vector<Destination> destinations() const;

  void loadView() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Escape closes the sheet, as its Cancel does.
  bool accessibilityPerformEscape() override;

 private:
  ActivityViewController(std::vector<Item> activityItems, std::vector<std::shared_ptr<Activity>> activities)
      : activityItems_(std::move(activityItems)), applicationActivities_(std::move(activities)) {}

  const std::vector<Item> activityItems_;
  const std::vector<std::shared_ptr<Activity>> applicationActivities_;
  std::vector<ActivityType> excludedActivityTypes_;
  CompletionWithItemsHandler completionHandler_;
  // In a popover, what takes a tap outside it (the screen under it stays as it is).
  std::shared_ptr<View> outside_;
  mutable std::mutex mutex_;
  base::Dictionary values_;
};

}  // namespace platform::ui
