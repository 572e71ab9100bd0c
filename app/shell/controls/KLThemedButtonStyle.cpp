/*
 * Puts the theme's title colour and font, the caller's background and a corner radius of 5 on a
 * button, masking its layer so that sublayers are cut to the rounded shape too.
 */
#include "shell/controls/KLThemedButtonStyle.h"

#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace lumidor {

void applyThemedButtonStyle(platform::ui::Button& button, std::optional<platform::ui::Color> background) {
  auto& theme = KLThemeManager::sharedInstance();
  button.setTitleColor(theme.colorText(), platform::ui::ControlStateNormal);
  button.setBackgroundColor(background);
  button.layer()->setCornerRadius(5);
  button.layer()->setMasksToBounds(true);
  button.titleLabel()->setFont(theme.fontWithFontSize(2, 0));
}

}  // namespace lumidor
