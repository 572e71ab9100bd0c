#pragma once
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace platform::components {

// A thin bar that fills with a progress from 0 to 1 over a track: the
// programme and quota bars of the screens. Values outside 0…1 are limited to
// it. The fill grows from the leading edge: from the right in a right-to-left
// layout (the application's direction unless the bar is told otherwise).
// Main thread only.
class ProgressBar : public ui::View {
 public:
  ProgressBar();
  explicit ProgressBar(ui::Rect frame);

  double progress() const { return progress_; }
  void setProgress(double progress) { setProgress(progress, false); }
  // Animated, the fill takes its new width as an animation whose end state
  // applies at once.
  void setProgress(double progress, bool animated);

  ui::Color progressTintColor() const;
  void setProgressTintColor(std::optional<ui::Color> color);
  ui::Color trackTintColor() const;
  void setTrackTintColor(std::optional<ui::Color> color);

  // Right to left: the fill starts at the right edge. Until set, it follows
  // the application's layout direction; nullopt returns to that.
  bool isRightToLeft() const;
  void setRightToLeft(std::optional<bool> rightToLeft);

  // Where the fill lies in the bounds.
  ui::Rect progressRect() const;
  const std::shared_ptr<ui::View>& trackView() const { return track_; }
  const std::shared_ptr<ui::View>& progressView() const { return fill_; }

  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void build();
  void placeFill();

  double progress_ = 0;
  std::optional<ui::Color> progressTint_;
  std::optional<ui::Color> trackTint_;
  std::optional<bool> rightToLeft_;
  std::shared_ptr<ui::View> track_;
  std::shared_ptr<ui::View> fill_;
};
using ProgressBarPtr = std::shared_ptr<ProgressBar>;

}  // namespace platform::components
