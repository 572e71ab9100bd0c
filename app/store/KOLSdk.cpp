/*
 * Turns decoded push messages into cache invalidation and hands out store, programme and product
 * services built anew at each call. The constructor subscribes one process-wide object to two
 * events. A received message goes through onEventReceived, which either removes the cached
 * user-channels entry or posts the favourites event, and that event comes back to the same object
 * to purge the favourite movies. Two namespace-scope initialisers install callbacks through which
 * records and the channel manager reach a store.
 */
#include "store/KOLSdk.h"
#include "middleware/records/KLRecordLookups.h"
#include "channeldata/KLChannelManager.h"

#include "channeldata/KLProgramService.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/KLUserManager.h"
#include "core/Console.h"
#include "store/KOLProductService.h"
#include "store/KOLStore.h"

namespace lumidor {

KOLSdk& KOLSdk::sharedInstance() {
  // The object is not deleted, so the `this` held by the listeners stays valid until the process
  // ends.
  static KOLSdk* instance = new KOLSdk();
  return *instance;
}

KOLSdk::KOLSdk() { registerForEvents(); }

std::shared_ptr<KLRestAPIManager> KOLSdk::p_restApiManager() {
  return KLRestAPIManager::initWithUserManager(KLUserManager::sharedInstance());
}

std::shared_ptr<KOLStore> KOLSdk::store() const { return KOLStore::initWithRestApiManager(p_restApiManager()); }

void KOLSdk::registerForEvents() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const Notification& notification) { onEventReceived(notification); });
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this,
                                 [this](const Notification&) { onFavouritesRefreshed(); });
}

void KOLSdk::onFavouritesRefreshed() { KOLStore::p_purgeFavouriteMovies(); }

void KOLSdk::onEventReceived(const Notification& notification) {
  consolePrint("[-[KOLStore p_onEventReceived:]]");
  auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body) return;
  if (body->resource() == KLResourceTypeChannelCategories) {
    p_clearUserChannelsCache();
  } else if (body->resource() == KLResourceTypeFavouriteProducts) {
    // Posted instead of purging here: the listener set up in registerForEvents does the purge, and
    // other listeners of the event hear of it too.
    KLEventManager::postEvent(KLEventFavouritesRefreshed);
  }
}

void KOLSdk::p_clearUserChannelsCache() {
  KLCacheManager::sharedInstance().removeObjectForKey(KLCacheManager::cacheKeyChannelsUsers(),
                                                      KLCacheType::CHANNEL_LIST);
}

std::shared_ptr<KOLProductService> KOLSdk::productService() const {
  return KOLProductService::initWithNetworkController(nullptr);
}

std::shared_ptr<KLProgramService> KOLSdk::programs() const {
  return KLProgramService::initWithRestApiManager(p_restApiManager());
}

namespace {
// A content asks whether its media are bought through this answer: one
// store, asked for each media in turn.
const bool kSdkAnswersRecords = [] {
  // Static initialisation only stores the callback. The SDK object is first needed when the
  // callback runs, so its constructor does not depend on the order in which other files' globals
  // are set up.
  KLRecordLookups::installed().contentMediaPurchaseStatus = []() -> KLRecordLookups::PurchaseStatusSource {
    auto store = KOLSdk::sharedInstance().store();
    return [store](const KLContentMediaProtocol& media) { return store->syncPurchaseStatusForContentMedia(media); };
  };
  return true;
}();

// The channel manager keeps the channels the subscriptions hold.
const bool kSdkAnswersChannels = [] {
  KLChannelManager::subscribedChannels() = [](const KLChannelManager::ChannelInfos& channels, bool* complete) {
    return KOLSdk::sharedInstance().store()->channelsInAvailableSubscriptions(channels, complete);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
