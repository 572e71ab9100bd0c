#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pipeline/Subscription.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class Image;
class ImageView;
class Label;
class View;
}  // namespace platform::ui

namespace lumidor {

// The tile of one subscription: its poster in a dark grey frame, its title,
// a separator at the right edge and, for a subscription the user holds, the
// active badge in the poster's top trailing corner (tag 1).
class SubscriptionCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "subscriptionCollectionViewCell";
  static constexpr long kBadgeTag = 1;

  SubscriptionCollectionViewCell();
  explicit SubscriptionCollectionViewCell(platform::ui::Rect frame);

  void awakeFromNib();
  void configure(const SubscriptionPtr& subscription);
  void configureEmpty();

  const SubscriptionPtr& subscription() const { return subscription_; }
  const std::shared_ptr<platform::ui::View>& rightSeparatorView() const { return rightSeparatorView_; }
  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ui::Label>& title() const { return title_; }
  std::size_t badgeCount() const;

  void layoutSubviews() override;

 private:
  const std::string& caption();
  const std::shared_ptr<platform::ui::Image>& defaultImage();
  void addBadge();
  void removeBadges();

  SubscriptionPtr subscription_;
  std::shared_ptr<platform::ui::View> rightSeparatorView_;
  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::ui::Label> title_;
  std::optional<std::string> caption_;
  std::shared_ptr<platform::ui::Image> defaultImage_;
  bool defaultImageMade_ = false;
};

}  // namespace lumidor
