/*
 * Joins the middleware's channel and category records with the user's own settings and answers
 * look-ups on the result, up to the neighbours of a channel when zapping. The middleware's lists
 * pass through one cache-or-fetch step: the fresh entry, else a request, else the expired copy,
 * else an empty list with an error. The merged channel list is cached on top of its three sources,
 * and only when none of them has a gap. Pushes drop the channel or category entries and raise a
 * generation counter, which keeps a fetch already under way from storing its older answer.
 */
#include "channeldata/KLChannelManager.h"
#include "middleware/records/KLRecordLookups.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/responses/KLChannelCategoriesResponse.h"
#include "middleware/records/KLChannelCategoryInfo.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/responses/KLChannelsResponse.h"
#include "middleware/records/KLMosaicDataInfo.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

constexpr std::string_view kType = KLCacheType::CHANNEL_LIST;

// Push reactions and the stores of fetches take this lock, so a fetch that
// saw no reaction stores before any later reaction drops its entry.
std::mutex& storeMutex() {
  // Allocated once and not deleted, so a thread still fetching while the program exits can lock
  // it.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

Any currentRegion() { return KLUserManager::sharedInstance().getRegion(); }

// Null when nobody is signed in; the cache keys are then built with that null in the user's place.
Any currentUserId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : Any();
}

// A null id equals nothing, not even another null, so an unset current channel cannot match a
// record without an id. Two numbers compare as integers, other pairs by their string values.
bool sameId(const Any& a, const Any& b) {
  if (a.isNull() || b.isNull()) return false;
  if (a.isNumber() && b.isNumber()) return a.intValue() == b.intValue();
  return a.stringValue() == b.stringValue();
}

void logError(const ErrorPtr& error) { KLLog(3, "%@", error ? error->localizedDescription() : std::string()); }

// The outcome of one cache-or-fetch step.
template <class T>
struct Step {
  std::string key;
  std::string_view type = kType;
  // Left null, the step stores without looking at pushes, as the most-watched list does.
  const std::atomic<std::uint64_t>* generation = nullptr;
  // Must be read before the look-up and the request. Read later, it would already include a push
  // that the answer does not reflect.
  std::uint64_t startedAt = 0;
  std::shared_ptr<T> expired;  // the stale copy read at the start, if any

  // Stores `value` (nullptr: an entry that reads as nothing) unless a push
  // reaction dropped the entries since the step started.
  void store(const std::shared_ptr<T>& value) const {
    // Makes the comparison and the write one step against the invalidate methods, which take the
    // same lock. Without it a push could drop the entry between the two, and the older answer
    // would be written over it.
    std::lock_guard lock(storeMutex());
    // For example, a fetch started at 4 finds 5 after one push, and its answer goes to the caller
    // without being cached.
    if (generation && generation->load() != startedAt) {
      KLLog(1, "Entry %@ changed while it was fetched; the answer is not kept.", key);
      return;
    }
    KLCacheManager::sharedInstance().setObject(value ? Any::object(value) : Any(), key, type);
  }

  // Steps 4 and 5 once the request was made. `answer` nullptr: an accepted
  // answer without entries.
  std::shared_ptr<T> acceptOrFallBack(bool accepted, long status, std::shared_ptr<T> answer, const char* failureLog,
                                      ErrorPtr* error, bool* incomplete, bool keep = true) const {
    // An accepted answer without entries comes back as nullptr with no error set, so callers must
    // test the pointer as well as the error. With keep false the answer is handed out but the
    // cache stays as it was.
    if (accepted) {
      if (keep) store(answer);
      return answer;
    }
    // The status decides whether the old copy may stand in. Neither the error nor incomplete is
    // set on this path, so a channel list merged from the old copy is cached like one from a new
    // answer.
    if (expired && KLRestAPIManager::useStaleCacheData(status)) {
      KLCacheManager::sharedInstance().extendCacheForObjectWithKey(key, type);
      return expired;
    }
    KLLog(3, "%@", failureLog);
    platform::base::setError(error, KLError::errorWithDescription(KLRestAPIManager::kStaleCacheFailureText, 10000));
    if (incomplete) *incomplete = true;
    // An empty container instead of nullptr lets a merge go on without this part; incomplete tells
    // the caller that the emptiness comes from a failure and must not be cached.
    return std::make_shared<T>();
  }
};

// Step 1: the fresh entry, else nothing with the expired copy kept aside.
template <class T>
std::shared_ptr<T> lookUp(Step<T>& step) {
  // Starts as true, so a copy counts as fresh only when the cache says so.
  bool isExpired = true;
  auto cached = KLCacheManager::sharedInstance().getObject<T>(step.key, step.type, isExpired);
  if (cached && !isExpired) return cached;
  step.expired = cached;
  return nullptr;
}

}  // namespace

// One shared slot, returned by reference so that other code can install the subscription filter.
// While it is empty, getAllChannelsWithError keeps all channels but treats the list as incomplete.
std::function<KLChannelManager::ChannelInfos(const KLChannelManager::ChannelInfos&, bool*)>&
KLChannelManager::subscribedChannels() {
  static std::function<ChannelInfos(const ChannelInfos&, bool*)> answer;
  return answer;
}

// The first call makes the manager, and the language runs that initialisation once even with
// several threads. The instance is not deleted, so the pointer its event listener captured stays
// valid.
KLChannelManager& KLChannelManager::sharedInstance() {
  static KLChannelManager* instance = new KLChannelManager();
  return *instance;
}

