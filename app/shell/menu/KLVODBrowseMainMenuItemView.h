#pragma once
#include "shell/menu/KLMainMenuItemView.h"

namespace lumidor {

// The menu's entry that opens the films.
class KLVODBrowseMainMenuItemView : public KLMainMenuItemView {
 public:
  KLVODBrowseMainMenuItemView();
  explicit KLVODBrowseMainMenuItemView(platform::ui::Rect frame);

  void setData();
};

}  // namespace lumidor
