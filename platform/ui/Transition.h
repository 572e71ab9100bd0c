#pragma once
#include <optional>
#include <string>

#include "platform/ui/Animation.h"

namespace platform::ui {

inline constexpr const char* kTransitionFade = "fade";
inline constexpr const char* kTransitionMoveIn = "moveIn";
inline constexpr const char* kTransitionPush = "push";
inline constexpr const char* kTransitionReveal = "reveal";
inline constexpr const char* kTransitionFromRight = "fromRight";
inline constexpr const char* kTransitionFromLeft = "fromLeft";
inline constexpr const char* kTransitionFromTop = "fromTop";
inline constexpr const char* kTransitionFromBottom = "fromBottom";

// A transition of a whole layer (a fade of the window while a screen is
// swapped), added to the layer as an animation, often under its type's name.
class Transition : public Animation {
 public:
  Transition() = default;
  static std::shared_ptr<Transition> animation() { return std::make_shared<Transition>(); }

  std::shared_ptr<Animation> copy() const override { return std::make_shared<Transition>(*this); }
  std::string kind() const override { return "Transition"; }

  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  const std::optional<std::string>& subtype() const { return subtype_; }
  void setSubtype(std::optional<std::string> subtype) { subtype_ = std::move(subtype); }

 private:
  std::string type_ = kTransitionFade;
  std::optional<std::string> subtype_;
};
using TransitionPtr = std::shared_ptr<Transition>;

}  // namespace platform::ui
