/*
 * Works out where an image of a given size sits in a box, and keeps the image state of the view.
 * The setters return early on an unchanged value; a real change marks the view for display and its
 * parent for layout. Tint, placement, fitting size and outline all start from the image picked for
 * the present highlighted state, so they switch together with it.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/Image.h"

namespace platform::ui {

Rect rectForContentMode(ContentMode mode, Size content, Rect box) {
  double w = content.width, h = content.height;
  switch (mode) {
    case ContentMode::scaleToFill:
    case ContentMode::redraw:
      return box;
    case ContentMode::scaleAspectFit:
    case ContentMode::scaleAspectFill: {
      // A zero side would divide by zero below; the result is an empty rectangle at the box's
      // centre.
      if (w <= 0 || h <= 0) return Rect(box.midX(), box.midY(), 0, 0);
      double sx = box.width() / w, sy = box.height() / h;
      // The smaller ratio keeps both sides inside the box, the larger covers it. 100x50 in a
      // 200x200 box at the origin has ratios 2 and 4: fit gives 200x100 at y 50, fill 400x200 at x
      // -100.
      double s = mode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return Rect(box.midX() - w * s / 2, box.midY() - h * s / 2, w * s, h * s);
    }
    default:
      break;
  }
  // From here the content keeps its own size. Both axes start centred and a mode replaces just the
  // axis it pins, so a mode without a case below stays centred.
  double x = box.midX() - w / 2, y = box.midY() - h / 2;
  switch (mode) {
    case ContentMode::top: y = box.minY(); break;
    case ContentMode::bottom: y = box.maxY() - h; break;
    case ContentMode::left: x = box.minX(); break;
    case ContentMode::right: x = box.maxX() - w; break;
    case ContentMode::topLeft: x = box.minX(), y = box.minY(); break;
    case ContentMode::topRight: x = box.maxX() - w, y = box.minY(); break;
    case ContentMode::bottomLeft: x = box.minX(), y = box.maxY() - h; break;
    case ContentMode::bottomRight: x = box.maxX() - w, y = box.maxY() - h; break;
    default: break;
  }
  return Rect(x, y, w, h);
}

ImageView::ImageView() : ImageView(Rect()) {}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image, std::shared_ptr<Image> highlightedImage)
    : ImageView(Rect(Point{}, image ? image->size() : Size{})) {
  // The delegated constructor has already read the size, so the pointer can be moved from here.
  image_ = std::move(image);
  highlightedImage_ = std::move(highlightedImage);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  // Compares pointers, not pictures: another object with the same picture counts as a change.
  if (image_ == image) return;
  image_ = std::move(image);
  imageChanged();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  if (highlightedImage_ == image) return;
  highlightedImage_ = std::move(image);
  imageChanged();
}

void ImageView::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  imageChanged();
}

std::shared_ptr<Image> ImageView::currentImage() const {
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

void ImageView::imageChanged() {
  setNeedsDisplay();
  // The intrinsic size follows the image, so a parent that arranges by it has to lay out again.
  if (auto* parent = superviewPointer()) parent->setNeedsLayout();
}

bool ImageView::isTinted() const {
  auto image = currentImage();
  return image && image->renderingMode() == Image::RenderingMode::alwaysTemplate;
}

std::optional<Color> ImageView::displayedTintColor() const {
  if (!isTinted()) return std::nullopt;
  return tintColor();
}

Rect ImageView::imageRect() const {
  auto image = currentImage();
  if (!image) return Rect();
  return rectForContentMode(contentMode(), image->size(), bounds());
}

Size ImageView::sizeThatFits(Size) const {
  auto image = currentImage();
  return image ? image->size() : Size{};
}

Size ImageView::intrinsicContentSize() const {
  auto image = currentImage();
  // Without an image, -1 marks a side as having no intrinsic size, where sizeThatFits gives zero.
  return image ? image->size() : Size{-1, -1};
}

void ImageView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (auto image = currentImage()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "image %gx%g", image->size().width, image->size().height);
    fields.push_back(buffer);
  }
  if (highlighted_) fields.push_back("highlighted");
}

}  // namespace platform::ui
