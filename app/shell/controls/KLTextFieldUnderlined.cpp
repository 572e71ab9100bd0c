/*
 * Styles the field from the theme inside drawRect, so each draw takes the theme's current values;
 * the placeholder is styled on its own, when its text is set.
 */
#include "shell/controls/KLTextFieldUnderlined.h"

#include "core/KLThemeManager.h"
#include "platform/ui/Layer.h"

namespace lumidor {

void KLTextFieldUnderlined::drawRect(platform::ui::Rect rect) {
  TextField::drawRect(rect);
  auto& theme = KLThemeManager::sharedInstance();
  setFont(theme.fontWithFontSize(3, 0));
  setTextColor(theme.colorText());
  setTextAlignment(platform::ui::TextAlignment::center);
  setContentVerticalAlignment(platform::ui::ControlContentVerticalAlignment::center);

  if (!underline_) {
    underline_ = platform::ui::Layer::layer();
    layer()->addSublayer(underline_);
  }
  underline_->setBorderWidth(1);
  underline_->setBorderColor(theme.colorBorder());
  const platform::ui::Size size = frame().size;
  // As tall as the whole field but starting on its last point row. For a 200 by 40 field the frame
  // is (0, 39, 200, 40): the top border covers 39 to 40, and the rest falls below the bounds,
  // where the mask set next cuts it off.
  underline_->setFrame(platform::ui::Rect(0, size.height - 1, size.width, size.height));
  layer()->setMasksToBounds(true);
}

void KLTextFieldUnderlined::setPlaceholderText(const std::string& string) {
  auto& theme = KLThemeManager::sharedInstance();
  platform::ui::TextAttributes attributes;
  attributes.foregroundColor = theme.colorTextDisabled();
  attributes.font = theme.fontWithFontSize(3, 0);
  setAttributedPlaceholder(platform::ui::AttributedString(string, attributes));
}

}  // namespace lumidor
