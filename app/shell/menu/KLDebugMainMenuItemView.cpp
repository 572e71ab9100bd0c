#include "shell/menu/KLDebugMainMenuItemView.h"

namespace lumidor {

KLDebugMainMenuItemView::KLDebugMainMenuItemView() : KLDebugMainMenuItemView(platform::ui::Rect()) {}

KLDebugMainMenuItemView::KLDebugMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLDebugMainMenuItemView::setData() {
  // A developer's screen: its title is not translated.
  setTitle("Debug");
  setAccessibilityLabel("menu item debug");
  setIcon("mainMenuDebugItem");
  setTargetClassName("KOLDebugViewController");
}

}  // namespace lumidor
