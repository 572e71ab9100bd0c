#pragma once
#include <memory>
#include <string>

#include "platform/ui/ActivityViewController.h"

namespace lumidor {

class KOLContent;

// The share sheet's item for a film: its address on the middleware, with
// the share title as the subject (except for the two social destinations).
class VodViewModel : public platform::ui::ActivityItemSource {
 public:
  // Nothing for a missing film.
  static std::shared_ptr<VodViewModel> initWithContent(std::shared_ptr<KOLContent> content);

  const std::shared_ptr<KOLContent>& content() const { return content_; }
  // "RAZIV_SHARE_TITLE_VOD" with the title and the app's name; "" without a title.
  std::string shareTitle() const;
  // MIDDLEWARE_ADDRESS + "/content/content-info/movies/" + the content info
  // id; "" when either is missing.
  std::string shareUrl() const;

  platform::base::Any activityViewControllerPlaceholderItem(platform::ui::ActivityViewController& controller) override;
  platform::base::Any activityViewController(platform::ui::ActivityViewController& controller,
                                             const platform::ui::ActivityType& itemForActivityType) override;

 private:
  explicit VodViewModel(std::shared_ptr<KOLContent> content) : content_(std::move(content)) {}
  const std::shared_ptr<KOLContent> content_;
};

}  // namespace lumidor
