#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Transform3D.h"

namespace platform::ui {

class View;
class Animation;

// A view's layer: the look the view's own properties do not carry (corners,
// border, shadow, mask, sublayers, animations). A view's layer reports the
// view as its delegate.
//
// A view's layer and its view share their geometry and common look: frame,
// bounds, opacity (alpha), hidden, background colour and masksToBounds
// (clipsToBounds) read and write the view's; a plane transform set on the
// layer becomes the view's transform. A free layer keeps its own.
// sublayers() lists the layers added to this layer (shape, gradient and
// player layers); the layers of subviews are not listed, the view tree
// holds them.
//
// Animations are records (see Animation): added under a key (replacing the
// one there) or, without a key, under a generated one ("animation-<n>"),
// listed in insertion order. One that reaches its end by the Clock calls
// its delegate's stop and its completion with true, and leaves the layer
// when it is removed on completion; one removed or replaced earlier calls
// them with false on the next main-loop turn. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }

  // The view this layer backs; nullptr for a free layer.
  View* delegateView() const { return view_; }
  void setDelegateView(View* view) { view_ = view; }

  // Geometry.
  Rect frame() const;
  void setFrame(Rect frame);
  Rect bounds() const;
  void setBounds(Rect bounds);
  // The centre of the frame in the superlayer's coordinates (anchor point 0.5, 0.5).
  Point position() const;
  void setPosition(Point position);
  Transform3D transform() const;
  void setTransform(const Transform3D& transform);
  AffineTransform affineTransform() const { return transform().affineTransform(); }
  void setAffineTransform(const AffineTransform& transform) {
    setTransform(Transform3D::makeAffineTransform(transform));
  }
  // The perspective and transform given to sublayers.
  const Transform3D& sublayerTransform() const { return sublayerTransform_; }
  void setSublayerTransform(const Transform3D& transform) { sublayerTransform_ = transform; }
  double zPosition() const { return zPosition_; }
  void setZPosition(double z) { zPosition_ = z; }

  // Look.
  double opacity() const;
  void setOpacity(double opacity);
  bool isHidden() const;
  void setHidden(bool hidden);
  std::optional<Color> backgroundColor() const;
  void setBackgroundColor(std::optional<Color> color);
  bool masksToBounds() const;
  void setMasksToBounds(bool masks);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  // Opaque black by default, as on the platform.
  const std::optional<Color>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<Color> color) { borderColor_ = color; }
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color) { shadowColor_ = color; }
  // 0 by default: no shadow shows until a screen raises it.
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius) { shadowRadius_ = radius; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { shadowOffset_ = offset; }
  bool shouldRasterize() const { return shouldRasterize_; }
  void setShouldRasterize(bool value) { shouldRasterize_ = value; }
  double rasterizationScale() const { return rasterizationScale_; }
  void setRasterizationScale(double scale) { rasterizationScale_ = scale; }
  std::optional<std::string> name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }

  // A layer whose shape cuts this one (a shape layer, usually). The mask has
  // no superlayer; a layer set as mask leaves its old superlayer.
  const std::shared_ptr<Layer>& mask() const { return mask_; }
  void setMask(std::shared_ptr<Layer> mask);

  // Sublayers, back to front. Adding a layer takes it from its old superlayer.
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  Layer* superlayer() const { return superlayer_; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  // Indexes past the end append; negative ones insert at the front.
  void insertSublayerAtIndex(const std::shared_ptr<Layer>& layer, long index);
  // A sibling that is not a sublayer here makes it an append (below: the front).
  void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
  void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
  void replaceSublayer(const Layer* old, const std::shared_ptr<Layer>& replacement);
  void removeFromSuperlayer();

  // Keyed animations (see the class comment). A null animation is ignored.
  void addAnimation(const std::shared_ptr<Animation>& animation, std::optional<std::string> key);
  // The layer's own copy, or nullptr.
  std::shared_ptr<Animation> animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();

  // "Layer", "ShapeLayer", ... for outlines and tests.
  virtual std::string className() const { return "Layer"; }

 private:
  struct Running;
  void insertAt(const std::shared_ptr<Layer>& layer, std::size_t index);
  void stopEarly(const std::shared_ptr<Running>& running);
  void animationReachedEnd(const std::shared_ptr<Running>& running);

  View* view_ = nullptr;
  Layer* superlayer_ = nullptr;
  Rect bounds_;
  Point position_;
  Transform3D transform_;
  Transform3D sublayerTransform_;
  double zPosition_ = 0;
  double opacity_ = 1;
  bool hidden_ = false;
  std::optional<Color> backgroundColor_;
  bool masksToBounds_ = false;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  std::optional<Color> borderColor_ = Color::blackColor();
  std::optional<Color> shadowColor_ = Color::blackColor();
  double shadowOpacity_ = 0;
  double shadowRadius_ = 3;
  Size shadowOffset_{0, -3};
  bool shouldRasterize_ = false;
  double rasterizationScale_ = 1;
  std::optional<std::string> name_;
  std::shared_ptr<Layer> mask_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::vector<std::shared_ptr<Running>> animations_;
  unsigned long generatedKeys_ = 0;
};
using LayerPtr = std::shared_ptr<Layer>;

}  // namespace platform::ui
