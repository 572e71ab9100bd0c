// Pictures the middleware sends (avatars, logos, posters, banners) as the
// app takes them: the image object reads the PNG, GIF or JPEG header (for
// JPEG by walking its marker segments to the first frame) to learn the
// size a view lays out, and the renderer decodes PNG and JPEG into pixels
// to draw them. The input is the picture's bytes.
//
// Beyond "no crash": a picture with a size has one of at least a pixel;
// a decoded picture has the size its header told the layout, and never
// more pixels than the decoder's limit. A decoded picture is then drawn as
// a cell shows it, at another size and between pixels, twice: the second
// time from the renderer's scaled copy.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/render/ImageDecoder.h"
#include "platform/render/Renderer.h"
#include "platform/ui/ImageView.h"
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
  if (surface && image && image->format() != Image::Format::GIF) {
    // One renderer for every input, as a window keeps one: its copies and
    // their bound are tried across pictures.
    static auto* renderer = new platform::render::Renderer(2);
    auto root = std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 40, 30));
    auto shown = std::make_shared<platform::ui::ImageView>(platform::ui::Rect(1.25, 2.5, 31, 17));
    shown->setContentMode(platform::ui::ContentMode::scaleAspectFill);
    shown->setClipsToBounds(true);
    shown->setImage(image);
    root->addSubview(shown);
    const auto first = renderer->render(*root);
    const auto second = renderer->render(*root);
    // The copy is sampled where the frame samples the picture, through
    // another of the rasteriser's paths: each rounds its weights, so a
    // channel may differ by a level or two, never by a visible step.
    LUMIDOR_FUZZ_CHECK(platform::render::Picture::differingPixels(first, second, 3) == 0, "the copy drew other pixels");
  }
  return 0;
}
