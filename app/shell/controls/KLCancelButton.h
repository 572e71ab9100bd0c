#pragma once
#include "platform/ui/Button.h"

namespace lumidor {

// A dialog button in the theme's look: title in colorText, background
// colorButton, corners of radius 5 clipped, the theme font of size 2, weight 0.
// Takes its look once, when it is made.
class KLCancelButton : public platform::ui::Button {
 public:
  KLCancelButton();
  explicit KLCancelButton(platform::ui::Rect frame);

  void updateStyle();
};

}  // namespace lumidor
