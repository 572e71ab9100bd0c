/*
 * Records drawing calls as a list of operations instead of painting them. Each state setter
 * updates the current state first and then records, so its own entry already carries the new
 * alpha, blend mode or transform. makeImage() wraps a copy of the list in an Image. The free
 * functions at the end keep a stack of contexts for each thread, on which every begin needs a
 * matching end.
 */
#include "platform/ui/ImageContext.h"

#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

std::string DrawOperation::name() const {
  switch (kind) {
    case Kind::fillPath: return "fillPath";
    case Kind::strokePath: return "strokePath";
    case Kind::clipToPath: return "clipToPath";
    case Kind::fillRect: return "fillRect";
    case Kind::strokeRect: return "strokeRect";
    case Kind::clearRect: return "clearRect";
    case Kind::clipToRect: return "clipToRect";
    case Kind::drawImage: return "drawImage";
    case Kind::setAlpha: return "setAlpha";
    case Kind::setShadow: return "setShadow";
    case Kind::setBlendMode: return "setBlendMode";
    case Kind::setFillColor: return "setFillColor";
    case Kind::setStrokeColor: return "setStrokeColor";
    case Kind::setLineWidth: return "setLineWidth";
    case Kind::translateCTM: return "translateCTM";
    case Kind::scaleCTM: return "scaleCTM";
    case Kind::rotateCTM: return "rotateCTM";
    case Kind::saveGState: return "saveGState";
    case Kind::restoreGState: return "restoreGState";
    case Kind::renderLayer: return "renderLayer";
  }
  return "?";
}

ImageContext::ImageContext(Size size, bool opaque, double scale) {
  drawing_.size = size;
  drawing_.opaque = opaque;
  // A scale of 0 or less becomes 1 here; graphicsBeginImageContextWithOptions puts in the screen's
  // scale before it gets this far.
  drawing_.scale = scale > 0 ? scale : 1.0;
}

// Stamps the entry with the state as it is now, so a setter must change state_ before calling
// this. Colours, line width and shadow are not stamped; callers fill in those they need.
DrawOperation ImageContext::make(DrawOperation::Kind kind) const {
  DrawOperation operation;
  operation.kind = kind;
  operation.blendMode = state_.blend;
  operation.alpha = state_.alpha;
  operation.ctm = state_.ctm;
  return operation;
}

// State ----------------------------------------------------------------------

void ImageContext::setFillColor(Color color) {
  state_.fill = color;
  auto op = make(DrawOperation::Kind::setFillColor);
  op.color = color;
  record(std::move(op));
}

void ImageContext::setStrokeColor(Color color) {
  state_.stroke = color;
  auto op = make(DrawOperation::Kind::setStrokeColor);
  op.color = color;
  record(std::move(op));
}

void ImageContext::setLineWidth(double width) {
  state_.lineWidth = width;
  auto op = make(DrawOperation::Kind::setLineWidth);
  op.value = width;
  record(std::move(op));
}

void ImageContext::setAlpha(double alpha) {
  state_.alpha = alpha;
  auto op = make(DrawOperation::Kind::setAlpha);
  op.value = alpha;
  record(std::move(op));
}

void ImageContext::setShadow(Size offset, double blur, std::optional<Color> color) {
  state_.shadowOffset = offset;
  state_.shadowBlur = blur;
  // Later entries do not repeat the shadow, so whoever reads the list has to carry it forward from
  // this one, through saves and restores as well.
  state_.shadowColor = color;
  auto op = make(DrawOperation::Kind::setShadow);
  op.offset = offset;
  op.value = blur;
  op.color = color;
  record(std::move(op));
}

void ImageContext::setBlendMode(BlendMode mode) {
  state_.blend = mode;
  // Needs no field of its own, since make() has just copied the new mode.
  record(make(DrawOperation::Kind::setBlendMode));
}

void ImageContext::translateCTM(double tx, double ty) {
  state_.ctm = state_.ctm.translate(tx, ty);
  auto op = make(DrawOperation::Kind::translateCTM);
  // The entry holds both the amounts and the resulting transform. A reader should use one or the
  // other, as applying both would move the drawing twice.
  op.offset = {tx, ty};
  record(std::move(op));
}

void ImageContext::scaleCTM(double sx, double sy) {
  state_.ctm = state_.ctm.scale(sx, sy);
  auto op = make(DrawOperation::Kind::scaleCTM);
  // The offset field holds the two scale factors here, not a distance.
  op.offset = {sx, sy};
  record(std::move(op));
}

void ImageContext::rotateCTM(double angle) {
  state_.ctm = state_.ctm.rotate(angle);
  auto op = make(DrawOperation::Kind::rotateCTM);
  op.value = angle;
  record(std::move(op));
}

