#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"

namespace platform::ui {

// An animation of one key path through a list of numbers ("transform.scale"
// 0.5, 1.2, 1.0), optionally at given key times (fractions 0..1).
class KeyframeAnimation : public Animation {
 public:
  KeyframeAnimation() = default;
  explicit KeyframeAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
  static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath) {
    return std::make_shared<KeyframeAnimation>(std::move(keyPath));
  }

  std::shared_ptr<Animation> copy() const override { return std::make_shared<KeyframeAnimation>(*this); }
  std::string kind() const override { return "KeyframeAnimation"; }

  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
  const std::vector<double>& values() const { return values_; }
  void setValues(std::vector<double> values) { values_ = std::move(values); }
  // Empty: the values are spread evenly.
  const std::vector<double>& keyTimes() const { return keyTimes_; }
  void setKeyTimes(std::vector<double> times) { keyTimes_ = std::move(times); }
  // One timing function name per interval between values.
  const std::vector<std::string>& timingFunctions() const { return timingFunctions_; }
  void setTimingFunctions(std::vector<std::string> names) { timingFunctions_ = std::move(names); }
  bool isAdditive() const { return additive_; }
  void setAdditive(bool value) { additive_ = value; }

 private:
  std::string keyPath_;
  std::vector<double> values_;
  std::vector<double> keyTimes_;
  std::vector<std::string> timingFunctions_;
  bool additive_ = false;
};
using KeyframeAnimationPtr = std::shared_ptr<KeyframeAnimation>;

}  // namespace platform::ui
