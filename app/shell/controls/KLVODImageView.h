#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "core/KLImageHelper.h"

namespace platform::ui {
class ActivityIndicatorView;
class Image;
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

// A film poster: the picture in a dark grey frame over the default film
// picture, a corner ribbon with a short text, and a spinner while the
// picture loads. Main thread only.
class KLVODImageView : public platform::ui::View, public KLImageSettable {
 public:
  explicit KLVODImageView(platform::ui::Rect frame = {});

  float borderWidth() const { return 3.0f; }
  const std::shared_ptr<platform::ui::ImageView>& contentImage() const { return contentImage_; }
  const std::shared_ptr<platform::ui::ImageView>& ribbonImage() const { return ribbonImage_; }
  const std::shared_ptr<platform::ui::Label>& ribbonLabel() const { return ribbonLabel_; }
  // Made on first use.
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& activityIndicatorView();

  // The loaded picture; stops the spinner.
  void setImage(std::shared_ptr<platform::ui::Image> image) override;
  void setDefaultImage();
  void showLoader();
  // 0 the orange ribbon, 1 the blue one, sized to the text; 2 hides the
  // ribbon and leaves its text as it was.
  void setRibbon(int type, const std::string& text);
  void layoutSubviews() override;

 private:
  void setup();

  std::shared_ptr<platform::ui::ImageView> contentImage_;
  std::shared_ptr<platform::ui::ImageView> ribbonImage_;
  std::shared_ptr<platform::ui::Label> ribbonLabel_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicatorView_;
};

}  // namespace lumidor