namespace {
// Set once the manager is made: a reset does not make it (its creation is logged).
std::atomic<KLChannelManager*> madeManager{nullptr};
}  // namespace

// Clears the three remembered ids and nothing else: cache entries, generation counters and the
// held list stay as they are.
void KLChannelManager::resetForTesting() {
  // The acquire pairs with the release in the constructor. Members are initialised before the
  // constructor's body runs, so stateMutex_ is ready once the pointer is seen here.
  KLChannelManager* manager = madeManager.load(std::memory_order_acquire);
  if (!manager) return;
  std::lock_guard lock(manager->stateMutex_);
  manager->currentChannelId_ = Any();
  manager->previousChannelId_ = Any();
  manager->currentChannelCategoryId_ = Any();
}

// Pushes reach the manager only after this has run, that is from the first sharedInstance() on.
KLChannelManager::KLChannelManager() {
  madeManager.store(this, std::memory_order_release);
  registerForEvents();
  KLLogger::logInfo("Loaded ChannelManager.");
}

// ---- keys ----

std::string KLChannelManager::cacheKeyAllChannels(const Any& region, const Any& userId) {
  // Region 3 and user 42 give "3all-channels-42". Both belong in the key, so a change of user or
  // region does not find the list merged for the one before.
  return platform::base::format("%@all-channels-%@", region, userId);
}
std::string KLChannelManager::cacheKeyCategories(const Any& region) {
  // Has no user part, because these categories are shared by the users of a region; the personal
  // settings lie under the next key.
  return platform::base::format("%@-%@", "ALL_CATEGORIES", region);
}
std::string KLChannelManager::cacheKeyUserCategories(const Any& region, const Any& userId) {
  return platform::base::format("%@-%@-%@", "USER_CATEGORIES", region, userId);
}
std::string KLChannelManager::cacheKeyMostWatched(const Any& region, const Any& userId) {
  return platform::base::format("%@-mostWatched-channels-%@", region, userId);
}

// ---- the cache-or-fetch steps ----

std::shared_ptr<KLChannelManager::ChannelInfos> KLChannelManager::checkCacheAndGetChannels(ErrorPtr* error,
                                                                                             bool* incomplete) {
  // Sets just the key; the type keeps its default, kType.
  Step<ChannelInfos> step{KLCacheManager::cacheKeyChannelsAll()};
  step.generation = &sharedInstance().channelsGeneration_;
  step.startedAt = step.generation->load();
  if (auto fresh = lookUp(step)) return fresh;

  auto request = KLRestAPIManager::sharedInstance().requestChannels();
  // The request's own error ends the step before the status is looked at, so an expired copy is
  // not used here. The nullptr makes getAllChannelsWithError give up.
  if (ErrorPtr requestError = request->error()) {
    platform::base::setError(error, requestError);
    if (incomplete) *incomplete = true;
    return nullptr;
  }
  const long status = request->httpStatusCode();
  auto channels = request->channels();
  // A 304 counts as accepted here, as it does for the categories.
  return step.acceptOrFallBack(status == 200 || status == 304, status,
                               channels ? std::make_shared<ChannelInfos>(std::move(*channels)) : nullptr,
                               "Failed to retrieve channels!", error, incomplete);
}

std::shared_ptr<KLChannelManager::UserChannelInfos> KLChannelManager::checkCacheAndGetUserChannels(
    ErrorPtr* error, bool* incomplete) {
  // Works like checkCacheAndGetChannels, with a second request for the parentally hidden ids
  // between the answer and the store.
  Step<UserChannelInfos> step{KLCacheManager::cacheKeyChannelsUsers()};
  step.generation = &sharedInstance().channelsGeneration_;
  step.startedAt = step.generation->load();
  if (auto fresh = lookUp(step)) return fresh;

  auto& api = KLRestAPIManager::sharedInstance();
  long status = 0;
  auto userChannels = api.requestUserChannels(&status);
  const bool accepted = status == 200;
  auto answer = userChannels ? std::make_shared<UserChannelInfos>(std::move(*userChannels)) : nullptr;
  // Without records there is nothing to mark, so the second request is skipped and the usual
  // fallback decides.
  if (!accepted || !answer) {
    return step.acceptOrFallBack(accepted, status, answer, "Failed to retrieve user channels!", error, incomplete);
  }
  // The marks go on before the records are shared, so no reader ever sees
  // a hidden channel unmarked. Without the list the marks are unknown: the
  // settings are answered but not kept, and the merge is not kept either.
  const Any hidden = api.requestUserParentalHiddenChannelsForUserId(currentUserId());
  // Null when the answer is not a list, which means unknown. An empty list means that nothing is
  // hidden, and that result may be cached.
  const platform::base::Array* ids = hidden.getArray();
  for (const Any& id : ids ? *ids : platform::base::Array{}) {
    // Ids without a settings record are passed over: with 7 and 9 hidden but settings only for 7,
    // channel 7 is marked and 9 is ignored.
    if (auto it = answer->find(id.intValue()); it != answer->end() && it->second) it->second->setParentalHidden(true);
  }
  if (!ids) {
    KLLog(3, "Failed to retrieve parentally hidden channels; the user channels are not kept.");
    if (incomplete) *incomplete = true;
  }
  // Passes accepted as true because the settings themselves arrived; the last argument alone keeps
  // unmarked records out of the cache.
  return step.acceptOrFallBack(true, status, answer, "Failed to retrieve user channels!", error, incomplete,
                               ids != nullptr);
}

