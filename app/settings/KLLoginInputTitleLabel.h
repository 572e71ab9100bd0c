#pragma once
#include "platform/ui/Label.h"

namespace lumidor {

// The caption of an input field on the sign-in screens: drawn in the theme's
// colorTextDisabled, set when it is made.
class KLLoginInputTitleLabel : public platform::ui::Label {
 public:
  KLLoginInputTitleLabel();
  explicit KLLoginInputTitleLabel(platform::ui::Rect frame);

  void updateStyle();
};

}  // namespace lumidor
