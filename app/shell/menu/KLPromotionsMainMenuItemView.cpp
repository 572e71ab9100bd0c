/*
 * Gives a menu item view the title, icon and target class name of one main screen, all set during
 * construction by whichever constructor is used.
 */
#include "shell/menu/KLPromotionsMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLPromotionsMainMenuItemView::KLPromotionsMainMenuItemView() : KLPromotionsMainMenuItemView(platform::ui::Rect()) {}

KLPromotionsMainMenuItemView::KLPromotionsMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLPromotionsMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_PROMOTIONS", std::nullopt));
  setAccessibilityLabel("menu item promotions");
  setIcon("mainMenuPromotionsIcon");
  // The target is named by a string, so the compiler does not notice if the class is renamed.
  setTargetClassName("KLPromotionsViewController");
}

}  // namespace lumidor