std::shared_ptr<KLChannelManager::MosaicInfos> KLChannelManager::checkCacheAndGetMosaicChannels(ErrorPtr* error,
                                                                                                  bool* incomplete) {
  Step<MosaicInfos> step{KLCacheManager::cacheKeyChannelsMosaic()};
  step.generation = &sharedInstance().channelsGeneration_;
  step.startedAt = step.generation->load();
  if (auto fresh = lookUp(step)) return fresh;

  long status = 0;
  auto mosaics = KLRestAPIManager::sharedInstance().requestMosaicChannels(&status);
  // Only 200 is accepted. A 304 goes the way of a failure, to the expired copy if the status
  // allows it, else to an empty list.
  return step.acceptOrFallBack(status == 200, status, mosaics ? std::make_shared<MosaicInfos>(std::move(*mosaics)) : nullptr,
                               "Failed to retrieve mosaic channels!", error, incomplete);
}

std::shared_ptr<KLChannelManager::CategoryInfos> KLChannelManager::checkCacheAndGetChannelCategories(ErrorPtr* error) {
  Step<CategoryInfos> step{cacheKeyCategories(currentRegion())};
  step.generation = &sharedInstance().categoriesGeneration_;
  step.startedAt = step.generation->load();
  if (auto fresh = lookUp(step)) return fresh;

  auto request = KLRestAPIManager::sharedInstance().requestChannelCategoriesList();
  // Without a place for it, the request's own error is a failed status.
  if (ErrorPtr requestError = request->error(); requestError && error) {
    platform::base::setError(error, requestError);
    return nullptr;
  }
  const long status = request->httpStatusCode();
  auto categories = request->categories();
  // No place for incomplete is needed: the joined categories are built anew on each call, so there
  // is no merged entry to hold back.
  return step.acceptOrFallBack(status == 200 || status == 304, status,
                               categories ? std::make_shared<CategoryInfos>(std::move(*categories)) : nullptr,
                               "Failed to retrieve channel categories!", error, nullptr);
}

std::shared_ptr<KLChannelManager::UserCategoryInfos> KLChannelManager::checkCacheAndGetUserChannelCategories(
    ErrorPtr* error) {
  // Shares the generation counter of the general categories, since one push drops both entries.
  Step<UserCategoryInfos> step{cacheKeyUserCategories(currentRegion(), currentUserId())};
  step.generation = &sharedInstance().categoriesGeneration_;
  step.startedAt = step.generation->load();
  if (auto fresh = lookUp(step)) return fresh;

  long status = 0;
  auto categories = KLRestAPIManager::sharedInstance().requestUserChannelCategories(&status);
  return step.acceptOrFallBack(status == 200 || status == 304, status,
                               categories ? std::make_shared<UserCategoryInfos>(std::move(*categories)) : nullptr,
                               "Failed to retrieve user channel categories!", error, nullptr);
}

// ---- channels ----

