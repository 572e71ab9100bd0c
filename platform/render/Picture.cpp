/*
 * Reads, compares and saves a finished picture held as packed 32-bit pixels, row after row with no
 * padding, in Cairo's ARGB32 layout with colours premultiplied by alpha. Callers ask about places
 * in points, and the picture's scale turns those into pixels. Saving goes from the pixels through
 * an in-memory PNG to a file; reading brings a PNG back into the same layout, so a stored picture
 * can be compared pixel by pixel with a drawn one.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/base/FileUtil.h"
#include "platform/render/Renderer.h"

namespace platform::render {

namespace {

// Shift 24 gives alpha, 16 red, 8 green and 0 blue: for 0x80402010, shift 16 gives 0x40, which is
// 64.
int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Cairo may call this several times for one PNG, so each piece is added after the last; the
// closure is the vector png() passes.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Outside the picture the answer is 0, the same as a fully transparent pixel; colorAt checks the
// bounds itself to tell the two apart.
std::uint32_t Picture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

std::optional<ui::Color> Picture::colorAt(ui::Point point) const {
  // floor, not a plain cast: at scale 1 an x of -0.2 becomes -1 and is refused, where a cast would
  // give column 0.
  const int x = static_cast<int>(std::floor(point.x * scale_));
  const int y = static_cast<int>(std::floor(point.y * scale_));
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  const std::uint32_t p = pixel(x, y);
  const int a = channel(p, 24);
  if (a == 0) return ui::Color::clearColor();
  // Undoes the premultiplying: red stored as 64 under alpha 128 comes back as 0.5. Alpha 0 has
  // returned already, so nothing divides by zero.
  auto un = [&](int shift) { return std::min(1.0, double(channel(p, shift)) / a); };
  return ui::Color{un(16), un(8), un(0), a / 255.0};
}

int Picture::inkIn(ui::Rect region, ui::Color background, int tolerance) const {
  // The region is widened to whole pixels and cut to the picture: x from 1.3 to 2.6 at scale 2
  // covers columns 2 to 5. A region wholly outside leaves the loops empty and counts 0.
  const int x0 = std::max(0, static_cast<int>(std::floor(region.minX() * scale_)));
  const int y0 = std::max(0, static_cast<int>(std::floor(region.minY() * scale_)));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(region.maxX() * scale_)));
  const int y1 = std::min(height_, static_cast<int>(std::ceil(region.maxY() * scale_)));
  // The background is premultiplied to match the stored pixels: red 1 at alpha 0.5 is compared as
  // alpha 128, red 128.
  const int a = static_cast<int>(std::lround(background.alpha * 255));
  const int r = static_cast<int>(std::lround(background.red * background.alpha * 255));
  const int g = static_cast<int>(std::lround(background.green * background.alpha * 255));
  const int b = static_cast<int>(std::lround(background.blue * background.alpha * 255));
  int ink = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = pixel(x, y);
      // One channel off by more than the tolerance is enough to count the pixel, once.
      if (std::abs(channel(p, 24) - a) > tolerance || std::abs(channel(p, 16) - r) > tolerance ||
          std::abs(channel(p, 8) - g) > tolerance || std::abs(channel(p, 0) - b) > tolerance) {
        ++ink;
      }
    }
  }
  return ink;
}

std::vector<std::uint8_t> Picture::png() const {
  std::vector<std::uint8_t> out;
  if (width_ <= 0 || height_ <= 0) return out;
  // Cairo sets the row length, so rows are copied one by one to its stride.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width_);
  std::vector<unsigned char> data(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    std::memcpy(data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                static_cast<std::size_t>(width_) * 4);
  }
  // The surface borrows the memory of data, which must outlive it.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, width_, height_, stride);
  cairo_surface_write_to_png_stream(surface, appendBytes, &out);
  cairo_surface_destroy(surface);
  return out;
}

bool Picture::writePNG(const std::string& path, std::string* error) const {
  const auto bytes = png();
  if (bytes.empty()) {
    if (error) *error = "nothing to write: the picture is empty";
    return false;
  }
  // Written whole or not at all, and private (0600) as every file of the app.
  if (!base::FileUtil::writeFileAtomically(
          path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr, false)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::optional<Picture> Picture::readPNG(const std::string& path, double scale) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  // On failure Cairo returns a surface in an error state, not null, and it still has to be
  // destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // Whatever format the file had, compare as ARGB32.
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(argb);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Pending drawing must reach memory before the bytes are read directly.
  cairo_surface_flush(argb);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  for (int y = 0; y < height; ++y) {
    // Drops any padding at the row's end, as pixel() finds a pixel by width alone.
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), static_cast<std::size_t>(width) * 4);
  }
  cairo_surface_destroy(argb);
  cairo_surface_destroy(surface);
  return Picture(width, height, scale, std::move(pixels));
}

// Answers -1 when the sizes differ, so 0 means a match within the tolerance; the scales are not
// compared.
long Picture::differingPixels(const Picture& a, const Picture& b, int tolerance) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return -1;
  long count = 0;
  for (std::size_t i = 0; i < a.pixels_.size(); ++i) {
    const std::uint32_t p = a.pixels_[i], q = b.pixels_[i];
    if (p == q) continue;
    for (int shift = 0; shift < 32; shift += 8) {
      if (std::abs(channel(p, shift) - channel(q, shift)) > tolerance) {
        ++count;
        // Stops at the first channel that differs, so a pixel counts once. With tolerance 2, 100
        // against 102 passes and 100 against 103 counts.
        break;
      }
    }
  }
  return count;
}

}  // namespace platform::render
