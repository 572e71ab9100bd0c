#pragma once
#include <optional>

#include "platform/ui/View.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

enum class ActivityIndicatorViewStyle { whiteLarge, white, gray, medium, large };

// A spinner: animating or not. With hidesWhenStopped (the default) it is
// hidden whenever it is stopped, so a new one starts hidden. Large styles
// are 37 × 37 points, the others 20 × 20.
class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::white);
  explicit ActivityIndicatorView(Rect frame);

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    if (style_ == style) return;
    style_ = style;
    noteContentChanged(*this);
  }
  // The style's colour unless one was set.
  Color color() const;
  void setColor(std::optional<Color> color) {
    if (color_ == color) return;
    color_ = color;
    noteContentChanged(*this);
  }

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return sizeThatFits({}); }

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  ActivityIndicatorViewStyle style_;
  std::optional<Color> color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

}  // namespace platform::ui