std::optional<KLChannelManager::UserChannels> KLChannelManager::getAllChannelsWithError(ErrorPtr* error) {
  auto& self = sharedInstance();
  auto& cache = KLCacheManager::sharedInstance();
  // Taken once, so that the look-up, the held copy and the store name the same region and user.
  const std::string key = cacheKeyAllChannels(currentRegion(), currentUserId());
  // Asked twice, before and after the lock, so a fresh list is answered without waiting for a
  // build in progress.
  auto fresh = [&]() -> std::shared_ptr<UserChannels> {
    bool isExpired = true;
    auto cached = cache.getObject<UserChannels>(key, kType, isExpired);
    return cached && !isExpired ? cached : nullptr;
  };
  if (auto cached = fresh()) {
    self.holdChannels(key, cached);
    return *cached;
  }

  // Held through the requests below, so one thread at a time builds the list. Code run from here,
  // the subscription filter included, must not wait for another thread that asks for this list.
  std::lock_guard lock(self.channelsListLockingObject());
  // A thread that waited for the lock finds the list its predecessor built
  // and asks the middleware nothing.
  if (auto cached = fresh()) {
    self.holdChannels(key, cached);
    return *cached;
  }
  // Read before the first fetch, so a push during one of the three fetches keeps the merged list
  // out of the cache.
  const std::uint64_t startedAt = self.channelsGeneration_.load();

  bool incomplete = false;
  auto channels = checkCacheAndGetChannels(error, &incomplete);
  if (!channels) {
    KLLog(3, "Get channels info error!");
    return std::nullopt;
  }
  // The user's settings and the mosaics do not depend on the subscription
  // filter, whose product list is the longest wait of the three: they are
  // fetched beside it, on a thread of their own (a pool's worker could be
  // one this thread's callers wait for), one after the other as before.
  // Their error and gaps are held apart and given as they would have been.
  ErrorPtr sideError;
  bool sideIncomplete = false;
  std::shared_ptr<UserChannelInfos> userChannels;
  std::shared_ptr<MosaicInfos> mosaics;
  // Captures this call's locals by reference, and they may be read here only after the side work
  // has finished. The error place is null when the caller gave none, because the category and
  // channel steps treat it as optional.
  auto side = [&userChannels, &mosaics, &sideIncomplete, sideErrorOut = error ? &sideError : nullptr] {
    userChannels = checkCacheAndGetUserChannels(sideErrorOut, &sideIncomplete);
    // Without the user's settings the merge is given up below, so the mosaic request would be
    // wasted.
    if (userChannels) mosaics = checkCacheAndGetMosaicChannels(sideErrorOut, &sideIncomplete);
  };
  // Declared after the variables the side work writes. If the filter throws, this future is
  // destroyed first, and its destructor waits for the thread while they still exist.
  std::future<void> sideDone;
  try {
    sideDone = std::async(std::launch::async, side);
  } catch (const std::system_error&) {
    side();  // no thread to spare: one after the other
  }
  bool filterComplete = true;
  const auto& subscribed = subscribedChannels();
  // With no filter installed, the comma expression marks the list incomplete and yields the
  // channels unfiltered.
  const auto kept = subscribed ? subscribed(*channels, &filterComplete) : (filterComplete = false, *channels);
  // Must come before the side results are read: it waits for the thread and makes its writes
  // visible. The future is not valid when side() ran directly above.
  if (sideDone.valid()) sideDone.get();
  if (sideError) platform::base::setError(error, sideError);
  if (sideIncomplete) incomplete = true;
  if (!userChannels) {
    KLLog(3, "Get user channels info error!");
    return std::nullopt;
  }
  auto merged = std::make_shared<UserChannels>();
  // The filtered channels decide what is listed. With 1 and 2 kept and settings for 2 and 3,
  // channel 1 enters without settings, 2 with its own, and 3 is left out.
  for (const auto& [id, channel] : kept) {
    std::shared_ptr<KLUserChannelInfo> userInfo;
    if (auto it = userChannels->find(id); it != userChannels->end()) userInfo = it->second;
    std::shared_ptr<KLMosaicDataInfo> mosaic;
    if (mosaics) {
      if (auto it = mosaics->find(id); it != mosaics->end()) mosaic = it->second;
    }
    merged->emplace(id, KLUserChannel::initWithChannelInfo(channel, std::move(userInfo), std::move(mosaic)));
  }

  // Once cached, a gap would pass for missing settings or mosaics until the entry expired. The
  // next call therefore tries the middleware again.
  if (incomplete || !filterComplete) {
    KLLog(2, "Channel list built while a fetch failed; answered but not kept.");
    return *merged;
  }
  // Held even if a push has come meanwhile, because heldChannelById accepts an outdated list.
  self.holdChannels(key, merged);
  std::lock_guard storeLock(storeMutex());
  // The same test as Step::store, under the same lock: the sources may be cached while a later
  // push still keeps this merge out.
  if (self.channelsGeneration_.load() == startedAt) cache.setObject(Any::object(merged), key, kType);
  return *merged;
}

// Keeps one list together with its key; the next build or cache hit replaces it, also for another
// user.
void KLChannelManager::holdChannels(std::string key, std::shared_ptr<const UserChannels> channels) {
  std::lock_guard lock(heldMutex_);
  heldKey_ = std::move(key);
  held_ = std::move(channels);
}

// Answers from memory without a request, so nullptr can also mean that no list has been built yet
// for this region and user.
std::shared_ptr<KLUserChannel> KLChannelManager::heldChannelById(const Any& channelId) {
  if (channelId.isNull()) return nullptr;
  auto& self = sharedInstance();
  const std::string key = cacheKeyAllChannels(currentRegion(), currentUserId());
  // The memory entry is read as it stands: an expired list still names the
  // channel's lock, and reading it waits for nothing.
  bool isExpired = true;
  std::shared_ptr<const UserChannels> channels =
      KLCacheManager::sharedInstance().getObject<UserChannels>(key, kType, isExpired);
  if (!channels) {
    std::lock_guard lock(self.heldMutex_);
    // The key must match, or the list held for an earlier user would answer for the present one.
    if (self.heldKey_ == key) channels = self.held_;
  }
  if (!channels) return nullptr;
  auto it = channels->find(channelId.intValue());
  return it != channels->end() ? it->second : nullptr;
}

// Goes through the whole merged list, so it may wait for the middleware, even for a null id. A
// missing list and an unknown id both end in 20017, set after whatever error the list left.
std::shared_ptr<KLUserChannel> KLChannelManager::getChannelById(const Any& channelId, ErrorPtr* error) {
  auto all = getAllChannelsWithError(error);
  if (all && !channelId.isNull()) {
    if (auto it = all->find(channelId.intValue()); it != all->end() && it->second) return it->second;
  }
  ErrorPtr notFound = KLError::errorWithCode(20017);
  logError(notFound);
  platform::base::setError(error, notFound);
  return nullptr;
}

// Reads the unmerged channels, so it can answer for a channel that the subscription filter leaves
// out of getAllChannelsWithError. Failures are only logged.
std::optional<KLChannelManager::MediaResources> KLChannelManager::getMediaResourcesForChannelId(const Any& channelId) {
  auto channels = checkCacheAndGetChannels(nullptr);
  if (channels && !channelId.isNull()) {
    if (auto it = channels->find(channelId.intValue()); it != channels->end() && it->second) {
      return it->second->mediaResources();
    }
  }
  KLLog(3, "Could not get media resources for channelId %@!", channelId);
  return std::nullopt;
}

// Differs from the method above in its source: the mosaic records, which need no merged list
// either.
std::optional<KLChannelManager::MediaResources> KLChannelManager::getMosaicMediaResourcesForChannelId(
    const Any& channelId) {
  auto mosaics = checkCacheAndGetMosaicChannels(nullptr);
  if (mosaics && !channelId.isNull()) {
    if (auto it = mosaics->find(channelId.intValue()); it != mosaics->end() && it->second) {
      return it->second->mediaResources();
    }
  }
  KLLog(3, "Could not get mosaic media resources for channelId %@!", channelId);
  return std::nullopt;
}

