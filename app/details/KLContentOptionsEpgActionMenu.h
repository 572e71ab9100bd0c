#pragma once
#include "details/KLContentOptionsActionMenu.h"

namespace lumidor {

// The action menu of programmes, reminders and recordings: the buttons alone.
class KLContentOptionsEpgActionMenu : public KLContentOptionsActionMenu {
 public:
  explicit KLContentOptionsEpgActionMenu(platform::ui::Rect frame) : KLContentOptionsActionMenu(frame) {}
};

}  // namespace lumidor
