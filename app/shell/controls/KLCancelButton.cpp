/*
 * Styles the button on construction; each updateStyle call reads the theme's button colour anew,
 * so calling it again restyles.
 */
#include "shell/controls/KLCancelButton.h"

#include "shell/controls/KLThemedButtonStyle.h"

namespace lumidor {

KLCancelButton::KLCancelButton() { updateStyle(); }

KLCancelButton::KLCancelButton(platform::ui::Rect frame) : Button(frame) { updateStyle(); }

void KLCancelButton::updateStyle() { applyThemedButtonStyle(*this, KLThemeManager::sharedInstance().colorButton()); }

}  // namespace lumidor
