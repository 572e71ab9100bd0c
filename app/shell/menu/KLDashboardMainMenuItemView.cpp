/*
 * Once the base constructor has created the label and image view, setData() gives the item its
 * translated title, its home icon and the class name of the screen that a tap asks the delegate
 * for.
 */
#include "shell/menu/KLDashboardMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLDashboardMainMenuItemView::KLDashboardMainMenuItemView() : KLDashboardMainMenuItemView(platform::ui::Rect()) {}

KLDashboardMainMenuItemView::KLDashboardMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLDashboardMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_HOME", std::nullopt));
  setAccessibilityLabel("menu item dashboard");
  setIcon("mainMenuHomeIcon");
  setTargetClassName("KLDashboardViewController");
}

}  // namespace lumidor
