/*
 * Both constructors end in updateStyle, which puts the shared themed button look on the button,
 * with the theme's colorButtonLight behind it.
 */
#include "shell/controls/KLSaveButton.h"

#include "shell/controls/KLThemedButtonStyle.h"

namespace lumidor {

KLSaveButton::KLSaveButton() { updateStyle(); }

KLSaveButton::KLSaveButton(platform::ui::Rect frame) : Button(frame) { updateStyle(); }

void KLSaveButton::updateStyle() { applyThemedButtonStyle(*this, KLThemeManager::sharedInstance().colorButtonLight()); }

}  // namespace lumidor
