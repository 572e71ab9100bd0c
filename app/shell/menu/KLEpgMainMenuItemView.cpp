/*
 * setData() runs after the base constructor has made the label and image view, and gives the item
 * its translated title, its icon and the target class sent on a tap.
 */
#include "shell/menu/KLEpgMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLEpgMainMenuItemView::KLEpgMainMenuItemView() : KLEpgMainMenuItemView(platform::ui::Rect()) {}

KLEpgMainMenuItemView::KLEpgMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLEpgMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_EPG", std::nullopt));
  setAccessibilityLabel("menu item epg");
  setIcon("mainMenuEPGIcon");
  setTargetClassName("KLEpgViewController");
}

}  // namespace lumidor
