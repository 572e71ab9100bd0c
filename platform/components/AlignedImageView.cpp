/*
 * Works out where an image lies inside its view from content mode, scale limits and alignment
 * flags. The setters record a choice and ask for layout; imageRect() then derives the rectangle
 * afresh from the current state, first the size and then the position.
 */
#include "platform/components/AlignedImageView.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/Image.h"

namespace platform::components {

using ui::ContentMode;
using ui::Rect;

void AlignedImageView::setAlignment(std::uint32_t alignment) {
  alignment_ = alignment;
  setNeedsLayout();
}

// Changes one bit and keeps the others: with left and top set (1 | 4 = 5), clearing left leaves 4.
// Setting right does not clear left.
void AlignedImageView::setFlag(std::uint32_t flag, bool on) { setAlignment(on ? alignment_ | flag : alignment_ & ~flag); }

void AlignedImageView::setEnableScaleUp(bool value) {
  scaleUp_ = value;
  setNeedsLayout();
}

void AlignedImageView::setEnableScaleDown(bool value) {
  scaleDown_ = value;
  setNeedsLayout();
}

Rect AlignedImageView::imageRect() const {
  auto image = currentImage();
  if (!image) return Rect();
  Rect box = bounds();
  double w = image->size().width, h = image->size().height;
  // An image without area would divide by zero below, so it gets an empty rectangle at the centre
  // of the view.
  if (w <= 0 || h <= 0) return Rect(box.midX(), box.midY(), 0, 0);

  double sx = 1, sy = 1;
  ContentMode mode = contentMode();
  // For a 200x100 image in a 100x100 box, fit takes min(0.5, 1) and gives 100x50, while fill takes
  // max(0.5, 1) and gives 200x100. Modes not listed keep the image's own size.
  switch (mode) {
    case ContentMode::scaleToFill:
    case ContentMode::redraw:
      sx = box.width() / w, sy = box.height() / h;
      break;
    case ContentMode::scaleAspectFit:
      sx = sy = std::min(box.width() / w, box.height() / h);
      break;
    case ContentMode::scaleAspectFill:
      sx = sy = std::max(box.width() / w, box.height() / h);
      break;
    default:
      break;
  }
  // The limits act on each axis by itself, so under scaleToFill they can change the proportions. A
  // 50x50 image fitted to a 100x100 box has scale 2, which drops to 1 when scaling up is off.
  if (!scaleUp_) sx = std::min(sx, 1.0), sy = std::min(sy, 1.0);
  if (!scaleDown_) sx = std::max(sx, 1.0), sy = std::max(sy, 1.0);
  double width = w * sx, height = h * sy;

  // The alignment decides; without one on an axis, a corner or edge content
  // mode does, else the image is centred.
  bool left = alignLeft(), right = alignRight(), top = alignTop(), bottom = alignBottom();
  if (!left && !right) {
    left = mode == ContentMode::left || mode == ContentMode::topLeft || mode == ContentMode::bottomLeft;
    right = mode == ContentMode::right || mode == ContentMode::topRight || mode == ContentMode::bottomRight;
  }
  if (!top && !bottom) {
    top = mode == ContentMode::top || mode == ContentMode::topLeft || mode == ContentMode::topRight;
    bottom = mode == ContentMode::bottom || mode == ContentMode::bottomLeft || mode == ContentMode::bottomRight;
  }
  // Opposite flags cancel out: with left and right both set, neither test below passes and the
  // image stays centred. Aligned right, an image 60 wide in a box from 0 to 100 starts at 40; one
  // 200 wide starts at -100.
  double x = box.midX() - width / 2, y = box.midY() - height / 2;
  if (left && !right) x = box.minX();
  if (right && !left) x = box.maxX() - width;
  if (top && !bottom) y = box.minY();
  if (bottom && !top) y = box.maxY() - height;
  return Rect(x, y, width, height);
}

void AlignedImageView::outlineFields(std::vector<std::string>& fields) const {
  ImageView::outlineFields(fields);
  std::string align;
  if (alignLeft()) align += "left ";
  if (alignRight()) align += "right ";
  if (alignTop()) align += "top ";
  if (alignBottom()) align += "bottom ";
  // Drops the trailing space, giving for example "aligned left top".
  if (!align.empty()) fields.push_back("aligned " + align.substr(0, align.size() - 1));
  if (!scaleUp_) fields.emplace_back("no scale up");
  if (!scaleDown_) fields.emplace_back("no scale down");
}

}  // namespace platform::components
