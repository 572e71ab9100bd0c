/*
 * Declares an on/off control that keeps its own state and two optional tints, and answers size
 * requests with one constant. A touch ending inside goes through endTrackingWithTouch to setOn,
 * then sends the action; code calls setOn directly.
 */
#pragma once
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

// An on/off switch of the platform's fixed size (51 × 31). A tap toggles it
// and sends valueChanged; setOn in code sends nothing.
class Switch : public Control {
 public:
  static constexpr Size kSize{51, 31};

  Switch();
  explicit Switch(Rect frame);

  bool isOn() const { return on_; }
  void setOn(bool on) { setOn(on, false); }
  void setOn(bool on, bool animated);
  const std::optional<Color>& onTintColor() const { return onTintColor_; }
  void setOnTintColor(std::optional<Color> color) {
    // An unchanged colour returns early, so noteContentChanged runs only for a real change.
    if (onTintColor_ == color) return;
    onTintColor_ = color;
    noteContentChanged(*this);
  }
  const std::optional<Color>& thumbTintColor() const { return thumbTintColor_; }
  void setThumbTintColor(std::optional<Color> color) {
    if (thumbTintColor_ == color) return;
    thumbTintColor_ = color;
    noteContentChanged(*this);
  }

  void setFrame(Rect frame) override;
  // The offered size is ignored.
  Size sizeThatFits(Size size) const override { return kSize; }
  Size intrinsicContentSize() const override { return kSize; }
  void endTrackingWithTouch(const Touch* touch, const Event* event) override;

 protected:
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  bool on_ = false;
  // Empty means that no tint has been set.
  std::optional<Color> onTintColor_;
  std::optional<Color> thumbTintColor_;
};

}  // namespace platform::ui
