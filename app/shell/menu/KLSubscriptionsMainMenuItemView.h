#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the subscriptions.
class KLSubscriptionsMainMenuItemView : public KLMainMenuItemView {
 public:
  KLSubscriptionsMainMenuItemView();
  explicit KLSubscriptionsMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
