#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens My Content.
class KLMyContentMainMenuItemView : public KLMainMenuItemView {
 public:
  KLMyContentMainMenuItemView();
  explicit KLMyContentMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
