#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Image;
class Layer;
class View;
}

namespace platform::render {

// A drawn picture: pixels of a tree's bounds at a scale, as Cairo keeps
// them (32-bit ARGB, alpha premultiplied), and what tests read from them.
class Picture {
 public:
  Picture() = default;
  Picture(int width, int height, double scale, std::vector<std::uint32_t> pixels)
      : width_(width), height_(height), scale_(scale), pixels_(std::move(pixels)) {}

  // In pixels.
  int width() const { return width_; }
  int height() const { return height_; }
  double scale() const { return scale_; }
  // Premultiplied ARGB of a pixel; 0 outside.
  std::uint32_t pixel(int x, int y) const;
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  // The colour at a point (in points of the drawn tree's bounds), alpha not
  // premultiplied; nullopt outside the picture.
  std::optional<ui::Color> colorAt(ui::Point point) const;
  // How many pixels of a region (in points) differ from `background` by more
  // than `tolerance` in some channel (0..255): ink such as text.
  int inkIn(ui::Rect region, ui::Color background, int tolerance = 48) const;

  // PNG bytes (the same pixels give the same bytes: no time, no text chunks).
  std::vector<std::uint8_t> png() const;
  bool writePNG(const std::string& path, std::string* error = nullptr) const;
  // A PNG file read back (at the scale given); nullopt when unreadable.
  static std::optional<Picture> readPNG(const std::string& path, double scale = 1);

  // Pixels that differ between two pictures of the same size by more than
  // `tolerance` in some channel; -1 when the sizes differ.
  static long differingPixels(const Picture& a, const Picture& b, int tolerance = 0);

 private:
  friend class Renderer;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1;
  std::vector<std::uint32_t> pixels_;
};

// Draws a view tree with Cairo: each view's transform, clipping, alpha,
// background and layer (corner radius, border, shadow, mask, shape and
// gradient sublayers), what its class shows (images, texts, controls,
// cells, alerts, a player's picture) and what its drawRect recorded.
// Text is set glyph by glyph as TextMetrics laid it out, so the picture
// shows the wrapping and truncation the layout measured.
//
// The output depends only on the tree: the fonts are the project's own
// files, hinting is off, nothing reads the time. A renderer keeps decoded
// images for the pictures it draws after (keep one to draw frames).
// Main thread only.
class Renderer {
 public:
  // A scale of 0 or less draws at the main screen's.
  explicit Renderer(double scale = 0);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The tree under `root` (a window, usually), its bounds filling the picture.
  Picture render(const ui::View& root);
  // The same, drawn into the renderer's own picture, reused from frame to
  // frame as a screen's buffer is: valid until the next call.
  const Picture& drawFrame(const ui::View& root);

  // Where a frame left a player layer's picture out, for a window that
  // shows each new picture of the stream without drawing the views again:
  // the layer, its video rectangle and the part of it that shows (inside
  // every clip), both in the frame's pixels.
  struct VideoPlacement {
    std::weak_ptr<const ui::Layer> layer;
    ui::Rect rect;
    ui::Rect visible;
  };
  // drawFrame, with every player layer that has a real engine's picture
  // cleared to transparent in its video rectangle (what is drawn over it
  // stays) and listed in `videos`.
  const Picture& drawFrame(const ui::View& root, std::vector<VideoPlacement>& videos);

  // A view left out of a frame, for a window that composites its kept
  // picture over the frame itself and moves it without drawing the frame
  // again: the picture's pixels (premultiplied, `stride` pixels a row,
  // valid until the renderer's next frame; `serial` changes whenever they
  // do), where its top-left pixel lands in the frame and the part of the
  // frame it may show in (inside every clip), in the frame's pixels.
  struct ApartPicture {
    std::weak_ptr<const ui::View> view;
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    unsigned long serial = 0;
    int x = 0, y = 0;
    ui::Rect visible;
  };
  // drawFrame(root, videos), with `apart` left out of the frame and its
  // picture in `drawnApart` when it can be composited apart: its layer
  // rasterises, its picture is kept (at whole pixels, under a clip of one
  // rectangle of whole pixels), it is drawn opaque and without a shadow
  // outside any group, and nothing is drawn after it (it and each view
  // above it is the last shown subview, under no border or cell's
  // accessory). Otherwise it is drawn in the frame as usual.
  const Picture& drawFrame(const ui::View& root, std::vector<VideoPlacement>& videos, const ui::View* apart,
                           std::optional<ApartPicture>& drawnApart);
  // The picture of `apart` as the next such frame would hand it over
  // (drawn again when what it shows changed), without drawing the frame:
  // for a window whose views changed only inside the view it keeps apart.
  std::optional<ApartPicture> drawApart(const ui::View& root, const ui::View& apart);

  // A view whose layer rasterises (shouldRasterize) is drawn once at the
  // renderer's scale and its picture kept: the frames after it composite
  // the picture wherever the view moved, until something in it changes (its
  // content version, which each view bumps when what it draws changes, and
  // its layers' look). Where the picture would not give the very pixels
  // drawing the view does (not at whole pixels, under a rounded clip, a
  // stream, a blur or a bar in it) the view is drawn as usual. How many pictures were drawn, and how
  // many times kept ones were composited instead, over the renderer's life:
  struct KeptPictures {
    long drawn = 0;
    long reused = 0;
  };
  KeptPictures keptPictures() const;

  // How many times a frame copied a picture scaled ahead of it to fill the
  // frame (Image::prepareToFill) instead of scaling the picture itself.
  long picturesFilledAhead() const;
  // Whether the work Image::prepareToFill asked for is done (a copy made,
  // or none for a picture that does not cover every pixel) and not yet
  // taken by a frame: for a test to wait on.
  static bool isFillPrepared(const ui::Image& image, ui::Size points, double scale);

  // Makes UIDriver::snapshot and failing screen tests' pictures draw with
  // this renderer.
  static void install();

  // What a renderer keeps between pictures (decoded images); Renderer.cpp's.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::render
