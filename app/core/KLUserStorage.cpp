/*
 * Turns per-user settings into string keys and passes the values to the persistent storage, while
 * the category item list goes to the shared memory cache. The category id methods ask for the
 * current user on each call, so the same call reads another key once the user changes. The flag
 * and language methods use the id their caller passes.
 */
#include "core/KLUserStorage.h"

#include "core/KLCacheManager.h"
#include "core/KLPersistentStorage.h"
#include "core/KLUpstream.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

namespace {

// These names are part of the stored keys: renaming one leaves values saved under the old name
// unread.
constexpr const char* kCurrentCategoryIdKey = "User_currentCategoryId";
constexpr const char* kNextProgramInfoEnabledKey = "User_nextProgramInfoEnabled";
constexpr const char* kLanguageCodeKey = "User_languageCode";
// Used as it stands, without a user id, so the cached list does not follow a change of user.
constexpr const char* kCurrentCategoryItemsKey = "currentCategoryItemsKey";

Any currentUserId() { return KLUpstream::currentUserId(); }

}  // namespace

std::string KLUserStorage::keyForUser(std::string_view name, const Any& userId) {
  return platform::base::format("%@_%@", name, userId);
}

void KLUserStorage::persistCurrentCategoryId(const Any& categoryId) {
  KLPersistentStorage::setObject(categoryId, keyForUser(kCurrentCategoryIdKey, currentUserId()));
}

Any KLUserStorage::getCurrentCategoryId() {
  return KLPersistentStorage::getObjectForKey(keyForUser(kCurrentCategoryIdKey, currentUserId()));
}

void KLUserStorage::persistNextProgramInfoEnabled(bool enabled, const Any& userId) {
  KLPersistentStorage::setObject(Any(enabled), keyForUser(kNextProgramInfoEnabledKey, userId));
}

bool KLUserStorage::getNextProgramInfoEnabledFlagForUserId(const Any& userId) {
  return KLPersistentStorage::getObjectForKey(keyForUser(kNextProgramInfoEnabledKey, userId)).boolValue();
}

void KLUserStorage::persistLanguageCode(const std::string& languageCode, const Any& userId) {
  KLPersistentStorage::setObject(Any(languageCode), keyForUser(kLanguageCodeKey, userId));
}

std::optional<std::string> KLUserStorage::getLanguageCodeForUserId(const Any& userId) {
  Any code = KLPersistentStorage::getObjectForKey(keyForUser(kLanguageCodeKey, userId));
  // Only a stored string counts; a missing value or one of another type gives nothing.
  if (const std::string* text = code.getString()) return *text;
  return std::nullopt;
}

void KLUserStorage::cacheCurrentCategoryItems(const Any& items) {
  KLCacheManager::sharedInstance().setObject(items, kCurrentCategoryItemsKey);
}

Any KLUserStorage::getCurrentCategoryItems() {
  return KLCacheManager::sharedInstance().objectForKey(kCurrentCategoryItemsKey);
}

}  // namespace lumidor