// ---- categories ----

std::optional<KLChannelManager::Categories> KLChannelManager::getChannelCategoriesWithError(ErrorPtr* error) {
  auto categories = checkCacheAndGetChannelCategories(error);
  if (!categories) {
    KLLog(3, "Get channel categories info error!");
    return std::nullopt;
  }
  // A failed request gives an empty map here, not nullptr. The categories are then still answered
  // without personal settings, but with the error set, so a caller who needs them complete must
  // check both.
  auto userCategories = checkCacheAndGetUserChannelCategories(error);
  if (!userCategories) {
    KLLog(3, "Get user channel categories info error!");
    return std::nullopt;
  }
  Categories answer;
  answer.reserve(categories->size());
  for (const auto& info : *categories) {
    // Null records end here; the loops in the methods below use the entries without testing them.
    if (!info) continue;
    std::shared_ptr<KLUserChannelCategoryInfo> mine;
    if (auto it = userCategories->find(info->id().intValue()); it != userCategories->end()) mine = it->second;
    answer.push_back(KLUserChannelCategory::initWithData(info, std::move(mine)));
  }
  return answer;
}

std::shared_ptr<KLUserChannelCategory> KLChannelManager::getCategoryById(const Any& categoryId, ErrorPtr* error) {
  // A null id is logged but leaves the caller's error untouched, so the returned pointer is what
  // tells success.
  if (categoryId.isNull()) {
    logError(KLError::errorWithCode(20005));
    return nullptr;
  }
  auto categories = getChannelCategoriesWithError(error);
  if (!categories) {
    logError(KLError::errorWithCode(20005));
    return nullptr;
  }
  for (const auto& category : *categories) {
    if (sameId(category->id(), categoryId)) return category;
  }
  ErrorPtr notFound = KLError::errorWithCode(20005);
  logError(notFound);
  platform::base::setError(error, notFound);
  return nullptr;
}

// Nothing means the categories could not be had; an empty list means that none is of this type.
std::optional<std::vector<Any>> KLChannelManager::getCategoriesByType(std::uint64_t type) {
  auto categories = getChannelCategoriesWithError(nullptr);
  if (!categories) {
    KLLog(3, "Could not retrieve categoryId for type %lu!", static_cast<unsigned long>(type));
    return std::nullopt;
  }
  std::vector<Any> ids;
  for (const auto& category : *categories) {
    if (category->type() == type) ids.push_back(category->id());
  }
  return ids;
}

// A failed fetch and a set of categories without leaves both give an empty list.
KLChannelManager::Categories KLChannelManager::getLeafCategoriesList() {
  Categories leaves;
  if (auto categories = getChannelCategoriesWithError(nullptr)) {
    for (const auto& category : *categories) {
      if (category->isLeaf()) leaves.push_back(category);
    }
  }
  return leaves;
}

std::optional<KLChannelManager::Categories> KLChannelManager::getChildCategoriesForCategoryId(const Any& categoryId,
                                                                                             ErrorPtr* withError) {
  auto categories = getChannelCategoriesWithError(withError);
  if (!categories) {
    KLLog(3, "Could not retrieve child categories for categoryId %@!", categoryId);
    return std::nullopt;
  }
  Categories children;
  // Parent ids are compared as integers, so an id held as a string finds no children.
  if (categoryId.isNumber()) {
    for (const auto& category : *categories) {
      if (category->parentId() == categoryId.intValue()) children.push_back(category);
    }
  }
  // Having no children is answered like a failure, with nothing. The error is logged but not set,
  // so withError alone does not show it.
  if (children.empty()) {
    logError(KLError::errorWithCode(20005));
    return std::nullopt;
  }
  return children;
}

std::optional<KLChannelManager::Categories> KLChannelManager::getParentCategoriesForCategoryId(const Any& categoryId) {
  auto category = getCategoryById(categoryId, nullptr);
  if (!category) {
    logError(KLError::errorWithCode(20005));
    return std::nullopt;
  }
  return getChildCategoriesForCategoryId(category->id(), nullptr);
}

std::optional<KLChannelManager::ChannelList> KLChannelManager::getChannelsForCategory(const Any& categoryId,
                                                                                     ErrorPtr* withError) {
  // Starts empty; the recursion records in it the categories on the way down to the current one.
  std::set<std::int64_t> listing;
  return p_channelsForCategory(categoryId, withError, listing);
}

