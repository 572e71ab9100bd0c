/*
 * Builds a menu item view for one main screen, with its title, accessibility label, icon and
 * target in place when the constructor returns.
 */
#include "shell/menu/KLVODBrowseMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLVODBrowseMainMenuItemView::KLVODBrowseMainMenuItemView() : KLVODBrowseMainMenuItemView(platform::ui::Rect()) {}

KLVODBrowseMainMenuItemView::KLVODBrowseMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLVODBrowseMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_VOD", std::nullopt));
  setAccessibilityLabel("menu item video");
  setIcon("mainMenuVODBrowseIcon");
  // This string has to stay in step with the class name of the screen it opens.
  setTargetClassName("KLVODBrowseViewController");
}

}  // namespace lumidor
