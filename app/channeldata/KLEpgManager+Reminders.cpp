// The profile's reminders, as the guide manager keeps them.
#include <algorithm>
#include <set>

#include "channeldata/KLEpgManager.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

namespace {

// The key joins the region and the profile's id, so region "A" and id 42 give "A-42". It is built
// anew for each call, so a change of profile or region moves to another entry. Reminders and
// recommendations share the key and are told apart by their cache type.
std::string userCacheKey() {
  auto& users = KLUserManager::sharedInstance();
  auto user = users.getCurrentUser();
  return platform::base::format("%@-%@", users.getRegion(), user ? user->id() : Any());
}

// Anything that is not a dictionary, null included, becomes an empty map, so callers can loop and
// look up without a check. They can't tell a failure from a profile without reminders by the map
// alone; that takes the error.
Dictionary mapOf(const Any& value) {
  const Dictionary* map = value.getDictionary();
  return map ? *map : Dictionary();
}

}  // namespace

Dictionary KLEpgManager::p_getReminders(ErrorPtr* error) {
  // Without a signed-in profile nothing is sent and the status stays 0.
  const Any reminders = KLRestAPIManager::fetchWithStaleCacheRule(
      KLCacheManager::sharedInstance(), userCacheKey(), KLCacheType::USER_REMINDERS,
      [](long* status) {
        // A missing answer is passed on as null, which stays distinct from an answer holding an
        // empty map.
        auto answer = KLRestAPIManager::sharedInstance().requestReminders(status);
        return answer ? Any(std::move(*answer)) : Any();
      },
      error, "Could not get any cache data and server issues.", nullptr, nullptr, false);
  return mapOf(reminders);
}

// Works on the map keyed by programme id and returns a list ordered by start. A failed read gives
// an empty list, with the reason in `error`.
std::vector<std::shared_ptr<KLUserReminder>> KLEpgManager::getReminders(ErrorPtr* error) {
  std::vector<std::shared_ptr<KLUserReminder>> reminders;
  for (const auto& [programId, value] : p_getReminders(error)) {
    auto reminder = value.getObject<KLUserReminder>();
    // Values that hold no reminder object are skipped. Expired reminders are hidden here but stay
    // in the map, so getReminderByProgramId can still return one.
    if (reminder && !reminder->hasExpired()) reminders.push_back(std::move(reminder));
  }
  std::stable_sort(reminders.begin(), reminders.end(), [](const auto& a, const auto& b) {
    // A reminder without a start date sorts before the dated ones, and the stable sort keeps the
    // map's order among equal starts.
    const auto startA = a->startDate().value_or(platform::base::Date::distantPast());
    const auto startB = b->startDate().value_or(platform::base::Date::distantPast());
    return startA < startB;
  });
  return reminders;
}

std::shared_ptr<KLUserReminder> KLEpgManager::getReminderByProgramId(const Any& programId) {
  if (programId.isNull()) return nullptr;
  const Dictionary reminders = p_getReminders(nullptr);
  // The map is keyed by the id's text, so an id held as the number 7 finds the same entry as the
  // text "7".
  const Any* entry = reminders.find(programId.stringValue());
  return entry ? entry->getObject<KLUserReminder>() : nullptr;
}

namespace {

// The map a change is applied to: the fresh cached one, else the
// middleware's (through the cache rule). Changing an empty map instead would
// store a map of that one change for a whole lifetime and hide every other
// reminder of the profile. Nothing when no map can be had.
std::optional<Dictionary> remindersToChange() {
  const Any cached = KLCacheManager::sharedInstance().objectForKey(userCacheKey(), KLCacheType::USER_REMINDERS);
  if (const Dictionary* map = cached.getDictionary()) return *map;
  ErrorPtr error;
  Dictionary fetched = KLEpgManager::p_getReminders(&error);
  // The error decides here, not an empty map: a profile with no reminders yet also has an empty
  // map, and its first reminder must be storable.
  if (error) return std::nullopt;
  return fetched;
}

// Stores the changed map with a fresh lifetime; without a map the cached
// one is dropped so the next read asks the middleware.
void storeChangedReminders(const std::optional<Dictionary>& map) {
  if (map) {
    KLCacheManager::sharedInstance().setObject(Any(*map), userCacheKey(), KLCacheType::USER_REMINDERS);
  } else {
    KLEpgManager::sharedInstance().invalidateReminders();
  }
}

}  // namespace

