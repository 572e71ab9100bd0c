#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the channel list.
class KLChannelsMainMenuItemView : public KLMainMenuItemView {
 public:
  KLChannelsMainMenuItemView();
  explicit KLChannelsMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
