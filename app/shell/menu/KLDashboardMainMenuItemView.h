#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the dashboard.
class KLDashboardMainMenuItemView : public KLMainMenuItemView {
 public:
  KLDashboardMainMenuItemView();
  explicit KLDashboardMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