void ImageContext::saveGState() {
  saved_.push_back(state_);
  record(make(DrawOperation::Kind::saveGState));
}

void ImageContext::restoreGState() {
  // An unmatched restore is not recorded either, so in the list each restore has an earlier save.
  if (saved_.empty()) return;
  // Restored before recording, so the entry shows the state that is in effect again.
  state_ = saved_.back();
  saved_.pop_back();
  record(make(DrawOperation::Kind::restoreGState));
}

// Drawing --------------------------------------------------------------------

void ImageContext::fillPath(const BezierPath& path) {
  auto op = make(DrawOperation::Kind::fillPath);
  op.path = path;
  op.color = state_.fill;
  record(std::move(op));
}

void ImageContext::strokePath(const BezierPath& path) {
  auto op = make(DrawOperation::Kind::strokePath);
  op.path = path;
  op.color = state_.stroke;
  // The width comes from the path itself; the context's setLineWidth() counts only for
  // strokeRect().
  op.value = path.lineWidth();
  record(std::move(op));
}

void ImageContext::clipToPath(const BezierPath& path) {
  auto op = make(DrawOperation::Kind::clipToPath);
  op.path = path;
  // The clip is not kept in State, so it is known only from the position of this entry among the
  // saves and restores around it.
  record(std::move(op));
}

void ImageContext::fillRect(Rect rect) {
  auto op = make(DrawOperation::Kind::fillRect);
  op.rect = rect;
  op.color = state_.fill;
  record(std::move(op));
}

void ImageContext::strokeRect(Rect rect) {
  auto op = make(DrawOperation::Kind::strokeRect);
  op.rect = rect;
  op.color = state_.stroke;
  op.value = state_.lineWidth;
  record(std::move(op));
}

void ImageContext::clearRect(Rect rect) {
  auto op = make(DrawOperation::Kind::clearRect);
  op.rect = rect;
  record(std::move(op));
}

void ImageContext::clipToRect(Rect rect) {
  auto op = make(DrawOperation::Kind::clipToRect);
  op.rect = rect;
  record(std::move(op));
}

void ImageContext::drawImage(const std::shared_ptr<const Image>& image, Rect rect, BlendMode mode, double alpha) {
  if (!image) return;
  auto op = make(DrawOperation::Kind::drawImage);
  op.image = image;
  op.rect = rect;
  // Replaces the context's blend mode that make() filled in, for this entry alone.
  op.blendMode = mode;
  // The two alphas multiply: 0.5 in the context and 0.5 for the image record 0.25, while value
  // keeps the image's own 0.5.
  op.alpha = state_.alpha * alpha;
  op.value = alpha;
  record(std::move(op));
}

void ImageContext::renderLayer(const std::shared_ptr<const Layer>& layer) {
  if (!layer) return;
  auto op = make(DrawOperation::Kind::renderLayer);
  // Keeps the layer itself, not a snapshot, so changes made to it later show when the entry is
  // read.
  op.layer = layer;
  record(std::move(op));
}

std::shared_ptr<Image> ImageContext::makeImage() const {
  // Copying the drawing lets the context go on recording without changing images already taken, at
  // a cost that grows with the number of operations.
  return Image::imageWithDrawing(std::make_shared<const Drawing>(drawing_));
}

// The stack of current contexts ---------------------------------------------

namespace {

// Each thread draws in contexts of its own, so pictures can be made on a
// worker while the main thread draws.
std::vector<ImageContextPtr>& stack() {
  thread_local std::vector<ImageContextPtr> contexts;
  return contexts;
}

}  // namespace

void graphicsBeginImageContextWithOptions(Size size, bool opaque, double scale) {
  // Must come before the context is made, whose constructor would turn such a scale into 1.
  if (scale <= 0) scale = Screen::mainScreen().scale();
  stack().push_back(std::make_shared<ImageContext>(size, opaque, scale));
}

void graphicsBeginImageContext(Size size) { graphicsBeginImageContextWithOptions(size, false, 1.0); }

// The caller shares ownership, so a context it holds outlives graphicsEndImageContext().
ImageContextPtr graphicsGetCurrentContext() { return stack().empty() ? nullptr : stack().back(); }

std::shared_ptr<Image> graphicsGetImageFromCurrentImageContext() {
  auto context = graphicsGetCurrentContext();
  return context ? context->makeImage() : nullptr;
}

void graphicsEndImageContext() {
  // The context begun before this one becomes current again; images already taken keep their own
  // copy of the drawing.
  if (!stack().empty()) stack().pop_back();
}

}  // namespace platform::ui
