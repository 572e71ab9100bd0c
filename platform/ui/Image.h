#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// A bitmap image made from encoded bytes, as the platform's image objects
// are made from downloaded data. Nothing is drawn here, so the image keeps
// its encoded bytes and the size read from their header; bytes whose header
// is not a PNG, JPEG or GIF one (or is cut short) make no image.
class Image {
 public:
  enum class Format { PNG, JPEG, GIF };

  // nullptr when the bytes do not hold a readable PNG, JPEG or GIF header.
  static std::shared_ptr<Image> imageWithData(const std::vector<std::uint8_t>& data, double scale = 1.0);

  // Points: pixels divided by the scale.
  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  Format format() const { return format_; }
  std::uint32_t pixelWidth() const { return pixelWidth_; }
  std::uint32_t pixelHeight() const { return pixelHeight_; }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  Image() = default;
  Format format_ = Format::PNG;
  std::uint32_t pixelWidth_ = 0, pixelHeight_ = 0;
  double scale_ = 1.0;
  std::vector<std::uint8_t> data_;
};
using ImagePtr = std::shared_ptr<Image>;

}  // namespace platform::ui
