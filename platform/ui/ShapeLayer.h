#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"

namespace platform::ui {

inline constexpr const char* kLineJoinMiter = "miter";
inline constexpr const char* kLineJoinRound = "round";
inline constexpr const char* kLineJoinBevel = "bevel";
inline constexpr const char* kLineCapButt = "butt";
inline constexpr const char* kLineCapRound = "round";
inline constexpr const char* kLineCapSquare = "square";
inline constexpr const char* kFillRuleNonZero = "non-zero";
inline constexpr const char* kFillRuleEvenOdd = "even-odd";

// A layer that draws a path: filled (opaque black by default), stroked (no
// stroke colour by default), dashed. As a mask it cuts its superlayer to
// the path's filled area; containsPoint answers that area.
class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }
  std::string className() const override { return "ShapeLayer"; }

  // The layer's own copy of the path.
  const std::optional<BezierPath>& path() const { return path_; }
  void setPath(std::optional<BezierPath> path) { path_ = std::move(path); }
  const std::optional<Color>& fillColor() const { return fillColor_; }
  void setFillColor(std::optional<Color> color) { fillColor_ = color; }
  const std::optional<Color>& strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<Color> color) { strokeColor_ = color; }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  // Lengths drawn and left out, in turn; empty is a solid line.
  const std::vector<double>& lineDashPattern() const { return lineDashPattern_; }
  void setLineDashPattern(std::vector<double> pattern) { lineDashPattern_ = std::move(pattern); }
  double lineDashPhase() const { return lineDashPhase_; }
  void setLineDashPhase(double phase) { lineDashPhase_ = phase; }
  const std::string& lineJoin() const { return lineJoin_; }
  void setLineJoin(std::string join) { lineJoin_ = std::move(join); }
  const std::string& lineCap() const { return lineCap_; }
  void setLineCap(std::string cap) { lineCap_ = std::move(cap); }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double limit) { miterLimit_ = limit; }
  const std::string& fillRule() const { return fillRule_; }
  void setFillRule(std::string rule) { fillRule_ = std::move(rule); }
  double strokeStart() const { return strokeStart_; }
  void setStrokeStart(double value) { strokeStart_ = value; }
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double value) { strokeEnd_ = value; }

  // Inside the path's filled area by the layer's fill rule; false without a path.
  bool containsPoint(Point point) const;

 private:
  std::optional<BezierPath> path_;
  std::optional<Color> fillColor_ = Color::blackColor();
  std::optional<Color> strokeColor_;
  double lineWidth_ = 1;
  std::vector<double> lineDashPattern_;
  double lineDashPhase_ = 0;
  std::string lineJoin_ = kLineJoinMiter;
  std::string lineCap_ = kLineCapButt;
  double miterLimit_ = 10;
  std::string fillRule_ = kFillRuleNonZero;
  double strokeStart_ = 0;
  double strokeEnd_ = 1;
};
using ShapeLayerPtr = std::shared_ptr<ShapeLayer>;

}  // namespace platform::ui
