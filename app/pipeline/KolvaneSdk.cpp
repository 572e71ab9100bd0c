/*
 * Keeps the signed-in user's data and active subscriptions in one process-wide object, and builds
 * a fresh API object from copies of them on each request. Sign-in reaches setUserData, which
 * decides whether another profile arrived, then drops what was stored for the previous one and, if
 * there was one, starts a new subscriptions fetch. Push messages and clearAllCache empty the
 * stored channels through the same helper. One mutex guards the variable fields and is not
 * recursive, so the locking getters and API builders are called only after a locked block has
 * ended.
 */
#include "pipeline/KolvaneSdk.h"

#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/CachedDataStore.h"
#include "pipeline/Channel.h"
#include "pipeline/ChannelsApi.h"
#include "core/Console.h"
#include "pipeline/NetworkController.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/PromotionsAPI.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "model/KLProductProtocol.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor {

// A function-local static is built on first use, so code that installs its hooks during static
// initialization finds it ready whatever the order of the source files.
KolvaneSdk::Neighbours& KolvaneSdk::neighbours() {
  static Neighbours installed;
  return installed;
}

// Allocated once and not deleted, so the listener and the age rating hook can keep using it until
// the process ends.
KolvaneSdk& KolvaneSdk::sharedInstance() {
  static auto* sdk = new KolvaneSdk();
  return *sdk;
}

void KolvaneSdk::resetForTesting() {
  KolvaneSdk& sdk = sharedInstance();
  std::lock_guard lock(sdk.mutex_);
  sdk.userData_.reset();
  sdk.activeSubscriptions_.reset();
  // A fetch still under way for the test before keeps nothing.
  ++sdk.profileGeneration_;
}

// The controller is built before the body registers the listener, so an event that arrives at once
// finds a complete object. The captured pointer stays valid because the instance is not destroyed.
KolvaneSdk::KolvaneSdk() : networkController_(std::make_shared<NetworkController>()) {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const platform::foundation::Notification& n) { onEventReceived(n); });
}

std::shared_ptr<platform::records::ManagedObjectContext> KolvaneSdk::channelsContext() {
  if (const auto& appContext = neighbours().appRecordContext) {
    // An installed hook may still return null; that case falls through to the stack below, as does
    // a missing hook.
    if (auto context = appContext()) return context;
  }
  // Created only when the app gives no context, then reused, so later calls without an app see the
  // same stored records.
  static auto* own = new KOLCoreDataStack();
  return own->context();
}

// Builds the chain from the network side inwards: three stores feed the collector, and the
// provider joins the collector with the record cache. The user data is copied here, so a later
// sign-in does not change an API object already handed out.
std::shared_ptr<ChannelsApi> KolvaneSdk::channelsApi() const {
  auto channelsStore = std::make_shared<ChannelsStore>(networkController_, userData());
  auto productsStore = std::make_shared<ProductsStore>(networkController_);
  auto subscriptionsStore = std::make_shared<SubscriptionsStore>(networkController_);
  auto collector = ChannelsNetworkDataCollector::initWithStores(channelsStore, productsStore, subscriptionsStore);
  auto cacheStore = std::make_shared<CachedDataStore<Channel>>(channelsContext());
  auto provider = std::make_shared<ChannelsDataProvider>(cacheStore, collector);
  return std::make_shared<ChannelsApi>(provider, std::make_shared<ChannelsCategories>(networkController_));
}

namespace {
void clearStoredChannels() {
  ChannelsDataProvider::channelsInvalidated();
  CachedDataStore<Channel>(KolvaneSdk::channelsContext()).clear();
}
}  // namespace

// Each check returns quietly when the event, message type or body is not the expected one, so only
// a well-formed resource change goes further.
void KolvaneSdk::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body) return;
  const auto resource = body->resource();
  if (resource == KLResourceTypeChannels || resource == KLResourceTypePurchasedProducts) {
    // The channels are dropped before the notification is posted, because a screen that reloads on
    // it would otherwise read the old list again.
    clearStoredChannels();
    platform::foundation::NotificationCenter::defaultCenter().post(kChannelsUpdatedNotification);
    KLCacheManager::sharedInstance().removeObjectForKey(kVisibleProductsCacheKey);
    return;
  }
  consolePrint("Clearing cache in KolvaneSDK not supported for " + std::to_string(resource));
}

