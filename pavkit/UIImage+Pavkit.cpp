/*
 * Draws derived images in offscreen contexts. Each function begins an image context, which becomes
 * the current one, draws the source into it and calls finish to take the result and end the
 * context. A begin without its finish would leave the wrong context current for later drawing, so
 * an early return has to come before the begin.
 */
#include "pavkit/UIImage+Pavkit.h"

#include <cmath>

#include "platform/base/SystemLog.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Screen.h"

namespace pavkit::image {

namespace ui = platform::ui;

namespace {

// The context's image; the context is ended either way.
std::shared_ptr<ui::Image> finish() {
  // The image has to be taken first, since ending the context stops it from being the current one.
  auto result = ui::graphicsGetImageFromCurrentImageContext();
  ui::graphicsEndImageContext();
  return result;
}

}  // namespace

std::shared_ptr<ui::Image> imageWithRoundedCornersRadius(const ui::Image& image, double radius,
                                                         std::optional<ui::Color> fillColor,
                                                         std::optional<ui::Color> borderColor) {
  const ui::Rect rect({0, 0}, image.size());
  ui::graphicsBeginImageContextWithOptions(rect.size, false, 0);
  auto context = ui::graphicsGetCurrentContext();
  ui::BezierPath path = ui::BezierPath::bezierPathWithRoundedRect(rect, radius);
  // The clip holds for everything drawn after it. The fill comes before the image, so it shows
  // only through transparent parts, and the border comes last, so the image cannot cover it.
  path.addClip();
  if (fillColor) {
    context->setFillColor(*fillColor);
    path.fill();
  }
  image.drawInRect(rect);
  if (borderColor) {
    context->setStrokeColor(*borderColor);
    path.setLineWidth(1);
    path.stroke();
  }
  return finish();
}

std::shared_ptr<ui::Image> imageByScalingAndCroppingForSize(const ui::Image& image, ui::Size size) {
  // A context of no area cannot be made, so no image results.
  if (!(size.width > 0 && size.height > 0)) {
    platform::base::SystemLog::write("could not scale image");
    return nullptr;
  }
  const ui::Size source = image.size();
  ui::Rect target({0, 0}, size);
  // A source without width or height skips the scaling, which keeps zero out of the divisions
  // below.
  if (source != size && source.width > 0 && source.height > 0) {
    const double widthFactor = size.width / source.width;
    const double heightFactor = size.height / source.height;
    // The larger factor makes both sides at least as long as asked. A 200 x 100 source for a 100 x
    // 100 target has factors 0.5 and 1, so it is drawn at 200 x 100 with x = (100 - 200) * 0.5 =
    // -50, losing 50 points at each side.
    const double factor = std::max(widthFactor, heightFactor);
    target.size = {source.width * factor, source.height * factor};
    if (widthFactor > heightFactor) {
      target.origin.y = (size.height - target.size.height) * 0.5;
    } else if (widthFactor < heightFactor) {
      target.origin.x = (size.width - target.size.width) * 0.5;
    }
  }
  ui::graphicsBeginImageContextWithOptions(size, true, 0);
  image.drawInRect(target);
  auto result = finish();
  if (!result) platform::base::SystemLog::write("could not scale image");
  return result;
}

std::shared_ptr<ui::Image> imageByApplyingAlpha(const ui::Image& image, double alpha) {
  const ui::Rect area({0, 0}, image.size());
  ui::graphicsBeginImageContextWithOptions(area.size, false, 0);
  image.drawInRect(area, ui::BlendMode::multiply, alpha);
  return finish();
}

std::shared_ptr<ui::Image> imageWithShadowSize(const ui::Image& image, double shadowSize,
                                               const ui::Color& shadowColor) {
  // With shadowSize 4 on a screen of scale 2 the blur is 8, so a 100 x 50 image gets a 116 x 66
  // canvas.
  const double blur = shadowSize * ui::Screen::mainScreen().scale();
  const ui::Size size = image.size();
  // A bitmap of its own at one pixel a point: the result's scale is 1.
  ui::graphicsBeginImageContextWithOptions({size.width + 2 * blur, size.height + 2 * blur}, false, 1);
  // The shadow is state of the context and affects only later drawing, so it is set before the
  // image is drawn.
  ui::graphicsGetCurrentContext()->setShadow({0, 0}, blur, shadowColor);
  image.drawInRect(ui::Rect({blur, blur}, size));
  return finish();
}

}  // namespace pavkit::image
