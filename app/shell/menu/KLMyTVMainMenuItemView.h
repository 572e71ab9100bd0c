#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens What's On.
class KLMyTVMainMenuItemView : public KLMainMenuItemView {
 public:
  KLMyTVMainMenuItemView();
  explicit KLMyTVMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
