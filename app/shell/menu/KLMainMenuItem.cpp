/*
 * Decides from the theme and the configuration whether a menu entry is shown, and reports the
 * decision to the menu. The menu is held weakly, so an entry outliving it does nothing.
 */
#include "shell/menu/KLMainMenuItem.h"

#include <cstdint>
#include <functional>
#include <map>

#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"

namespace lumidor {

KLMainMenuItem::KLMainMenuItem(const std::string& itemClassName, long position,
                               std::weak_ptr<KLMainMenuItemDelegate> delegate)
    : delegate_(std::move(delegate)), itemClassName_(itemClassName), position_(position) {
  // Locks the member, because the parameter was moved from and is now empty.
  if (auto menu = delegate_.lock()) menu->registerMenuItem(itemClassName_);
}

bool KLMainMenuItem::isItemEnabled(const std::string& itemClassName) {
  using Switch = std::int64_t (KLThemeManager::*)() const;
  static const std::map<std::string, Switch> tabs = {
      {"KLDashboardMainMenuItemView", &KLThemeManager::tabHomeLayout},
      {"KLMyTVMainMenuItemView", &KLThemeManager::tabWhatsOnLayout},
      {"KLChannelsMainMenuItemView", &KLThemeManager::tabChannelsLayout},
      {"KLEpgMainMenuItemView", &KLThemeManager::tabTvGuideLayout},
      {"KLVODBrowseMainMenuItemView", &KLThemeManager::tabVideoLayout},
      {"KLMyContentMainMenuItemView", &KLThemeManager::tabMyContentLayout},
      {"KLPromotionsMainMenuItemView", &KLThemeManager::tabPromotionsLayout},
      {"KLSubscriptionsMainMenuItemView", &KLThemeManager::tabSubscriptionsLayout},
      {"KLSettingsMainMenuItemView", &KLThemeManager::tabSettingsLayout},
  };
  if (itemClassName == "KLDebugMainMenuItemView") return KLConfigurationManager::sharedInstance().TAB_DEBUG_ENABLED();
  auto tab = tabs.find(itemClassName);
  // A layout value of 0 means off; other values switch the tab on.
  return tab != tabs.end() && (KLThemeManager::sharedInstance().*(tab->second))() != 0;
}

void KLMainMenuItem::attachToMenu() {
  auto menu = delegate_.lock();
  if (!menu) return;
  // Adding comes before the init report, because the last report makes the menu build its row from
  // the positions added so far. A switched-off item reports too, or the menu's counts would never
  // match.
  if (isItemEnabled(itemClassName_)) menu->addMenuItem(itemClassName_, position_);
  menu->onMenuItemInit(itemClassName_);
}

}  // namespace lumidor