// Collects depth first: the category's own channels, then those of each child in turn. It fails
// when the category, the channel list or the children of a non-leaf are missing.
std::optional<KLChannelManager::ChannelList> KLChannelManager::p_channelsForCategory(const Any& categoryId,
                                                                                    ErrorPtr* error,
                                                                                    std::set<std::int64_t>& listing) {
  auto category = getCategoryById(categoryId, error);
  auto all = getAllChannelsWithError(error);
  if (!category || !all) {
    KLLog(3, "Failed to get channel list by categoryId %@!", categoryId);
    return std::nullopt;
  }
  ChannelList channels;
  for (const Any& id : category->channelIds()) {
    // Keeps the category's order and drops ids that are not in the merged list, such as channels
    // the filter removed.
    if (auto it = all->find(id.intValue()); it != all->end() && it->second) channels.push_back(it->second);
  }
  if (category->isLeaf()) return channels;

  auto children = getChildCategoriesForCategoryId(category->id(), error);
  if (!children) {
    KLLog(3, "Failed to fetch category sub-categories!");
    return std::nullopt;
  }
  const std::int64_t self = category->id().intValue();
  // Entered before the children are visited and removed after them, so the set holds the current
  // path and not everything seen. A category under two parents is thus listed for both, while a
  // loop from A to B and back to A stops at the second A.
  listing.insert(self);
  for (const auto& child : *children) {
    // A category that leads back to one being listed would recurse forever.
    if (listing.count(child->id().intValue())) {
      KLLog(2, "Category %@ is its own sub-category; skipped.", child->id());
      continue;
    }
    auto childChannels = p_channelsForCategory(child->id(), error, listing);
    // One failing child does not spoil the rest, but an error it set stays with the caller, and
    // the HLS variant below takes that as a failure.
    if (!childChannels) continue;
    for (const auto& channel : *childChannels) {
      // A channel known already keeps its first place: own channels 5 and 7 with a child's 7 and 9
      // give 5, 7, 9.
      const bool listed = std::any_of(channels.begin(), channels.end(), [&](const auto& known) {
        return known->id().intValue() == channel->id().intValue();
      });
      if (!listed) channels.push_back(channel);
    }
  }
  listing.erase(self);
  return channels;
}

std::optional<KLChannelManager::ChannelList> KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(
    const Any& categoryId, ErrorPtr* error) {
  // Stands in when the caller gives no place for an error, so failures on the way are noticed
  // either way.
  ErrorPtr local;
  ErrorPtr* out = error ? error : &local;
  auto channels = getChannelsForCategory(categoryId, out);
  // An error counts even when channels came back, so a partial list is not passed on. The caller's
  // error must be null on entry, or an old one would be taken for a new failure.
  if (*out || !channels) return std::nullopt;
  return p_filterChannelsWithMobileResourcesInHls(*channels);
}

KLChannelManager::ChannelList KLChannelManager::p_filterChannelsWithMobileResourcesInHls(const ChannelList& channels) {
  ChannelList playable;
  for (const auto& channel : channels) {
    if (channel && channel->hasMobileResourcesInHls()) playable.push_back(channel);
  }
  return playable;
}

void KLChannelManager::saveUserCategory(const std::shared_ptr<KLUserChannelCategory>& category) {
  if (!category) return;
  // Sends the ids in the category's present order. The cache entries are not touched here, and a
  // refusal is only logged.
  if (!KLRestAPIManager::sharedInstance().requestSaveUserChannelCategory(category->id(), category->channelIds())) {
    KLLog(3, "Could not save user channel category with sorted channel Ids!");
  }
}

// ---- favourites and most watched ----

std::optional<KLChannelManager::ChannelList> KLChannelManager::getFavoriteChannels() {
  // Shared by both fetches. An error ends the method even if a list came with it, so favourites
  // are not drawn from a partial answer.
  ErrorPtr error;
  auto categories = getChannelCategoriesWithError(&error);
  if (error || !categories) {
    KLLog(3, "Get categories error! Error:%@", error ? error->localizedDescription() : std::string());
    return std::nullopt;
  }
  auto all = getAllChannelsWithError(&error);
  if (error || !all) {
    KLLog(3, "Get channels error! Error: %@", error ? error->localizedDescription() : std::string());
    return std::nullopt;
  }
  auto favourites = std::find_if(categories->begin(), categories->end(), [](const auto& category) {
    return category->type() == KLChannelCategoryInfo::KLChannelCategoryTypeFavorites;
  });
  // No favourites category means an empty list, which callers can tell from the nothing of a
  // failed fetch.
  if (favourites == categories->end()) return ChannelList{};
  ChannelList channels;
  for (const Any& id : (*favourites)->channelIds()) {
    if (auto it = all->find(id.intValue()); it != all->end() && it->second) channels.push_back(it->second);
  }
  return p_filterChannelsWithMobileResourcesInHls(channels);
}

void KLChannelManager::favouritesChannelsWithCompletionHandler(ChannelsCompletion completion) {
  // The look-up may wait for the middleware, so it runs on a global queue and hands the result to
  // the main queue.
  platform::dispatch::global(platform::dispatch::QoS::Default)->async([completion = std::move(completion)] {
    auto channels = getFavoriteChannels();
    platform::dispatch::main()->async([completion, channels = std::move(channels)] {
      if (!completion) return;
      if (channels) {
        completion(channels, nullptr);
      } else {
        // The handler gets this one error whatever went wrong; the cause is only logged by
        // getFavoriteChannels.
        completion(std::nullopt, KLError::errorWithDescription(std::string("Failed to get channels!"), 20017));
      }
    });
  });
}

