#pragma once
#include <memory>

#include "platform/ui/TextField.h"

namespace platform::ui {
class Layer;
}

namespace lumidor {

// A themed text field with a drop-down indicator on its trailing side that
// turns half a revolution when its list opens and back when it closes.
class KLDropdownSelector : public platform::ui::TextField {
 public:
  KLDropdownSelector();
  explicit KLDropdownSelector(platform::ui::Rect frame);

  // The indicator as the right view (shown unless editing) and the
  // language placeholder in colorTextDisabled.
  void updateStyle();
  // Turns the indicator over `duration` seconds: open, or back when turned.
  void updateIndicatorDuration(double duration);
  static void spinLayer(platform::ui::Layer& layer, double duration, int direction);
};

}  // namespace lumidor
