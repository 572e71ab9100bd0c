#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "store/KLStoreTypes.h"

namespace lumidor {

class KLDeviceManager;
class KLProductProtocol;
class KLUserManager;
class NetworkController;
class ProductsApi;
class PromotionsAPI;
class Subscription;
class SubscriptionsApi;

// The newer request road's one entry point: the one NetworkController on
// whose queue every request operation of the road runs, the signed-in
// user's data its requests carry, the user's active subscriptions (the one
// place entitlement is read on this road), and the API objects it hands
// out. Its diagnostic lines go to the app's console.
//
// Both variable fields are replaced whole under the facade's lock and read
// as copies, so API objects built from them work on one snapshot.
class KolvaneSdk {
 public:
  // What the road's requests say about the signed-in user.
  struct UserData {
    std::string userId;    // the profile id, in decimal
    std::string regionId;  // the region id, in decimal
    std::string deviceUid;
    platform::base::Any ageRating;
    std::string language;  // the profile's ISO code, "en" when it has none
    bool operator==(const UserData&) const = default;
  };
  using Subscriptions = std::vector<std::shared_ptr<Subscription>>;

  // The memory-cache key (plain-key form) of the last visible products.
  static constexpr const char* kVisibleProductsCacheKey = "visible-products";

  static KolvaneSdk& sharedInstance();

  // Absent until the first sign-in that found a complete profile; kept
  // after a sign-out until the next sign-in.
  std::optional<UserData> userData() const;
  void setUserData(std::optional<UserData> userData);

  // The user's active subscriptions: absent until the first successful
  // subscriptions fetch, which replaces the list (the subscriptions store).
  std::optional<Subscriptions> activeSubscriptions() const;
  void setActiveSubscriptions(std::optional<Subscriptions> activeSubscriptions);

  // The road's one operation queue holder, made with the facade.
  const std::shared_ptr<NetworkController>& networkController() const { return networkController_; }

  // Reads the shared user and device managers (the arguments only say who
  // calls): the active profile's id, region, age rating and language and
  // the device's id. When one of them is missing it prints
  // "Failed to set UserData on KolvaneSdk! Requests might fail." and keeps
  // the data it had. Any thread.
  void setUserDataWithUserManager(KLUserManager& userManager, KLDeviceManager& deviceManager);
  // Replaces the age rating of present user data; without user data it
  // prints "UserData not available! Age Rating could not be set!".
  void updateUserAgeRatingWithAgeRating(platform::base::Any ageRating);
  // Whether an active subscription of the list has that id and is active.
  bool isSupscriptionActiveWithSubscriptionId(const std::optional<std::string>& subscriptionId) const;

  // New API objects over the controller and copies of the fields.
  std::shared_ptr<PromotionsAPI> promotionsAPI() const;
  std::shared_ptr<SubscriptionsApi> subscriptionsApi() const;
  std::shared_ptr<ProductsApi> productsAPI() const;

  // The products API's last visible products, from the memory cache.
  static std::optional<KLList<KLProductProtocol>> cachedVisibleProducts();

  // Forgets what the app keeps of the middleware's answers: for now the
  // cache manager's memory cache and file store (the road's own stores join
  // it with the road). Any thread.
  void clearAllCache();

 private:
  KolvaneSdk();
  mutable std::mutex mutex_;
  std::optional<UserData> userData_;
  std::optional<Subscriptions> activeSubscriptions_;
  const std::shared_ptr<NetworkController> networkController_;
};

}  // namespace lumidor
