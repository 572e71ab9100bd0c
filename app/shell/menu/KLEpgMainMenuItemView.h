#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the TV guide.
class KLEpgMainMenuItemView : public KLMainMenuItemView {
 public:
  KLEpgMainMenuItemView();
  explicit KLEpgMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
