/*
 * A label that takes its text colour from the theme's disabled text colour; calling updateStyle
 * again replaces a colour set since.
 */
#include "settings/KLLoginInputTitleLabel.h"

#include "core/KLThemeManager.h"

namespace lumidor {

KLLoginInputTitleLabel::KLLoginInputTitleLabel() { updateStyle(); }

KLLoginInputTitleLabel::KLLoginInputTitleLabel(platform::ui::Rect frame) : Label(frame) { updateStyle(); }

void KLLoginInputTitleLabel::updateStyle() { setTextColor(KLThemeManager::sharedInstance().colorTextDisabled()); }

}  // namespace lumidor
