#pragma once
#include <memory>
#include <optional>
#include <string>

#include "details/KLContentOptionsActionMenu.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

// The action menu of films: the poster on the leading side, the buttons
// beside it.
class KLContentOptionsVodActionMenu : public KLContentOptionsActionMenu {
 public:
  explicit KLContentOptionsVodActionMenu(platform::ui::Rect frame);

  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  // Loads the poster (film default picture meanwhile).
  void setImageUrl(const std::optional<std::string>& url);
  void layoutSubviews() override;

 protected:
  platform::ui::Rect optionsFrame() const override;

 private:
  platform::ui::Rect posterFrame() const;
  std::shared_ptr<platform::ui::ImageView> imageView_;
};

}  // namespace lumidor
