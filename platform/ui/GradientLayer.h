#pragma once
#include <string>
#include <vector>

#include "platform/ui/Layer.h"

namespace platform::ui {

// A layer filled with a linear gradient: colours at locations (0..1 along
// the line from startPoint to endPoint, in unit coordinates of the bounds).
// Without locations the colours are spread evenly. More locations than
// colours (a screen passes three for two) are kept as given; a renderer
// would use the first ones.
class GradientLayer : public Layer {
 public:
  static std::shared_ptr<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }
  std::string className() const override { return "GradientLayer"; }

  const std::vector<Color>& colors() const { return colors_; }
  void setColors(std::vector<Color> colors) { colors_ = std::move(colors); }
  const std::vector<double>& locations() const { return locations_; }
  void setLocations(std::vector<double> locations) { locations_ = std::move(locations); }
  // Top centre to bottom centre by default.
  Point startPoint() const { return startPoint_; }
  void setStartPoint(Point point) { startPoint_ = point; }
  Point endPoint() const { return endPoint_; }
  void setEndPoint(Point point) { endPoint_ = point; }
  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }

 private:
  std::vector<Color> colors_;
  std::vector<double> locations_;
  Point startPoint_{0.5, 0};
  Point endPoint_{0.5, 1};
  std::string type_ = "axial";
};
using GradientLayerPtr = std::shared_ptr<GradientLayer>;

}  // namespace platform::ui