std::shared_ptr<KLUserReminder> KLEpgManager::addReminderForProgramId(const Any& programId, const Any& andOffset,
                                                                      ErrorPtr* error) {
  // The record is needed to build the reminder below, so an unknown programme ends here, before
  // the middleware is asked to set anything.
  auto program = getProgramById(programId, nullptr);
  if (!program) {
    KLLog(3, "Set reminder: Program with id %@ could not be found!", programId);
    return nullptr;
  }
  // The middleware goes first: if it refuses, the cached map is left as it was.
  if (!KLRestAPIManager::sharedInstance().requestSetUserReminder(programId, andOffset, error)) {
    KLLog(3, "Set reminder: Could not set reminder for program id %@!", programId);
    return nullptr;
  }
  auto reminder = KLUserReminder::initWithData(program, andOffset);
  auto reminders = remindersToChange();
  // A map fetched just now may already hold the new reminder; setting it under the same key leaves
  // one entry, not two.
  if (reminders) reminders->set(reminder->programId().stringValue(), Any::object(reminder));
  storeChangedReminders(reminders);
  // The reminder is returned even when no map could be had, since the middleware has already
  // accepted it.
  return reminder;
}

bool KLEpgManager::removeReminderForProgramId(const Any& programId, ErrorPtr* error) {
  if (!KLRestAPIManager::sharedInstance().requestDeleteUserReminder(programId, error)) {
    KLLog(3, "Delete reminder: Could not delete reminder for program id %@!", programId);
    return false;
  }
  auto reminders = remindersToChange();
  if (reminders) reminders->erase(programId.stringValue());
  storeChangedReminders(reminders);
  // True means that the middleware deleted the reminder, whether the cached map was changed or
  // dropped.
  return true;
}

// ---- recommendations ----

std::optional<platform::base::Array> KLEpgManager::fetchRecommendations(ErrorPtr* error) {
  // Starting at 0 keeps a request that was never sent from passing for an accepted one in the
  // check for 200 below.
  long status = 0;
  const Any ids = KLRestAPIManager::fetchWithStaleCacheRule(
      KLCacheManager::sharedInstance(), userCacheKey(), KLCacheType::TV_RECOMMENDATIONS,
      [](long* httpStatus) {
        auto answer = KLRestAPIManager::sharedInstance().requestTVRecomendations(httpStatus);
        return answer ? Any(std::move(*answer)) : Any();
      },
      error, "Could not fetch TV recomendations for current user!",
      KLError::errorWithDescription("Server difficulties! We don't have cached data for TV recomendations.", 10000),
      &status, false);
  if (const platform::base::Array* list = ids.getArray()) return *list;
  // An accepted answer without a list is no list; a failure is an empty one.
  if (ids.isNull() && status == 200) return std::nullopt;
  // Reached with null and a status such as 500 or 0, and also with a value that is neither null
  // nor a list.
  return platform::base::Array();
}

std::optional<KLEpgManager::Programs> KLEpgManager::getRecommendations() {
  ErrorPtr error;
  const auto ids = fetchRecommendations(&error);
  // Only an accepted answer without a list ends here; after a failure the ids are an empty list
  // and so is the result.
  if (!ids) {
    KLLog(3, "Could not get recomendations! Error: %@", error ? error->localizedDescription() : std::string());
    return std::nullopt;
  }
  return getProgramListForIds(*ids);
}

KLEpgManager::Programs KLEpgManager::getProgramListForIds(const std::vector<Any>& programIds) {
  Programs programs;
  std::set<std::string> seen;
  for (const Any& programId : programIds) {
    if (programId.isNull()) continue;
    auto program = getProgramById(programId, nullptr);
    if (!program) continue;
    // Duplicates are judged by the id of the record found, not the id asked for. If 7, null, "7"
    // and 9 are asked for and found, the result is 7 and 9, in the order asked.
    if (seen.insert(program->id().stringValue()).second) programs.push_back(std::move(program));
  }
  return programs;
}

void KLEpgManager::invalidateReminders() {
  // Storing null drops the map for the current profile and region only; remindersToChange then
  // finds no dictionary and goes through p_getReminders.
  KLCacheManager::sharedInstance().setObject(Any(), userCacheKey(), KLCacheType::USER_REMINDERS);
}

}  // namespace lumidor
