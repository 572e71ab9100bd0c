#include "pipeline/KolvaneSdk.h"

#include "core/KLCacheManager.h"
#include "middleware/KLDeviceManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "pipeline/Console.h"
#include "pipeline/NetworkController.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/PromotionsAPI.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "store/KLProductProtocol.h"

namespace lumidor {

KolvaneSdk& KolvaneSdk::sharedInstance() {
  static auto* sdk = new KolvaneSdk();
  return *sdk;
}

KolvaneSdk::KolvaneSdk() : networkController_(std::make_shared<NetworkController>()) {}

std::optional<KolvaneSdk::UserData> KolvaneSdk::userData() const {
  std::lock_guard lock(mutex_);
  return userData_;
}

void KolvaneSdk::setUserData(std::optional<UserData> userData) {
  std::lock_guard lock(mutex_);
  userData_ = std::move(userData);
}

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
  if (data.language.empty()) data.language = "en";
  setUserData(std::move(data));
}

std::optional<KolvaneSdk::Subscriptions> KolvaneSdk::activeSubscriptions() const {
  std::lock_guard lock(mutex_);
  return activeSubscriptions_;
}

void KolvaneSdk::setActiveSubscriptions(std::optional<Subscriptions> activeSubscriptions) {
  std::lock_guard lock(mutex_);
  activeSubscriptions_ = std::move(activeSubscriptions);
}

void KolvaneSdk::updateUserAgeRatingWithAgeRating(platform::base::Any ageRating) {
  std::lock_guard lock(mutex_);
  if (!userData_) {
    consolePrint("UserData not available! Age Rating could not be set!");
    return;
  }
  userData_->ageRating = std::move(ageRating);
}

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

std::optional<KLList<KLProductProtocol>> KolvaneSdk::cachedVisibleProducts() {
  const auto entry = KLCacheManager::sharedInstance().objectForKey(kVisibleProductsCacheKey);
  if (auto list = entry.getObject<KLList<KLProductProtocol>>()) return *list;
  return std::nullopt;
}

void KolvaneSdk::clearAllCache() { KLCacheManager::sharedInstance().clearCache(); }

}  // namespace lumidor