KLChannelManager::Uids KLChannelManager::getCurrentlyMostWatchedChannelsWithSize(std::uint64_t size, ErrorPtr* error) {
  // Has a cache type of its own and no generation, so channel pushes neither drop this entry nor
  // stop its store.
  Step<Uids> step{cacheKeyMostWatched(currentRegion(), currentUserId()), KLCacheType::TOP_PLAYED_CHANNELS};
  if (auto fresh = lookUp(step)) return *fresh;

  long status = 0;
  const Any answer = KLRestAPIManager::sharedInstance().requestUserChannelsTopWatchedList(&status);
  const bool accepted = status == 200 || status == 304;
  auto uids = std::make_shared<Uids>();
  if (accepted) {
    if (const platform::base::Array* list = answer.getArray()) {
      for (const Any& uid : *list) {
        // Entries that are not strings are skipped.
        if (uid.isString()) uids->push_back(uid.stringValue());
      }
    }
    // When nobody's viewing is known yet, the first playable channels of the category of type All
    // stand in, and they are cached like a real answer.
    if (uids->empty()) *uids = p_getChannelsForChannelCategoryType(KLChannelCategoryInfo::KLChannelCategoryTypeAll, size);
  }
  // The list given here is not null, so an accepted answer is stored even when it is empty. After
  // a refusal it is ignored in favour of the expired copy or a new empty list.
  auto list = step.acceptOrFallBack(accepted, status, uids, "Failed to fetch user channels top watched list!", error,
                                    nullptr);
  return list ? *list : Uids{};
}

KLChannelManager::Uids KLChannelManager::p_getChannelsForChannelCategoryType(std::uint64_t type,
                                                                            std::uint64_t withSize) {
  auto ids = getCategoriesByType(type);
  // Only the first category of the type is used.
  if (!ids || ids->empty()) return {};
  ErrorPtr error;
  auto channels = getChannelsForCategoryForMobileInHlsWithError(ids->front(), &error);
  Uids uids;
  if (!channels) return uids;
  for (const auto& channel : *channels) {
    // A size of 0 sets no limit; a size of 2 takes the first two channels in category order.
    if (withSize > 0 && uids.size() >= withSize) break;
    uids.push_back(channel->uid().value_or(""));
  }
  return uids;
}

void KLChannelManager::currentlyMostWatchedChannelsWithSize(std::uint64_t size, UidsCompletion completionHandler) {
  platform::dispatch::global(platform::dispatch::QoS::Default)->async([size, completion = std::move(completionHandler)] {
    // The most-watched ids and the channel list do not depend on each other:
    // the list, the longer wait, is built beside the ids' request, on a
    // thread of its own (a pool's worker could be one this one waits for).
    // Its error, when it has one, replaces the ids' error, as it did when
    // the two ran one after the other (the list only ever sets an error).
    ErrorPtr allError;
    // Declared after allError, so should something throw, it is destroyed first and waits for the
    // thread that writes there.
    std::future<std::optional<UserChannels>> allDone;
    try {
      allDone = std::async(std::launch::async, [&allError] { return getAllChannelsWithError(&allError); });
    } catch (const std::system_error&) {
      // No thread to spare: one after the other, below.
    }
    ErrorPtr error;
    const Uids uids = getCurrentlyMostWatchedChannelsWithSize(size, &error);
    platform::base::SystemLog::write(platform::base::format("currentlyMostWatchedChannelsWithSize: %lu",
                                                            static_cast<unsigned long>(uids.size())));
    // Reading allError is sound only after get() has returned. An invalid future means that no
    // thread was started, and the list is built here instead.
    auto all = allDone.valid() ? allDone.get() : getAllChannelsWithError(&allError);
    if (allError) error = allError;
    std::optional<Uids> answer;
    // One error from either fetch is enough to withhold the uids, even if both lists arrived.
    if (!error && all) {
      Uids selected;
      // Walks the channel list and tests for membership, so the answer follows that list's order
      // and not the ranking. Uids that are no longer listed fall out here.
      for (const auto& [id, channel] : *all) {
        const auto uid = channel->uid();
        if (!uid || std::find(uids.begin(), uids.end(), *uid) == uids.end()) continue;
        if (channel->hasMobileResourcesInHls()) selected.push_back(*uid);
      }
      if (!selected.empty()) answer = std::move(selected);
    }
    platform::dispatch::main()->async([completion, answer = std::move(answer), error] {
      if (!completion) return;
      // Every path answers once: with the uids, with the error, or with
      // neither when nothing was selected.
      if (answer) {
        completion(answer, nullptr);
      } else {
        completion(std::nullopt, error);
      }
    });
  });
}

// ---- current channel and zapping ----

std::shared_ptr<KLUserChannel> KLChannelManager::getCurrentPlayingChannel() {
  // With no current channel the look-up finds none and says so.
  return getChannelById(currentChannelId(), nullptr);
}

// Looks the category up again on each call, so a category that has since vanished gives nullptr.
std::shared_ptr<KLUserChannelCategory> KLChannelManager::getCurrentSetCategory() {
  auto category = getCategoryById(currentChannelCategoryId(), nullptr);
  if (!category) KLLog(3, "Could not get current channel category!");
  return category;
}

// Wraps round at the end: with three channels, index 2 leads to (2 + 1) % 3 = 0. An id outside the
// category gives its first channel, whereas getPreviousChannelWithId gives nullptr.
std::shared_ptr<KLUserChannel> KLChannelManager::getNextChannelWithId(const Any& channelId) {
  auto category = getCurrentSetCategory();
  if (!category) return nullptr;
  ErrorPtr error;
  auto channels = getChannelsForCategoryForMobileInHlsWithError(category->id(), &error);
  if (!channels || channels->empty()) return nullptr;
  for (std::size_t i = 0; i < channels->size(); ++i) {
    if (sameId((*channels)[i]->id(), channelId)) return (*channels)[(i + 1) % channels->size()];
  }
  return channels->front();
}

