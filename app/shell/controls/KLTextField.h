#pragma once
#include <string>

#include "platform/ui/TextField.h"

namespace lumidor {

// A text field laid out in the language's direction: right-aligned text and
// content in a right-to-left layout, left-aligned otherwise. Takes its look
// once, when it is made.
class KLTextField : public platform::ui::TextField {
 public:
  KLTextField();
  explicit KLTextField(platform::ui::Rect frame);

  void setup();
  // The placeholder in the theme's colorTextDisabled, in the field's own font.
  void updatePlaceHolder(const std::string& string);
};

}  // namespace lumidor
