#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Image;
}

// The kit's helpers on images. Each draws a new image in a fresh image
// context and answers it; the source is left as it is. Main thread only.
namespace pavkit::image {

// The image clipped to a rounded rectangle of its own size: the fill colour
// under it and a 1-point border in the border colour along the rounded edge,
// each only when given. Transparent, at the screen's scale.
std::shared_ptr<platform::ui::Image> imageWithRoundedCornersRadius(
    const platform::ui::Image& image, double radius, std::optional<platform::ui::Color> fillColor,
    std::optional<platform::ui::Color> borderColor);

// The image scaled to fill `size` keeping its aspect ratio, centred on the
// axis that overflows and cropped there; opaque, at the screen's scale. An
// image already of that size is drawn as it is. An empty target size makes
// no image: nullptr, and "could not scale image" in the system log.
std::shared_ptr<platform::ui::Image> imageByScalingAndCroppingForSize(const platform::ui::Image& image,
                                                                      platform::ui::Size size);

// The image drawn with `alpha` in the multiply blend mode; transparent, same
// size, at the screen's scale.
std::shared_ptr<platform::ui::Image> imageByApplyingAlpha(const platform::ui::Image& image, double alpha);

// The image with a shadow all round, without offset: blur s = shadowSize ×
// the screen's scale, a canvas of the image's point size plus s on every
// side, the image drawn at (s, s) at its point size. The result's scale is 1.
std::shared_ptr<platform::ui::Image> imageWithShadowSize(const platform::ui::Image& image, double shadowSize,
                                                         const platform::ui::Color& shadowColor);

}  // namespace pavkit::image
