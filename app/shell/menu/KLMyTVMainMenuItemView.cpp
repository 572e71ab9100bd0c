/*
 * Sets up a menu item view for one main screen while it is being constructed, through a single
 * routine that hands the base class its texts, icon name and target.
 */
#include "shell/menu/KLMyTVMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

// Delegates to the framed constructor, so setData runs once, not twice.
KLMyTVMainMenuItemView::KLMyTVMainMenuItemView() : KLMyTVMainMenuItemView(platform::ui::Rect()) {}

KLMyTVMainMenuItemView::KLMyTVMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLMyTVMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_MY_TV", std::nullopt));
  setAccessibilityLabel("menu item what's on");
  setIcon("mainMenuMyTVIcon");
  setTargetClassName("KLMyTVViewController");
}

}  // namespace lumidor
