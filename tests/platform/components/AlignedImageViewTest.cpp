// Where the aligned image view puts its image.
#include <gtest/gtest.h>

#include "platform/components/AlignedImageView.h"
#include "platform/ui/Image.h"

namespace platform::components {
namespace {

// Each case builds an image from a bare PNG header, which is enough to give it a pixel size, and
// hands it to a 200 by 100 view along with a content mode, an alignment and the two scaling
// switches. The view's resulting image rectangle is then compared with one worked out by hand. The
// image is set last, after the settings.
std::shared_ptr<ui::Image> pngHeader(std::uint16_t width, std::uint16_t height) {
  // PNG stores sizes as four big-endian bytes. The upper two stay zero, so 400 (0x0190) becomes 0,
  // 0, 0x01, 0x90.
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                                     0,    static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 0,
                                     0,    static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height)};
  return ui::Image::imageWithData(bytes);
}

// For the first case the ratios are 200/400 and 100/400. Fill takes the larger, 0.5, giving 200 ×
// 200, centred vertically at (100 - 200) / 2 = -50.
TEST(AlignedImageView, ScalesByTheContentModeWithinItsLimitsAndAligns) {
  struct Case {
    const char* name;
    ui::ContentMode mode;
    std::uint32_t alignment;
    bool scaleUp;
    bool scaleDown;
    std::uint16_t w, h;
    ui::Rect expected;
  };
  using M = ui::ContentMode;
  // The view is 200 × 100.
  const Case cases[] = {
      {"fill, left, larger image scaled down", M::scaleAspectFill, ImageAlignmentLeft, false, true, 400, 400,
       {0, -50, 200, 200}},
      {"fill, left, smaller image never scaled up", M::scaleAspectFill, ImageAlignmentLeft, false, true, 50, 40,
       {0, 30, 50, 40}},
      {"fit, right and bottom", M::scaleAspectFit, ImageAlignmentRight | ImageAlignmentBottom, true, true, 100, 100,
       {100, 0, 100, 100}},
      {"fit, centred", M::scaleAspectFit, ImageAlignmentCenter, true, true, 50, 50, {50, 0, 100, 100}},
      {"fit, top, not scaled down", M::scaleAspectFit, ImageAlignmentTop, true, false, 400, 50, {-100, 0, 400, 50}},
      {"to fill", M::scaleToFill, ImageAlignmentLeft, true, true, 10, 10, {0, 0, 200, 100}},
      {"centre mode keeps the size", M::center, ImageAlignmentRight, true, true, 30, 20, {170, 40, 30, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_shared<AlignedImageView>(ui::Rect(0, 0, 200, 100));
    view->setContentMode(c.mode);
    view->setAlignment(c.alignment);
    view->setEnableScaleUp(c.scaleUp);
    view->setEnableScaleDown(c.scaleDown);
    view->setImage(pngHeader(c.w, c.h));
    EXPECT_EQ(view->imageRect(), c.expected);
  }
  // Without an image the rectangle is the empty one, whatever the view's size.
  auto empty = std::make_shared<AlignedImageView>(ui::Rect(0, 0, 200, 100));
  EXPECT_EQ(empty->imageRect(), ui::Rect());
}

}  // namespace
}  // namespace platform::components
