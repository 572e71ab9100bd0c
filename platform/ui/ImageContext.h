#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class Image;
class Layer;

enum class BlendMode { normal, multiply, screen, overlay, darken, lighten, clear, copy, sourceIn, sourceOut,
                       destinationIn, destinationOut };

// One recorded drawing operation with the state it ran under (colours,
// alpha, transform), so a test reads "filled this path in that colour" from
// one entry.
struct DrawOperation {
  enum class Kind {
    fillPath, strokePath, clipToPath, fillRect, strokeRect, clearRect, clipToRect, drawImage,
    setAlpha, setShadow, setBlendMode, setFillColor, setStrokeColor, setLineWidth,
    translateCTM, scaleCTM, rotateCTM, saveGState, restoreGState,
    renderLayer,
  };
  Kind kind = Kind::fillPath;
  std::optional<BezierPath> path;       // path operations
  Rect rect;                            // rectangle operations, an image's rectangle
  std::shared_ptr<const Image> image;   // drawImage
  std::shared_ptr<const Layer> layer;   // renderLayer
  std::optional<Color> color;           // the fill or stroke colour in effect; setShadow: its colour
  double value = 0;                     // alpha, line width, blur, angle
  Size offset;                          // shadow offset; translate / scale amounts
  BlendMode blendMode = BlendMode::normal;
  double alpha = 1;                     // the alpha in effect
  AffineTransform ctm;                  // the transform in effect

  // The kind's name: "fillPath", "drawImage", ...
  std::string name() const;
};

// What was drawn into an image context, kept by the images it made.
struct Drawing {
  Size size;
  bool opaque = false;
  double scale = 1;
  std::vector<DrawOperation> operations;
};

// A drawing context that records instead of painting: the role of the
// platform's image contexts. Begin one, draw (paths, rectangles, images,
// state changes), take an image from it, end it. Contexts stack, one stack
// per thread: the last begun on a thread is its current one. A context is
// used by the thread that began it.
class ImageContext {
 public:
  ImageContext(Size size, bool opaque, double scale);

  Size size() const { return drawing_.size; }
  bool isOpaque() const { return drawing_.opaque; }
  double scale() const { return drawing_.scale; }
  const std::vector<DrawOperation>& operations() const { return drawing_.operations; }
  const Drawing& drawing() const { return drawing_; }

  // State.
  void setFillColor(Color color);
  void setStrokeColor(Color color);
  void setLineWidth(double width);
  void setAlpha(double alpha);
  void setShadow(Size offset, double blur, std::optional<Color> color);
  void setBlendMode(BlendMode mode);
  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double angle);
  void saveGState();
  // Without a matching save, nothing changes.
  void restoreGState();
  std::optional<Color> fillColor() const { return state_.fill; }
  std::optional<Color> strokeColor() const { return state_.stroke; }
  double alpha() const { return state_.alpha; }
  const AffineTransform& ctm() const { return state_.ctm; }
  BlendMode blendMode() const { return state_.blend; }

  // Drawing.
  void fillPath(const BezierPath& path);
  void strokePath(const BezierPath& path);
  void clipToPath(const BezierPath& path);
  void fillRect(Rect rect);
  void strokeRect(Rect rect);
  void clearRect(Rect rect);
  void clipToRect(Rect rect);
  // An image drawn in a rectangle, with the blend mode and an alpha of its own.
  void drawImage(const std::shared_ptr<const Image>& image, Rect rect, BlendMode mode = BlendMode::normal,
                 double alpha = 1);
  // A layer (and what its view shows) drawn at the current transform, as
  // the platform's render-in-context does for snapshots.
  void renderLayer(const std::shared_ptr<const Layer>& layer);

  // An image of what was drawn so far (size and scale of the context).
  std::shared_ptr<Image> makeImage() const;

 private:
  struct State {
    std::optional<Color> fill = Color::blackColor();
    std::optional<Color> stroke = Color::blackColor();
    double lineWidth = 1;
    double alpha = 1;
    BlendMode blend = BlendMode::normal;
    AffineTransform ctm;
    Size shadowOffset;
    double shadowBlur = 0;
    std::optional<Color> shadowColor;
  };
  DrawOperation make(DrawOperation::Kind kind) const;
  void record(DrawOperation operation) { drawing_.operations.push_back(std::move(operation)); }

  Drawing drawing_;
  State state_;
  std::vector<State> saved_;
};
using ImageContextPtr = std::shared_ptr<ImageContext>;

// The platform's image-context functions. A scale of 0 or less means the
// main screen's scale.
void graphicsBeginImageContextWithOptions(Size size, bool opaque, double scale);
// Not opaque, scale 1.
void graphicsBeginImageContext(Size size);
// The context begun last and not yet ended, or nullptr.
ImageContextPtr graphicsGetCurrentContext();
// An image of the current context, or nullptr when none is current.
std::shared_ptr<Image> graphicsGetImageFromCurrentImageContext();
// Ends the current context; without one, nothing happens.
void graphicsEndImageContext();

}  // namespace platform::ui
