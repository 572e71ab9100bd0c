#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Image;

// A slider: a value between a minimum and a maximum, always clamped to
// them, moved by dragging its thumb.
//
// Geometry: the track spans the whole width, 2 points high (or the minimum
// track image's height) and centred vertically; the thumb is 31 × 31 (or
// its image's size) and its left edge travels from the track's left end to
// the track's right end less the thumb's width.
//
// Touches: only a touch that begins on the thumb (within 10 points of it)
// tracks and highlights the slider; dragging moves the value with the
// finger's x. A continuous slider sends valueChanged at each move that
// changes the value; otherwise once when the finger lifts, if the value
// changed. setValue in code sends nothing.
class Slider : public Control {
 public:
  static constexpr Size kDefaultThumbSize{31, 31};
  static constexpr double kTrackHeight = 2;
  static constexpr double kThumbSlack = 10;

  Slider();
  explicit Slider(Rect frame);
  ~Slider() override;

  double value() const { return value_; }
  void setValue(double value) { setValue(value, false); }
  void setValue(double value, bool animated);
  double minimumValue() const { return minimumValue_; }
  // Moving a bound past the value (or the other bound) moves them with it.
  void setMinimumValue(double value);
  double maximumValue() const { return maximumValue_; }
  void setMaximumValue(double value);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }

  const std::optional<Color>& minimumTrackTintColor() const { return minimumTrackTintColor_; }
  void setMinimumTrackTintColor(std::optional<Color> color) {
    if (minimumTrackTintColor_ == color) return;
    minimumTrackTintColor_ = color;
    noteContentChanged(*this);
  }
  const std::optional<Color>& maximumTrackTintColor() const { return maximumTrackTintColor_; }
  void setMaximumTrackTintColor(std::optional<Color> color) {
    if (maximumTrackTintColor_ == color) return;
    maximumTrackTintColor_ = color;
    noteContentChanged(*this);
  }
  const std::optional<Color>& thumbTintColor() const { return thumbTintColor_; }
  void setThumbTintColor(std::optional<Color> color) {
    if (thumbTintColor_ == color) return;
    thumbTintColor_ = color;
    noteContentChanged(*this);
  }

  // Per-state images, falling back to the normal state's.
  void setMinimumTrackImage(std::shared_ptr<Image> image, std::uint32_t state);
  std::shared_ptr<Image> minimumTrackImageForState(std::uint32_t state) const;
  void setMaximumTrackImage(std::shared_ptr<Image> image, std::uint32_t state);
  std::shared_ptr<Image> maximumTrackImageForState(std::uint32_t state) const;
  void setThumbImage(std::shared_ptr<Image> image, std::uint32_t state);
  std::shared_ptr<Image> thumbImageForState(std::uint32_t state) const;
  std::shared_ptr<Image> currentMinimumTrackImage() const { return minimumTrackImageForState(state()); }
  std::shared_ptr<Image> currentMaximumTrackImage() const { return maximumTrackImageForState(state()); }
  std::shared_ptr<Image> currentThumbImage() const { return thumbImageForState(state()); }

  virtual Rect trackRectForBounds(Rect bounds) const;
  virtual Rect thumbRectForBounds(Rect bounds, Rect trackRect, double value) const;

  Size sizeThatFits(Size size) const override;
  bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
  void endTrackingWithTouch(const Touch* touch, const Event* event) override;
  void cancelTrackingWithEvent(const Event* event) override;

 protected:
  bool highlightsWithoutTracking() const override { return false; }
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  using Images = std::map<std::uint32_t, std::shared_ptr<Image>>;
  static std::shared_ptr<Image> lookup(const Images& images, std::uint32_t state);
  static void store(Images& images, std::shared_ptr<Image> image, std::uint32_t state);
  void trackTo(const Touch& touch, const Event* event);

  double value_ = 0;
  double minimumValue_ = 0;
  double maximumValue_ = 1;
  bool continuous_ = true;
  double valueAtBegin_ = 0;
  std::optional<Color> minimumTrackTintColor_, maximumTrackTintColor_, thumbTintColor_;
  Images minimumTrackImages_, maximumTrackImages_, thumbImages_;
};

}  // namespace platform::ui
