// The profile's reminders, as the guide manager keeps them.
#include <algorithm>

#include "channeldata/KLEpgManager.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "middleware/KLUserReminder.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

namespace {

std::string userCacheKey() {
  auto& users = KLUserManager::sharedInstance();
  auto user = users.getCurrentUser();
  return platform::base::format("%@-%@", users.getRegion(), user ? user->id() : Any());
}

Dictionary mapOf(const Any& value) {
  const Dictionary* map = value.getDictionary();
  return map ? *map : Dictionary();
}

}  // namespace

Dictionary KLEpgManager::p_getReminders(ErrorPtr* error) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = userCacheKey();
  bool isExpired = true;
  const Any cached = cache.objectForKey(key, KLCacheType::USER_REMINDERS, isExpired);
  if (!cached.isNull() && !isExpired) return mapOf(cached);

  // Without a signed-in profile nothing is sent and the status stays 0.
  long status = 0;
  auto answer = KLRestAPIManager::sharedInstance().requestReminders(&status);
  if (status == 200) {
    const Any stored = answer ? Any(*answer) : Any();
    cache.setObject(stored, key, KLCacheType::USER_REMINDERS);
    return mapOf(stored);
  }
  if (!cached.isNull() && KLRestAPIManager::useStaleCacheData(status)) {
    cache.extendCacheForObjectWithKey(key, KLCacheType::USER_REMINDERS);
    return mapOf(cached);
  }
  KLLog(3, "Could not get any cache data and server issues.");
  platform::base::setError(error, KLError::errorWithDescription("Server difficulties! We don't have cached data.", 10000));
  return Dictionary();
}

std::vector<std::shared_ptr<KLUserReminder>> KLEpgManager::getReminders(ErrorPtr* error) {
  std::vector<std::shared_ptr<KLUserReminder>> reminders;
  for (const auto& [programId, value] : p_getReminders(error)) {
    auto reminder = value.getObject<KLUserReminder>();
    if (reminder && !reminder->hasExpired()) reminders.push_back(std::move(reminder));
  }
  std::stable_sort(reminders.begin(), reminders.end(), [](const auto& a, const auto& b) {
    const auto startA = a->startDate().value_or(platform::base::Date::distantPast());
    const auto startB = b->startDate().value_or(platform::base::Date::distantPast());
    return startA < startB;
  });
  return reminders;
}

std::shared_ptr<KLUserReminder> KLEpgManager::getReminderByProgramId(const Any& programId) {
  if (programId.isNull()) return nullptr;
  const Dictionary reminders = p_getReminders(nullptr);
  const Any* entry = reminders.find(programId.stringValue());
  return entry ? entry->getObject<KLUserReminder>() : nullptr;
}

void KLEpgManager::invalidateReminders() {
  KLCacheManager::sharedInstance().setObject(Any(), userCacheKey(), KLCacheType::USER_REMINDERS);
}

}  // namespace lumidor
