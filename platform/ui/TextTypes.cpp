/*
 * Turns direction-dependent alignments into left or right, reading the current device's layout
 * direction anew on each call.
 */
#include "platform/ui/TextTypes.h"

#include "platform/ui/Device.h"

namespace platform::ui {

bool isLayoutRightToLeft() {
  return Device::currentDevice().userInterfaceLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
}

TextAlignment resolvedTextAlignment(TextAlignment alignment) {
  // Explicit left, center and right return unchanged, so right-to-left layouts never mirror them.
  if (alignment != TextAlignment::natural && alignment != TextAlignment::justified) return alignment;
  return isLayoutRightToLeft() ? TextAlignment::right : TextAlignment::left;
}

}  // namespace platform::ui
