#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the settings.
class KLSettingsMainMenuItemView : public KLMainMenuItemView {
 public:
  KLSettingsMainMenuItemView();
  explicit KLSettingsMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
