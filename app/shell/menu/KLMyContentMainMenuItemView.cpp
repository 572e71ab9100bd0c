/*
 * Fills a menu item view with the fixed title, icon and target of one main screen; both ways of
 * constructing it end in setData, so an instance is complete once built.
 */
#include "shell/menu/KLMyContentMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLMyContentMainMenuItemView::KLMyContentMainMenuItemView() : KLMyContentMainMenuItemView(platform::ui::Rect()) {}

KLMyContentMainMenuItemView::KLMyContentMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

// The accessibility label is a fixed English string, unlike the title, which is looked up by key.
void KLMyContentMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_MY_CONTENT", std::nullopt));
  setAccessibilityLabel("menu item my content");
  setIcon("mainMenuMyContentIcon");
  setTargetClassName("KLMyContentViewController");
}

}  // namespace lumidor
