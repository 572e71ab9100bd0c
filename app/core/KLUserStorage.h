#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"

namespace lumidor {

// Per-user values kept in the persistent storage, each under its key, "_"
// and a user id ("User_languageCode_7"), plus the current category's item
// list, which lives in the memory cache only (gone after a restart or a
// memory warning). The current user is the user manager's; without one the
// id prints as "(null)", one key shared by every call made without a user.
class KLUserStorage {
 public:
  // The current channel category id of the current user (a number; the
  // dashboard widgets store -1).
  static void persistCurrentCategoryId(const platform::base::Any& categoryId);
  // Null when the current user has none stored.
  static platform::base::Any getCurrentCategoryId();

  static void persistNextProgramInfoEnabled(bool enabled, const platform::base::Any& userId);
  // False when nothing is stored for the user.
  static bool getNextProgramInfoEnabledFlagForUserId(const platform::base::Any& userId);

  static void persistLanguageCode(const std::string& languageCode, const platform::base::Any& userId);
  static std::optional<std::string> getLanguageCodeForUserId(const platform::base::Any& userId);

  // Keeps the list (an array or a shared list object) under
  // "currentCategoryItemsKey" of the memory cache; Null removes it.
  static void cacheCurrentCategoryItems(const platform::base::Any& items);
  // Null when no list is kept.
  static platform::base::Any getCurrentCategoryItems();

  // The storage key of a per-user value: "<name>_<user id>".
  static std::string keyForUser(std::string_view name, const platform::base::Any& userId);
};

}  // namespace lumidor
