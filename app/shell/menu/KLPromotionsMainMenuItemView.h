#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the promotions.
class KLPromotionsMainMenuItemView : public KLMainMenuItemView {
 public:
  KLPromotionsMainMenuItemView();
  explicit KLPromotionsMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
