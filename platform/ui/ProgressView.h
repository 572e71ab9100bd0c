/*
 * Holds a progress bar's fraction, style, tints and images, and reports their changes. The style,
 * tint and image setters compare with the stored value, return when it is equal, and otherwise
 * store it and call noteContentChanged. Progress takes another path: the one-argument setter
 * forwards to the two-argument one, which clamps, stores and asks for display even when the value
 * is the same.
 */
#pragma once
#include <memory>
#include <optional>

#include "platform/ui/View.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Image;

enum class ProgressViewStyle { defaultStyle, bar };

// A progress bar: progress from 0 to 1 (clamped), 2 points high.
class ProgressView : public View {
 public:
  static constexpr double kHeight = 2;

  explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::defaultStyle);
  explicit ProgressView(Rect frame);

  ProgressViewStyle progressViewStyle() const { return style_; }
  void setProgressViewStyle(ProgressViewStyle style) {
    if (style_ == style) return;
    style_ = style;
    noteContentChanged(*this);
  }
  double progress() const { return progress_; }
  void setProgress(double progress) { setProgress(progress, false); }
  void setProgress(double progress, bool animated);
  const std::optional<Color>& progressTintColor() const { return progressTint_; }
  void setProgressTintColor(std::optional<Color> color) {
    // Two empty optionals compare equal, so clearing a tint that is already unset reports nothing.
    if (progressTint_ == color) return;
    progressTint_ = color;
    noteContentChanged(*this);
  }
  const std::optional<Color>& trackTintColor() const { return trackTint_; }
  void setTrackTintColor(std::optional<Color> color) {
    if (trackTint_ == color) return;
    trackTint_ = color;
    noteContentChanged(*this);
  }
  const std::shared_ptr<Image>& progressImage() const { return progressImage_; }
  void setProgressImage(std::shared_ptr<Image> image) {
    // Compares the pointers, not the pictures: setting the same object again reports no change.
    if (progressImage_ == image) return;
    progressImage_ = std::move(image);
    noteContentChanged(*this);
  }
  const std::shared_ptr<Image>& trackImage() const { return trackImage_; }
  void setTrackImage(std::shared_ptr<Image> image) {
    if (trackImage_ == image) return;
    trackImage_ = std::move(image);
    noteContentChanged(*this);
  }

  // The filled part of the bounds (from the left).
  Rect progressRect() const;
  // Takes the offered width whole and ignores the offered height: {320, 50} gives {320, 2}.
  Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  ProgressViewStyle style_;
  double progress_ = 0;
  std::optional<Color> progressTint_, trackTint_;
  std::shared_ptr<Image> progressImage_, trackImage_;
};

}  // namespace platform::ui