std::optional<KolvaneSdk::UserData> KolvaneSdk::userData() const {
  std::lock_guard lock(mutex_);
  return userData_;
}

// Passing nullopt removes the user data but leaves the subscriptions and the generation alone. The
// next profile then counts as another one, yet starts no fetch, since hadProfile is false.
void KolvaneSdk::setUserData(std::optional<UserData> userData) {
  bool anotherProfile = false;
  bool hadProfile = false;
  {
    std::lock_guard lock(mutex_);
    hadProfile = userData_.has_value();
    // Language is left out on purpose of this test: going from region 1 to 2 resets the
    // subscriptions, while going from "en" to "de" only affects the stored channels below.
    anotherProfile = userData && (!userData_ || userData_->userId != userData->userId ||
                                  userData_->regionId != userData->regionId);
    // Copied rather than moved, because the argument is read again after the lock is released.
    userData_ = userData;
    if (anotherProfile) {
      // The previous profile's subscriptions must not answer for this one.
      activeSubscriptions_.reset();
      ++profileGeneration_;
    }
  }
  // Runs outside the lock, as it works on the record database and the user defaults and needs only
  // the argument.
  if (userData) dropChannelsBuiltForOthers(*userData);
  // The first profile's are fetched as they always were, when first asked.
  if (anotherProfile && hadProfile) {
    consolePrint("Another profile signed in: fetching its active subscriptions.");
    // subscriptionsApi() takes mutex_ through userData(), so calling it inside the block above
    // would lock the mutex twice. The callback is empty because nothing here waits for the answer.
    subscriptionsApi()->all([](auto, auto) {});
  }
}

// The stored channel list and the last visible products carry one
// profile's purchases and names in one language: another profile, region
// or language must not be served them. Whom the channel list was built for
// is kept in the user defaults, as the list outlives the process.
void KolvaneSdk::dropChannelsBuiltForOthers(const UserData& userData) {
  // Makes comparing, clearing and writing the owner one step, so two sign-ins at once cannot
  // interleave. It is separate from mutex_, which guards only the instance's fields.
  static std::mutex ownerMutex;
  // Profile 42 in region 7 gives "42|7|en"; switching the language to "de" gives "42|7|de", which
  // differs and so clears the list.
  const std::string owner = userData.userId + "|" + userData.regionId + "|" + userData.language;
  std::lock_guard lock(ownerMutex);
  auto& defaults = platform::foundation::UserDefaults::standard();
  if (defaults.stringForKey(kChannelsOwnerKey) == owner) return;
  clearStoredChannels();
  KLCacheManager::sharedInstance().removeObjectForKey(kVisibleProductsCacheKey);
  // Written last: if the process ends during the clearing, the old owner is still recorded and the
  // next call clears again.
  defaults.setObject(platform::base::Any(owner), kChannelsOwnerKey);
}

// Gathers everything before storing anything, so a missing value returns early and the earlier
// user data stays whole.
void KolvaneSdk::setUserDataWithUserManager(KLUserManager&, KLDeviceManager&) {
  auto failed = [] { consolePrint("Failed to set UserData on KolvaneSdk! Requests might fail."); };
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user || user->id().isNull() || user->regionId().isNull()) return failed();
  const std::string deviceUid = KLDeviceManager::sharedInstance().getDeviceUID();
  if (deviceUid.empty()) return failed();
  if (user->ageRating().isNull()) return failed();
  UserData data;
  data.userId = user->id().stringValue();
  data.regionId = user->regionId().stringValue();
  data.deviceUid = deviceUid;
  data.ageRating = user->ageRating();
  data.language = user->languageIsoCode().value_or("en");
  // value_or covers only an absent code; a code that is present but empty needs this second check.
  if (data.language.empty()) data.language = "en";
  setUserData(std::move(data));
}

