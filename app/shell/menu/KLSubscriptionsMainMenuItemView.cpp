/*
 * Prepares a menu item view for one main screen as it is constructed, passing a looked-up title
 * and fixed icon, label and target names to the base class.
 */
#include "shell/menu/KLSubscriptionsMainMenuItemView.h"

#include "core/KLLocalizationManager.h"

namespace lumidor {

KLSubscriptionsMainMenuItemView::KLSubscriptionsMainMenuItemView() : KLSubscriptionsMainMenuItemView(platform::ui::Rect()) {}

KLSubscriptionsMainMenuItemView::KLSubscriptionsMainMenuItemView(platform::ui::Rect frame) : KLMainMenuItemView(frame) { setData(); }

void KLSubscriptionsMainMenuItemView::setData() {
  // The text is fetched when this line runs, so setData must run again to fetch another language's
  // title.
  setTitle(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MAIN_MENU_ITEM_SUBSCRIPTIONS", std::nullopt));
  setAccessibilityLabel("menu item subscriptions");
  setIcon("mainMenuSubscriptionsIcon");
  setTargetClassName("KLSubscriptionsViewController");
}

}  // namespace lumidor
