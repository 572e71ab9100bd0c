// Pictures the middleware sends (avatars, logos, posters, banners) as the
// app takes them: the image object reads the PNG, GIF or JPEG header (for
// JPEG by walking its marker segments to the first frame) to learn the
// size a view lays out, and the renderer decodes PNG and JPEG into pixels
// to draw them. The input is the picture's bytes.
//
// Beyond "no crash": a picture with a size has one of at least a pixel;
// a decoded picture has the size its header told the layout, and never
// more pixels than the decoder's limit.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/render/ImageDecoder.h"
#include "platform/ui/Image.h"

namespace {

using platform::ui::Image;

std::string sizeText(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto image = Image::imageWithData(bytes, 2.0);
  cairo_surface_t* surface = nullptr;
  // Both decoders see every input: the renderer picks one by the header,
  // but a header that reads as neither must still be refused cleanly.
  for (auto decode : {platform::render::decodePNG, platform::render::decodeJPEG}) {
    cairo_surface_t* decoded = decode(bytes);
    if (!decoded) continue;
    const auto w = static_cast<unsigned long long>(cairo_image_surface_get_width(decoded));
    const auto h = static_cast<unsigned long long>(cairo_image_surface_get_height(decoded));
    LUMIDOR_FUZZ_CHECK(w > 0 && h > 0 && w <= platform::render::kMaxDecodedSide &&
                           h <= platform::render::kMaxDecodedSide && w * h <= platform::render::kMaxDecodedPixels,
                       sizeText(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)));
    if (surface) cairo_surface_destroy(surface);
    surface = decoded;
  }
  if (image) {
    LUMIDOR_FUZZ_CHECK(image->pixelWidth() > 0 && image->pixelHeight() > 0,
                       sizeText(image->pixelWidth(), image->pixelHeight()));
    LUMIDOR_FUZZ_CHECK(image->size().width * 2.0 == image->pixelWidth(), "scale");
    if (surface && image->format() != Image::Format::GIF) {
      // What the layout was told is what is drawn.
      const auto w = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
      const auto h = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
      LUMIDOR_FUZZ_CHECK(w == image->pixelWidth() && h == image->pixelHeight(),
                         "header " + sizeText(image->pixelWidth(), image->pixelHeight()) + ", decoded " + sizeText(w, h));
    }
  }
  if (surface) cairo_surface_destroy(surface);
  return 0;
}
