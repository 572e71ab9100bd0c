#include "channeldata/KLChannelManager.h"

#include "channeldata/KLUserChannel.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/KLChannelInfo.h"
#include "middleware/KLChannelsResponse.h"
#include "middleware/KLMosaicDataInfo.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserChannelInfo.h"
#include "middleware/KLUserManager.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

constexpr std::string_view kType = KLCacheType::CHANNEL_LIST;

Any currentUserId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : Any();
}

void failWithServerDifficulties(const char* failureLog, ErrorPtr* error) {
  KLLog(3, "%@", failureLog);
  platform::base::setError(error, KLError::errorWithDescription(KLRestAPIManager::kStaleCacheFailureText, 10000));
}

// Steps 4 and 5 of a cache-or-fetch step, once the request was made.
// `stored` is the answer to store (nullptr: an answer without entries).
template <class Map>
std::shared_ptr<Map> acceptOrFallBack(const std::string& key, bool accepted, long status,
                                      std::shared_ptr<Map> stored, const std::shared_ptr<Map>& expired,
                                      const char* failureLog, ErrorPtr* error) {
  auto& cache = KLCacheManager::sharedInstance();
  if (accepted) {
    cache.setObject(Any::object(stored), key, kType);
    return stored;
  }
  if (expired && KLRestAPIManager::useStaleCacheData(status)) {
    cache.extendCacheForObjectWithKey(key, kType);
    return expired;
  }
  failWithServerDifficulties(failureLog, error);
  return std::make_shared<Map>();
}

}  // namespace

KLChannelManager& KLChannelManager::sharedInstance() {
  static KLChannelManager* instance = new KLChannelManager();
  return *instance;
}

KLChannelManager::KLChannelManager() { KLLogger::logInfo("Loaded ChannelManager."); }

std::string KLChannelManager::cacheKeyAllChannels(const Any& region, const Any& userId) {
  return platform::base::format("%@all-channels-%@", region, userId);
}

std::shared_ptr<KLChannelInfoMap> KLChannelManager::checkCacheAndGetChannels(ErrorPtr* error) {
  const std::string key = KLCacheManager::cacheKeyChannelsAll();
  auto& cache = KLCacheManager::sharedInstance();
  bool isExpired = true;
  auto cached = cache.getObject<KLChannelInfoMap>(key, kType, isExpired);
  if (cached && !isExpired) return cached;

  auto request = KLRestAPIManager::sharedInstance().requestChannels();
  if (ErrorPtr requestError = request->error()) {
    platform::base::setError(error, requestError);
    return nullptr;
  }
  const long status = request->httpStatusCode();
  auto channels = request->channels();
  return acceptOrFallBack<KLChannelInfoMap>(
      key, status == 200 || status == 304, status,
      channels ? std::make_shared<KLChannelInfoMap>(std::move(*channels)) : nullptr, isExpired ? cached : nullptr,
      "Failed to retrieve channels!", error);
}

std::shared_ptr<KLUserChannelInfoMap> KLChannelManager::checkCacheAndGetUserChannels(ErrorPtr* error) {
  const std::string key = KLCacheManager::cacheKeyChannelsUsers();
  auto& cache = KLCacheManager::sharedInstance();
  bool isExpired = true;
  auto cached = cache.getObject<KLUserChannelInfoMap>(key, kType, isExpired);
  if (cached && !isExpired) return cached;

  auto& api = KLRestAPIManager::sharedInstance();
  long status = 0;
  auto userChannels = api.requestUserChannels(&status);
  const bool accepted = status == 200;
  auto answer = acceptOrFallBack<KLUserChannelInfoMap>(
      key, accepted, status, userChannels ? std::make_shared<KLUserChannelInfoMap>(std::move(*userChannels)) : nullptr,
      isExpired ? cached : nullptr, "Failed to retrieve user channels!", error);
  if (accepted && answer) {
    // The marks land in the records just stored, which everyone shares.
    const Any hidden = api.requestUserParentalHiddenChannelsForUserId(currentUserId());
    if (const platform::base::Array* ids = hidden.getArray()) {
      for (const Any& id : *ids) {
        if (auto it = answer->find(id.intValue()); it != answer->end() && it->second) {
          it->second->setParentalHidden(true);
        }
      }
    }
  }
  return answer;
}

