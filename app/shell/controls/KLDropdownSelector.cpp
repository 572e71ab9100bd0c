/*
 * Puts a drop-down indicator and a localized placeholder on a text field and turns the indicator
 * by layer animations. updateStyle has to run first, since updateIndicatorDuration finds the
 * indicator through the right view and does nothing without one. Whether the indicator is turned
 * is not stored in a field: spinLayer reads it from the animations held by the layer.
 */
#include "shell/controls/KLDropdownSelector.h"

#include <numbers>
#include <optional>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {
constexpr const char* kRotationKey = "rotationAnimation";
}

KLDropdownSelector::KLDropdownSelector() = default;

KLDropdownSelector::KLDropdownSelector(ui::Rect frame) : TextField(frame) {}

void KLDropdownSelector::updateStyle() {
  // Each call installs a new indicator, which starts unturned.
  auto indicator = std::make_shared<ui::ImageView>(ui::imageNamed("dropdownIndicator"));
  indicator->setContentMode(ui::ContentMode::center);
  setRightView(indicator);
  setRightViewMode(ui::TextFieldViewMode::unlessEditing);
  ui::TextAttributes attributes;
  attributes.foregroundColor = KLThemeManager::sharedInstance().colorTextDisabled();
  setAttributedPlaceholder(ui::AttributedString(
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SELECT_CLIENT_LANGUAGE", std::nullopt),
      attributes));
}

void KLDropdownSelector::updateIndicatorDuration(double duration) {
  if (auto indicator = rightView()) spinLayer(*indicator->layer(), duration, -1);
}

// Half a revolution, kept at its end; a second call while turned runs the
// same turn backwards and drops it at its end.
void KLDropdownSelector::spinLayer(ui::Layer& layer, double duration, int direction) {
  auto rotation = ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  rotation->setAdditive(true);
  rotation->setRepeatCount(0);
  rotation->setTimingFunction("easeInEaseOut");
  rotation->setDuration(duration);
  // With direction -1 this is about -3.1416, so the first turn runs from 0 to -3.1416 and the next
  // one back to 0.
  const double turned = direction * static_cast<double>(static_cast<float>(std::numbers::pi));
  // Any animation on the layer counts as turned, so no other animation may be added to it.
  if (!layer.animationKeys().empty()) {
    rotation->setFromValue(turned);
    rotation->setToValue(0.0);
    rotation->setRemovedOnCompletion(true);
  } else {
    rotation->setFromValue(0.0);
    rotation->setToValue(turned);
    // The finished animation stays on the layer and holds the turned position; if it were removed,
    // the indicator would jump back and the next call would turn it the same way again.
    rotation->setRemovedOnCompletion(false);
    rotation->setFillMode("forwards");
  }
  // The shared key makes the way back replace the held turn, so the layer ends with no animation
  // and counts as unturned.
  layer.addAnimation(rotation, std::string(kRotationKey));
}

}  // namespace lumidor
