#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/KLLocalizationManager.h"
#include "pavkit/Pavkit.h"
#include "platform/components/AlignedImageView.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextTypes.h"

namespace lumidor {

// The sign-in screens lay their views out from the leading edge; in a
// right-to-left layout the same frame is mirrored across the container.
inline platform::ui::Rect leadingFrame(platform::ui::Rect frame, double containerWidth) {
  if (pavkit::Pavkit::isRTL()) frame.origin.x = containerWidth - frame.origin.x - frame.size.width;
  return frame;
}

// The natural alignment of a label: its text starts at the leading edge.
inline platform::ui::TextAlignment leadingAlignment() {
  return pavkit::Pavkit::isRTL() ? platform::ui::TextAlignment::right : platform::ui::TextAlignment::left;
}

// The sign-in screens' logo at the top of its frame, against the side
// `alignment` names (ImageAlignmentLeft, ImageAlignmentRight or centred):
// shrunk to fit the frame with its proportions when it is larger, never
// drawn past it, never blown up beyond its own size unless `scaleUp`.
inline std::shared_ptr<platform::components::AlignedImageView> signInLogoView(std::uint32_t alignment, bool scaleUp) {
  auto logo = std::make_shared<platform::components::AlignedImageView>();
  logo->setContentMode(platform::ui::ContentMode::scaleAspectFit);
  logo->setEnableScaleUp(scaleUp);
  logo->setAlignment(alignment | (alignment == platform::components::ImageAlignmentCenter
                                      ? 0u
                                      : std::uint32_t{platform::components::ImageAlignmentTop}));
  logo->setClipsToBounds(true);
  return logo;
}

// The text of a localisation key in the current language.
inline std::string localized(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

}  // namespace lumidor
