#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the debug screen.
class KLDebugMainMenuItemView : public KLMainMenuItemView {
 public:
  KLDebugMainMenuItemView();
  explicit KLDebugMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
