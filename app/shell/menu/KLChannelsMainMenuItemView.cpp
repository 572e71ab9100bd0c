/*
 * The base constructor creates the label and image view first, so setData() can then fill in the
 * translated title, icon, accessibility label and target class name that a tap passes to the
 * delegate.
 */
#include "shell/menu/KLChannelsMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLChannelsMainMenuItemView::KLChannelsMainMenuItemView() : KLChannelsMainMenuItemView(platform::ui::Rect()) {}

KLChannelsMainMenuItemView::KLChannelsMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLChannelsMainMenuItemView::setData() {
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_CHANNELS", std::nullopt));
  setAccessibilityLabel("menu item channels");
  setIcon("mainMenuChannelsIcon");
  setTargetClassName("KLChannelsViewController");
}

}  // namespace lumidor