std::shared_ptr<KLMosaicDataInfoMap> KLChannelManager::checkCacheAndGetMosaicChannels(ErrorPtr* error) {
  const std::string key = KLCacheManager::cacheKeyChannelsMosaic();
  auto& cache = KLCacheManager::sharedInstance();
  bool isExpired = true;
  auto cached = cache.getObject<KLMosaicDataInfoMap>(key, kType, isExpired);
  if (cached && !isExpired) return cached;

  long status = 0;
  auto mosaics = KLRestAPIManager::sharedInstance().requestMosaicChannels(&status);
  return acceptOrFallBack<KLMosaicDataInfoMap>(
      key, status == 200, status, mosaics ? std::make_shared<KLMosaicDataInfoMap>(std::move(*mosaics)) : nullptr,
      isExpired ? cached : nullptr, "Failed to retrieve mosaic channels!", error);
}

std::optional<KLChannelManager::UserChannels> KLChannelManager::getAllChannelsWithError(ErrorPtr* error) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = cacheKeyAllChannels(KLUserManager::sharedInstance().getRegion(), currentUserId());
  {
    bool isExpired = true;
    auto cached = cache.getObject<UserChannels>(key, kType, isExpired);
    if (cached && !isExpired) return *cached;
  }

  std::lock_guard lock(sharedInstance().channelsListLockingObject());
  auto channels = checkCacheAndGetChannels(error);
  if (!channels) {
    KLLog(3, "Get channels info error!");
    return std::nullopt;
  }
  auto userChannels = checkCacheAndGetUserChannels(error);
  if (!userChannels) {
    KLLog(3, "Get user channels info error!");
    return std::nullopt;
  }
  auto mosaics = checkCacheAndGetMosaicChannels(error);

  auto merged = std::make_shared<UserChannels>();
  for (const auto& [id, channel] : *channels) {
    std::shared_ptr<KLUserChannelInfo> userInfo;
    if (auto it = userChannels->find(id); it != userChannels->end()) userInfo = it->second;
    std::shared_ptr<KLMosaicDataInfo> mosaic;
    if (mosaics) {
      if (auto it = mosaics->find(id); it != mosaics->end()) mosaic = it->second;
    }
    (*merged)[id] = KLUserChannel::initWithChannelInfo(channel, std::move(userInfo), std::move(mosaic));
  }
  cache.setObject(Any::object(merged), key, kType);
  return *merged;
}

std::shared_ptr<KLUserChannel> KLChannelManager::getChannelById(const Any& channelId, ErrorPtr* error) {
  auto all = getAllChannelsWithError(error);
  if (all && !channelId.isNull()) {
    if (auto it = all->find(channelId.intValue()); it != all->end() && it->second) return it->second;
  }
  ErrorPtr notFound = KLError::errorWithCode(20017);
  KLLog(3, "%@", notFound->localizedDescription());
  platform::base::setError(error, notFound);
  return nullptr;
}

std::shared_ptr<KLUserChannel> KLChannelManager::getCurrentPlayingChannel() {
  const Any channelId = currentChannelId();
  if (channelId.isNull()) return nullptr;
  return getChannelById(channelId, nullptr);
}

Any KLChannelManager::currentChannelId() const {
  std::lock_guard lock(stateMutex_);
  return currentChannelId_;
}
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
void KLChannelManager::setCurrentChannel(Any channelId, Any andCategory) {
  std::lock_guard lock(stateMutex_);
  previousChannelId_ = currentChannelId_;
  currentChannelId_ = std::move(channelId);
  if (!andCategory.isNull()) currentChannelCategoryId_ = std::move(andCategory);
  if (currentChannelCategoryId_.isNull()) currentChannelCategoryId_ = Any(-1);
}

}  // namespace lumidor