std::optional<KolvaneSdk::Subscriptions> KolvaneSdk::activeSubscriptions() const {
  std::lock_guard lock(mutex_);
  return activeSubscriptions_;
}

// Stores without looking at the generation; a fetch that may outlast a change of profile needs the
// overload that takes one.
void KolvaneSdk::setActiveSubscriptions(std::optional<Subscriptions> activeSubscriptions) {
  std::lock_guard lock(mutex_);
  activeSubscriptions_ = std::move(activeSubscriptions);
}

std::uint64_t KolvaneSdk::profileGeneration() const {
  std::lock_guard lock(mutex_);
  return profileGeneration_;
}

// The caller reads profileGeneration() before its fetch and passes it back here. If it started
// under 3 and another profile has raised the count to 4, its answer is dropped. Comparing and
// storing share one lock, so the profile cannot change between them.
void KolvaneSdk::setActiveSubscriptions(std::optional<Subscriptions> activeSubscriptions, std::uint64_t forGeneration) {
  std::lock_guard lock(mutex_);
  if (forGeneration != profileGeneration_) return;  // read for a profile no longer signed in
  activeSubscriptions_ = std::move(activeSubscriptions);
}

// Changes the rating in place and leaves the generation as it is, so the subscriptions are kept.
void KolvaneSdk::updateUserAgeRatingWithAgeRating(platform::base::Any ageRating) {
  std::lock_guard lock(mutex_);
  if (!userData_) {
    consolePrint("UserData not available! Age Rating could not be set!");
    return;
  }
  userData_->ageRating = std::move(ageRating);
}

// Works on a copy of the list, so the lock is not held during the loop. A missing id, or a list
// not fetched yet, answers false just like an inactive subscription; null entries are skipped.
bool KolvaneSdk::isSupscriptionActiveWithSubscriptionId(const std::optional<std::string>& subscriptionId) const {
  const auto active = activeSubscriptions();
  if (!subscriptionId || !active) return false;
  for (const auto& subscription : *active) {
    if (subscription && subscription->id() == subscriptionId && subscription->isActive()) return true;
  }
  return false;
}

std::shared_ptr<PromotionsAPI> KolvaneSdk::promotionsAPI() const {
  return std::make_shared<PromotionsAPI>(networkController_);
}

std::shared_ptr<SubscriptionsApi> KolvaneSdk::subscriptionsApi() const {
  return std::make_shared<SubscriptionsApi>(networkController_, userData());
}

std::shared_ptr<ProductsApi> KolvaneSdk::productsAPI() const {
  return std::make_shared<ProductsApi>(networkController_, userData(), activeSubscriptions());
}

// Gives nullopt both when nothing is cached and when the entry holds another type, so callers need
// only one check.
std::optional<KLList<KLProductProtocol>> KolvaneSdk::cachedVisibleProducts() {
  const auto entry = KLCacheManager::sharedInstance().objectForKey(kVisibleProductsCacheKey);
  if (auto list = entry.getObject<KLList<KLProductProtocol>>()) return *list;
  return std::nullopt;
}

void KolvaneSdk::clearAllCache() {
  clearStoredChannels();
  consolePrint("Channels app cache removed");
  CachedDataStore<CachedURLResponse>(channelsContext()).clear();
  consolePrint("CachedUrlResponses cache removed");
  KLCacheManager::sharedInstance().clearCache();
  // The purge hook is optional; calling an empty std::function would throw.
  if (const auto& purgeGuide = neighbours().purgeStoredGuide) purgeGuide();
  consolePrint("EPG cache removed");
}

namespace {
// Sign-in tells the SDK the active profile's saved age rating.
const bool kSdkHearsAgeRating = [] {
  KLUserManager::activeAgeRatingSaved() = [](const platform::base::Any& ageRating) {
    KolvaneSdk::sharedInstance().updateUserAgeRatingWithAgeRating(ageRating);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
