/*
 * Maps the numeric types of menu sections and their sub-items to localisation keys, and section
 * types to icon names as well. Setting a type on either class looks up its key and stores the
 * localised title beside it. Types missing from the tables give empty strings instead of failing.
 */
#include "settings/KLSettingsMenuItem.h"

#include <map>

#include "settings/KLSignInSupport.h"

namespace lumidor {

namespace {

// Both pointers must be non-null, because the lookups below turn them into std::string. They point
// at string literals, which live as long as the program.
struct SectionKind {
  const char* key;
  const char* icon;
};

// The title and icon lookups share this table, so a section added here gets both at once. It is
// created on first use, which avoids depending on the initialisation order of other files.
const std::map<std::uint64_t, SectionKind>& sectionKinds() {
  static const std::map<std::uint64_t, SectionKind> kinds = {
      {KLSettingsMenuItemTypePersonal, {"RAZIV_SETTINGS_ITEM_PERSONAL", "settingsPersonalIcon"}},
      {KLSettingsMenuItemTypeChannelCategories, {"RAZIV_SETTINGS_ITEM_CHANNEL_CATEGORIES", "settingsChannelsIcon"}},
      {KLSettingsMenuItemTypeSecurity, {"RAZIV_SETTINGS_ITEM_SECURITY", "settingsSecurityIcon"}},
      {KLSettingsMenuItemTypeProfiles, {"RAZIV_SETTINGS_ITEM_PROFILES", "settingsProfileIcon"}},
      {KLSettingsMenuItemTypeDevices, {"RAZIV_SETTINGS_ITEM_DEVICES", "settingsDevicesIcon"}},
      {KLSettingsMenuItemTypeExtras, {"RAZIV_SETTINGS_ITEM_EXTRAS", "settingsExtrasIcon"}},
      {KLSettingsMenuItemTypeSystem, {"RAZIV_SETTINGS_ITEM_SYSTEM", "settingsSystemIcon"}},
  };
  return kinds;
}

}  // namespace

std::string KLSettingsMenuSubItem::titleKeyForType(std::uint64_t type) {
  static const std::map<std::uint64_t, const char*> keys = {
      {KLSettingsMenuSubItemTypeAboutMe, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME"},
      {KLSettingsMenuSubItemTypeDefaults, "RAZIV_SETTINGS_ITEM_PERSONAL_DEFAULTS"},
      {KLSettingsMenuSubItemTypeChangePin, "RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN"},
      {KLSettingsMenuSubItemTypeChangeParentalPin, "RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PARENTAL_PIN"},
      {KLSettingsMenuSubItemTypeAutoLogin, "RAZIV_SETTINGS_ITEM_SECURITY_AUTOLOGIN"},
      {KLSettingsMenuSubItemTypeMyAuthPin, "RAZIV_SETTINGS_ITEM_SECURITY_MY_AUTH_PIN"},
      {KLSettingsMenuSubItemTypeAddUser, "RAZIV_SETTINGS_ITEM_PROFILES_ADD_USER"},
      {KLSettingsMenuSubItemTypeDevicesManage, "RAZIV_SETTINGS_ITEM_DEVICES_MANAGE"},
      {KLSettingsMenuSubItemTypeExtras, "RAZIV_SETTINGS_ITEM_EXTRAS_EXTRAS"},
      {KLSettingsMenuSubItemTypeSystemInfo, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO"},
  };
  const auto it = keys.find(type);
  return it == keys.end() ? std::string() : it->second;
}

// Overwrites an earlier title, even with "" when the type has no key. A title of the caller's own
// therefore has to be set after the type.
void KLSettingsMenuSubItem::setType(std::uint64_t type) {
  type_ = type;
  const std::string key = titleKeyForType(type);
  title_ = key.empty() ? std::string() : localized(key);
}

std::string KLSettingsMenuItem::titleKeyForType(std::uint64_t type) {
  const auto it = sectionKinds().find(type);
  return it == sectionKinds().end() ? std::string() : it->second.key;
}

// The icon is not stored in the item: the header view asks for it by type each time it is filled,
// and shows no image for "".
std::string KLSettingsMenuItem::iconForType(std::uint64_t type) {
  const auto it = sectionKinds().find(type);
  return it == sectionKinds().end() ? std::string() : it->second.icon;
}

// Resolves the text once, in the language active at that moment; setting the type again refreshes
// it.
void KLSettingsMenuItem::setType(std::uint64_t type) {
  type_ = type;
  const std::string key = titleKeyForType(type);
  title_ = key.empty() ? std::string() : localized(key);
}

}  // namespace lumidor
