#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

struct Drawing;
enum class BlendMode;

// A bitmap image made from encoded bytes, as the platform's image objects
// are made from downloaded data. Nothing is drawn here, so the image keeps
// its encoded bytes and the size read from their header; bytes whose header
// is not a PNG, JPEG or GIF one (or is cut short) make no image.
//
// An image can also be made by drawing (ImageContext): it then has no bytes,
// the context's size and scale, and the recorded drawing. Variants made from
// an image (another rendering mode, cap insets) share its bytes or drawing.
class Image : public std::enable_shared_from_this<Image> {
 public:
  enum class Format { PNG, JPEG, GIF };
  // How a view draws the image: as it is, or its shape in the tint colour.
  enum class RenderingMode { automatic, alwaysOriginal, alwaysTemplate };
  enum class ResizingMode { tile, stretch };

  // nullptr when the bytes do not hold a readable PNG, JPEG or GIF header.
  static std::shared_ptr<Image> imageWithData(const std::vector<std::uint8_t>& data, double scale = 1.0);
  // The file's bytes at the scale its name tells ("name@2x.png" is 2, "@3x"
  // 3, else 1); nullptr when the file is missing or holds no readable image.
  static std::shared_ptr<Image> imageWithContentsOfFile(std::string_view path);
  // An image of a drawing (what an image context recorded).
  static std::shared_ptr<Image> imageWithDrawing(std::shared_ptr<const Drawing> drawing);

  // Points: pixels divided by the scale.
  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  // A drawn image answers PNG, the form it would be encoded in.
  Format format() const { return format_; }
  std::uint32_t pixelWidth() const { return pixelWidth_; }
  std::uint32_t pixelHeight() const { return pixelHeight_; }
  // Empty for a drawn image.
  const std::vector<std::uint8_t>& data() const;

  // The recorded drawing of a drawn image, else nullptr.
  const std::shared_ptr<const Drawing>& drawing() const { return drawing_; }
  bool isDrawn() const { return drawing_ != nullptr; }

  RenderingMode renderingMode() const { return renderingMode_; }
  // A new image sharing this one's bytes, in the given mode.
  std::shared_ptr<Image> imageWithRenderingMode(RenderingMode mode) const;

  // The caps a stretched image keeps (zero insets for a plain image).
  EdgeInsets capInsets() const { return capInsets_; }
  ResizingMode resizingMode() const { return resizingMode_; }
  bool isResizable() const { return resizable_; }
  // A new image sharing this one's bytes that stretches between the caps.
  std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets insets,
                                                     ResizingMode mode = ResizingMode::tile) const;

  // The image with its pixels decoded ahead of its first drawing, for a
  // thread other than the main one to call after loading it: the first frame
  // that shows a screen full of pictures then only draws them. The same
  // image when no renderer decodes here (nothing draws in this process), for
  // a drawn image or bytes no decoder reads, or when already decoded.
  std::shared_ptr<Image> preparingForDisplay() const;
  // The decoded pixels preparingForDisplay() made, in the renderer's own
  // form; null when not prepared.
  const std::shared_ptr<void>& preparedPixels() const { return prepared_; }
  // What preparingForDisplay() decodes with; the renderer installs it once.
  using DisplayPreparer = std::shared_ptr<void> (*)(const Image& image);
  static void setDisplayPreparer(DisplayPreparer preparer);

  // Asks for the picture scaled, on a background queue, to fill `points` at
  // `scale` from the top-left corner of a frame (a screen's background), as
  // soon as the screen's size is known: the first frame that shows it there
  // copies those pixels instead of scaling the picture itself. Nothing when
  // no renderer draws in this process, for a drawn image, or bytes no
  // decoder reads.
  void prepareToFill(Size points, double scale) const;
  // What prepareToFill() hands the work to; the renderer installs it once.
  using FillPreparer = void (*)(const std::shared_ptr<const Image>& image, Size points, double scale);
  static void setFillPreparer(FillPreparer preparer);

  // Drawn into the current image context (nothing without one).
  void drawInRect(Rect rect) const;
  void drawInRect(Rect rect, BlendMode mode, double alpha) const;
  void drawAtPoint(Point point) const;

 private:
  Image() = default;
  Image(const Image&) = default;
  std::shared_ptr<Image> variant() const;

  Format format_ = Format::PNG;
  std::uint32_t pixelWidth_ = 0, pixelHeight_ = 0;
  double scale_ = 1.0;
  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  std::shared_ptr<const Drawing> drawing_;
  std::shared_ptr<void> prepared_;  // set before the image is handed out, then never changed
  RenderingMode renderingMode_ = RenderingMode::automatic;
  EdgeInsets capInsets_;
  ResizingMode resizingMode_ = ResizingMode::tile;
  bool resizable_ = false;
};
using ImagePtr = std::shared_ptr<Image>;

}  // namespace platform::ui