std::shared_ptr<KLUserChannel> KLChannelManager::getPreviousChannelWithId(const Any& channelId) {
  std::optional<ChannelList> channels;
  if (auto category = getCurrentSetCategory()) {
    ErrorPtr error;
    channels = getChannelsForCategoryForMobileInHlsWithError(category->id(), &error);
  }
  if (channels) {
    for (std::size_t i = 0; i < channels->size(); ++i) {
      // The size is added before 1 is taken away, because the index is unsigned and 0 - 1 would
      // wrap to a huge value. With three channels, index 0 leads to (0 + 3 - 1) % 3 = 2.
      if (sameId((*channels)[i]->id(), channelId)) return (*channels)[(i + channels->size() - 1) % channels->size()];
    }
  }
  KLLog(2, "Could not find Channel with Id: %@ from channels.", channelId);
  return nullptr;
}

Any KLChannelManager::currentChannelId() const {
  std::lock_guard lock(stateMutex_);
  return currentChannelId_;
}
// Leaves previousChannelId_ alone; only setCurrentChannel moves the old id there.
void KLChannelManager::setCurrentChannelId(Any channelId) {
  std::lock_guard lock(stateMutex_);
  currentChannelId_ = std::move(channelId);
}
Any KLChannelManager::previousChannelId() const {
  std::lock_guard lock(stateMutex_);
  return previousChannelId_;
}
Any KLChannelManager::currentChannelCategoryId() const {
  std::lock_guard lock(stateMutex_);
  return currentChannelCategoryId_;
}
void KLChannelManager::setCurrentChannelCategoryId(Any categoryId) {
  std::lock_guard lock(stateMutex_);
  currentChannelCategoryId_ = std::move(categoryId);
}
void KLChannelManager::setCurrentCategory(Any categoryId) { setCurrentChannelCategoryId(std::move(categoryId)); }
// Changes the three ids under one lock, so no getter runs between the steps. The old channel must
// be saved before it is overwritten.
void KLChannelManager::setCurrentChannel(Any channelId, Any andCategory) {
  std::lock_guard lock(stateMutex_);
  previousChannelId_ = currentChannelId_;
  currentChannelId_ = std::move(channelId);
  // A null category keeps the one already set, so zapping within a category need not name it. If
  // none was set, -1 takes its place and the id is no longer null.
  if (!andCategory.isNull()) currentChannelCategoryId_ = std::move(andCategory);
  if (currentChannelCategoryId_.isNull()) currentChannelCategoryId_ = Any(-1);
}

// ---- push reactions ----

void KLChannelManager::registerForEvents() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const Notification& notification) { onEventReceived(notification); });
}

void KLChannelManager::onEventReceived(const Notification& notification) {
  auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  // Messages of other kinds, and events that carry no such message, are ignored.
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body) return;
  switch (body->resource()) {
    // Changed user info drops the channels too, since the merged list contains the user's
    // settings.
    case KLResourceTypeUserInfo:
    case KLResourceTypeChannels:
      invalidateChannelsCache();
      break;
    case KLResourceTypeChannelCategories:
      invalidateChannelCategoriesCache();
      break;
    default:
      break;
  }
}

void KLChannelManager::invalidateChannelsCache() {
  // Region and user are read before the lock, so the store lock is not held during calls into the
  // user manager.
  const Any region = currentRegion();
  const Any userId = currentUserId();
  std::lock_guard lock(storeMutex());
  // Raised under the lock that the stores take: a running fetch either stored before this and is
  // dropped below, or sees the new number and does not store.
  ++channelsGeneration_;
  auto& cache = KLCacheManager::sharedInstance();
  // The three sources and their merge go together; a remaining merge would keep serving the old
  // records. Entries of other users and regions are not touched.
  for (const std::string& key :
       {KLCacheManager::cacheKeyChannelsAll(region), KLCacheManager::cacheKeyChannelsUsers(region, userId),
        KLCacheManager::cacheKeyChannelsMosaic(region, userId), cacheKeyAllChannels(region, userId)}) {
    // Writing null also removes the expired copy, so a step that starts after the push cannot fall
    // back to the outdated records.
    cache.setObject(Any(), key, kType);
  }
}

void KLChannelManager::invalidateChannelCategoriesCache() {
  const Any region = currentRegion();
  const Any userId = currentUserId();
  std::lock_guard lock(storeMutex());
  // Counted apart from the channels, so a category push does not discard a channel fetch under
  // way.
  ++categoriesGeneration_;
  auto& cache = KLCacheManager::sharedInstance();
  cache.setObject(Any(), cacheKeyCategories(region), kType);
  cache.setObject(Any(), cacheKeyUserCategories(region, userId), kType);
}

namespace {
// The records ask after a channel through these answers.
const bool kChannelManagerAnswersRecords = [] {
  // Runs while statics are initialised. It only installs the functions; the manager is made when
  // one of them is first called.
  auto& answers = KLRecordLookups::installed();
  answers.channelIsProgramRecordable = [](const Any& channelId) {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    // An unknown channel counts as not recordable.
    return channel && channel->isProgramRecordable();
  };
  answers.channelIsParentalLocked = [](const Any& channelId, ErrorPtr* error) -> std::optional<bool> {
    auto channel = KLChannelManager::getChannelById(channelId, error);
    // Nothing means that the channel was not found, which a caller must not read as unlocked.
    if (!channel) return std::nullopt;
    return channel->isParentalLocked();
  };
  // The value serves only to give the constant an initialiser, which is what makes the lambda run.
  return true;
}();
}  // namespace

}  // namespace lumidor
