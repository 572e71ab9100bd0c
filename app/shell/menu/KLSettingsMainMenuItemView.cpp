/*
 * Configures a menu item view for one main screen at construction, with a title looked up by key
 * and the other values fixed in code.
 */
#include "shell/menu/KLSettingsMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

// An empty frame is passed on; the framed constructor does the setup for both.
KLSettingsMainMenuItemView::KLSettingsMainMenuItemView() : KLSettingsMainMenuItemView(platform::ui::Rect()) {}

KLSettingsMainMenuItemView::KLSettingsMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLSettingsMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_SETTINGS", std::nullopt));
  setAccessibilityLabel("menu item settings");
  setIcon("mainMenuSettingsIcon");
  setTargetClassName("KLSettingsViewController");
}

}  // namespace lumidor
