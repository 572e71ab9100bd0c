#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "model/KLStoreTypes.h"

namespace platform::foundation {
struct Notification;
}
namespace platform::records {
class ManagedObjectContext;
}

namespace lumidor {

class ChannelsApi;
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
// out. It drops the stored channels and visible products when the push
// stream says channels or purchased products changed. Its diagnostic lines
// go to the app's console.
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

  static KolvaneSdk& sharedInstance();
  // Tests sharing a process: no user data and no subscriptions, as before
  // the first sign-in of a fresh launch.
  static void resetForTesting();
  // What the SDK asks of the rooms above it: the record context of the
  // running app (its delegate's stack) and the purge of the stored guide.
  // The app and the guide's store install them when the program starts.
  struct Neighbours {
    std::function<std::shared_ptr<platform::records::ManagedObjectContext>()> appRecordContext;
    std::function<void()> purgeStoredGuide;
  };
  static Neighbours& neighbours();

  // The memory-cache key (plain-key form) of the last visible products.
  static constexpr const char* kVisibleProductsCacheKey = "visible-products";
  // Posted on the default notification centre once the stored channels were
  // dropped on a push; the channels screen reloads on it.
  static constexpr const char* kChannelsUpdatedNotification = "kolSdkChannelsUpdated";
  // The user-defaults key naming whom the stored channel list was built for.
  static constexpr const char* kChannelsOwnerKey = "KolvaneSdkChannelsOwner";

  // Absent until the first sign-in that found a complete profile; kept
  // after a sign-out until the next sign-in.
  std::optional<UserData> userData() const;
  // New data of another profile, region or language also drops the stored
  // channel list, so that it is built anew for them.
  void setUserData(std::optional<UserData> userData);

  // The user's active subscriptions: absent until the first successful
  // subscriptions fetch, which replaces the list (the subscriptions store).
  // Data of another profile or region drops them and fetches them again,
  // so nothing is "Free" or "included" by the previous profile's.
  std::optional<Subscriptions> activeSubscriptions() const;
  void setActiveSubscriptions(std::optional<Subscriptions> activeSubscriptions);
  // Which profile the user data stands for: a number that changes with
  // every change of profile or region. A fetch keeps what it read only
  // while it is still the one it started under.
  std::uint64_t profileGeneration() const;
  void setActiveSubscriptions(std::optional<Subscriptions> activeSubscriptions, std::uint64_t forGeneration);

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

  // A new channels API over the road's queue, with a copy of the user data
  // as it is now; every channels API stores one list in the record database.
  std::shared_ptr<ChannelsApi> channelsApi() const;

  // Forgets what the app keeps of the middleware's answers: the stored
  // channels, every stored HTTP answer, the memory cache and the file store,
  // and the guide's programmes that started more than three days ago. Any thread.
  void clearAllCache();

  // The listener of event 29: a ResourceChanged message naming CHANNELS or
  // PURCHASED_PRODUCTS drops the stored channels, posts
  // kolSdkChannelsUpdated and drops the visible products; any other
  // resource only prints that it is not supported here. Runs on the push
  // connection's thread.
  void onEventReceived(const platform::foundation::Notification& notification);

  // The record-database context the channel list is stored in: the app
  // delegate's, or (without an app, as in tests) one stack of the facade's own.
  static std::shared_ptr<platform::records::ManagedObjectContext> channelsContext();

 private:
  KolvaneSdk();
  static void dropChannelsBuiltForOthers(const UserData& userData);
  mutable std::mutex mutex_;
  std::optional<UserData> userData_;
  std::optional<Subscriptions> activeSubscriptions_;
  std::uint64_t profileGeneration_ = 0;
  const std::shared_ptr<NetworkController> networkController_;
};

}  // namespace lumidor
