#pragma once
#include <memory>
#include <optional>
#include <string>

#include "details/KLContentOptionsActionMenu.h"

namespace lumidor {

class KLVODImageView;

// The action menu of films: the poster on the leading side, the buttons
// beside it.
class KLContentOptionsVodActionMenu : public KLContentOptionsActionMenu {
 public:
  explicit KLContentOptionsVodActionMenu(platform::ui::Rect frame);

  const std::shared_ptr<KLVODImageView>& imageView() const { return imageView_; }
  // Turns the poster's spinner on and loads the picture (the film default
  // picture when there is none).
  void setImageUrl(const std::optional<std::string>& url);
  void layoutSubviews() override;

 protected:
  platform::ui::Rect optionsFrame() const override;

 private:
  platform::ui::Rect posterFrame() const;
  std::shared_ptr<KLVODImageView> imageView_;
};

}  // namespace lumidor
