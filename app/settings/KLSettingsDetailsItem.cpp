/*
 * Gives a settings row its title from its numeric type and builds rows ready for a page. A type
 * selects a localisation key in a fixed table, and storing the type turns that key into the title
 * text. The factory goes through the same step, so type and title start out in agreement.
 */
#include "settings/KLSettingsDetailsItem.h"

#include <map>

#include "settings/KLSignInSupport.h"

namespace lumidor {

// Several types have no key and yield "": captions (0) and parental channels (25), for example.
// Types 1 and 21 share one key, so a key doesn't identify a type.
std::string KLSettingsDetailsItem::titleKeyForType(std::uint64_t type) {
  // Built once, on the first call, and only read afterwards. C++ makes that first initialisation
  // thread-safe, which matters because page builders create rows on workers.
  static const std::map<std::uint64_t, const char*> keys = {
      {1, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_NAME"},
      {2, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_NICKNAME"},
      {3, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_EMAIL"},
      {4, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_ADDRESS"},
      {5, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_DATE_OF_BIRTH"},
      {6, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_AVATAR"},
      {7, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_GENDER"},
      {8, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_PHONE"},
      {9, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_MESSAGE"},
      {10, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_TV_RECOMMEND"},
      {11, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_VOD_RECOMMEND"},
      {12, "RAZIV_SETTINGS_ITEM_PERSONAL_DEFAULTS_LANGUAGE"},
      {13, "RAZIV_SETTINGS_ITEM_PERSONAL_DEFAULTS_REMINDER"},
      {14, "RAZIV_SETTINGS_ITEM_PERSONAL_DEFAULTS_NEXT_PROGRAM_INFO"},
      {15, "RAZIV_SETTINGS_ITEM_PERSONAL_DEFAULTS_AUTO_SUBTITLE"},
      {16, "RAZIV_SETTINGS_ITEM_PERSONAL_DEFAULTS_AUTO_AUDIO"},
      {18, "RAZIV_SETTINGS_ITEM_SECURITY_AUTOLOGIN"},
      {19, "RAZIV_SETTINGS_ITEM_SECURITY_MY_AUTH_PIN"},
      {20, "RAZIV_SETTINGS_ITEM_PROFILES_USER_AGE_RATING"},
      {21, "RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_NAME"},
      {22, "RAZIV_SETTINGS_ITEM_PROFILES_ADD_USER_AUTH_PIN_TEXT"},
      {23, "RAZIV_SETTINGS_ITEM_PROFILES_ADD_USER_SYSTEM_PIN_TEXT"},
      {24, "RAZIV_SETTINGS_ITEM_PROFILES_USER_DELETE"},
      {26, "RAZIV_SETTINGS_ITEM_DEVICES_DEVICE"},
      {27, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_GENERAL"},
      {28, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_APP_BUILD"},
      {29, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_PLATFORM_VERSION"},
      {30, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_OS_VERSION"},
      {31, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_MESSAGING_STATUS"},
      {32, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_DEVICE_NAME"},
      {33, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_AUTHENTICATION_TIME"},
      {34, "RAZIV_SETTINGS_ITEM_SYSTEM_INFO_CLEAR_HELP"},
  };
  const auto it = keys.find(type);
  return it == keys.end() ? std::string() : it->second;
}

// Replaces whatever title the row had, so a custom title must be set after the type. With type 25
// the title becomes empty. The text is looked up here and stored, so a later language change
// doesn't reach it until the type is set again.
void KLSettingsDetailsItem::setType(std::uint64_t type) {
  type_ = type;
  const std::string key = titleKeyForType(type);
  title_ = key.empty() ? std::string() : localized(key);
}

// Fields not passed in keep their defaults: a switch row, for example, starts with selectedIndex
// 0, which is off, until the builder sets it.
std::shared_ptr<KLSettingsDetailsItem> KLSettingsDetailsItem::make(std::uint64_t type, std::uint64_t inputType,
                                                                   std::string inputText, bool editable) {
  auto item = std::make_shared<KLSettingsDetailsItem>();
  item->setType(type);
  item->setInputType(inputType);
  item->setInputText(std::move(inputText));
  item->setEditable(editable);
  return item;
}

}  // namespace lumidor
