#pragma once
#include <memory>
#include <optional>
#include <string>

#include "details/KLContentOptionsActionMenu.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

// The action menu of promotions: a bordered banner picture.
class KLContentOptionsPromotionActionMenu : public KLContentOptionsActionMenu {
 public:
  explicit KLContentOptionsPromotionActionMenu(platform::ui::Rect frame);

  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  void setImageUrl(const std::optional<std::string>& url);
  // Always shows the banner scaled to fit, whatever mode is given.
  void setImageUrl(const std::optional<std::string>& url, platform::ui::ContentMode contentMode);
  // Takes the banner out of the menu.
  void removeImage();
  void layoutSubviews() override;

 protected:
  platform::ui::Rect optionsFrame() const override;

 private:
  std::shared_ptr<platform::ui::ImageView> imageView_;
};

}  // namespace lumidor
