#pragma once
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace platform::ui {

class Image;

// Shows an image (nothing is drawn: the view keeps which image it shows and
// where the image sits by the content mode). It takes no touches by
// default, as on the platform.
class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(Rect frame);
  // Sized to the image, at the origin.
  explicit ImageView(std::shared_ptr<Image> image, std::shared_ptr<Image> highlightedImage = nullptr);

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The image shown now: the highlighted one while highlighted (when set).
  std::shared_ptr<Image> currentImage() const;

  // Whether the current image is drawn in the tint colour (a template image).
  bool isTinted() const;
  // The colour a template image is drawn in; nullopt for other images.
  std::optional<Color> displayedTintColor() const;

  // Where the current image sits in the bounds by the content mode; an
  // empty rectangle without an image.
  virtual Rect imageRect() const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void imageChanged();

  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
};
using ImageViewPtr = std::shared_ptr<ImageView>;

// Where content of `content` size sits in `box` by a content mode.
Rect rectForContentMode(ContentMode mode, Size content, Rect box);

}  // namespace platform::ui
