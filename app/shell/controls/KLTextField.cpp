/*
 * Both constructors run setup, which reads the layout direction at that moment and aligns text and
 * content to match; the placeholder is coloured separately, on each updatePlaceHolder call.
 */
#include "shell/controls/KLTextField.h"

#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"

namespace lumidor {

using platform::ui::ControlContentHorizontalAlignment;
using platform::ui::TextAlignment;

KLTextField::KLTextField() { setup(); }

KLTextField::KLTextField(platform::ui::Rect frame) : TextField(frame) { setup(); }

void KLTextField::setup() {
  if (pavkit::Pavkit::isRTL()) {
    // These are physical sides, so a field made before the direction changes keeps its old side
    // until setup runs again.
    setTextAlignment(TextAlignment::right);
    setContentHorizontalAlignment(ControlContentHorizontalAlignment::right);
  } else {
    setTextAlignment(TextAlignment::left);
    setContentHorizontalAlignment(ControlContentHorizontalAlignment::left);
  }
}

void KLTextField::updatePlaceHolder(const std::string& string) {
  platform::ui::TextAttributes attributes;
  attributes.foregroundColor = KLThemeManager::sharedInstance().colorTextDisabled();
  setAttributedPlaceholder(platform::ui::AttributedString(string, attributes));
}

}  // namespace lumidor
