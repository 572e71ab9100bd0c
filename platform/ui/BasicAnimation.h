#pragma once
#include <optional>
#include <string>

#include "platform/ui/Animation.h"

namespace platform::ui {

// An animation of one key path ("transform.rotation.z", "transform.scale",
// "opacity") between numbers. Nothing is applied to the layer: a kept
// animation (not removed on completion, fill mode forwards) is how screens
// hold an end value, and tests read it here.
class BasicAnimation : public Animation {
 public:
  BasicAnimation() = default;
  explicit BasicAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath) {
    return std::make_shared<BasicAnimation>(std::move(keyPath));
  }

  std::shared_ptr<Animation> copy() const override { return std::make_shared<BasicAnimation>(*this); }
  std::string kind() const override { return "BasicAnimation"; }

  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
  const std::optional<double>& fromValue() const { return fromValue_; }
  void setFromValue(std::optional<double> value) { fromValue_ = value; }
  const std::optional<double>& toValue() const { return toValue_; }
  void setToValue(std::optional<double> value) { toValue_ = value; }
  const std::optional<double>& byValue() const { return byValue_; }
  void setByValue(std::optional<double> value) { byValue_ = value; }
  bool isAdditive() const { return additive_; }
  void setAdditive(bool value) { additive_ = value; }
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool value) { cumulative_ = value; }

 private:
  std::string keyPath_;
  std::optional<double> fromValue_, toValue_, byValue_;
  bool additive_ = false;
  bool cumulative_ = false;
};
using BasicAnimationPtr = std::shared_ptr<BasicAnimation>;

}  // namespace platform::ui
