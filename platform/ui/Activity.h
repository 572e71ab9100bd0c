#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"

namespace platform::ui {

class Image;

// A share destination the app adds to the share sheet (the platform's
// activity): its type, title and image, and the work it does with the items.
class Activity {
 public:
  virtual ~Activity() = default;
  virtual std::string activityType() const = 0;
  virtual std::optional<std::string> activityTitle() const { return std::nullopt; }
  virtual std::shared_ptr<Image> activityImage() const { return nullptr; }
  virtual bool canPerformWithActivityItems(const std::vector<base::Any>& activityItems) const { return true; }
  virtual void prepareWithActivityItems(const std::vector<base::Any>& activityItems) {}
  virtual void performActivity() { activityDidFinish(true); }
  // The activity says it is done (recorded).
  void activityDidFinish(bool completed) { finished_ = completed; }
  std::optional<bool> finished() const { return finished_; }

 private:
  std::optional<bool> finished_;
};

}  // namespace platform::ui
