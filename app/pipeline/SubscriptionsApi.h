#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "pipeline/KolvaneSdk.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor {

class ProductPurchasableItemViewModelProtocol;

// The subscription screens' way to the subscriptions store: all and active
// subscriptions, the purchase of a subscription variant for this device and
// the cancellation of an active one. Every answer comes on the main queue,
// always asynchronously, as (value or nothing, error or nothing).
class SubscriptionsApi {
 public:
  using ListCallback = std::function<void(std::optional<SubscriptionList>, platform::ErrorPtr)>;
  using OneCallback = std::function<void(std::shared_ptr<Subscription>, platform::ErrorPtr)>;

  SubscriptionsApi(std::shared_ptr<NetworkControllerProtocol> networkController,
                   std::optional<KolvaneSdk::UserData> userData)
      : store(std::move(networkController)), userData(std::move(userData)) {}

  const SubscriptionsStore store;
  std::optional<KolvaneSdk::UserData> userData;  // a copy of the facade's, taken at creation

  // All subscriptions, merged with the active entries.
  void all(ListCallback completion) const;
  // Those of them that are active (an empty list when none is).
  void allActive(ListCallback completion) const;
  // Buys the row's subscription (its purchase group id) with its offer
  // version for this device; the answer's subscription.
  void purchaseSubscriptionWithProductItem(const ProductPurchasableItemViewModelProtocol& productItem,
                                           OneCallback callback) const;
  // Cancels the subscription's activation; the answer's subscription.
  void unsubscribeFromSubscription(const std::shared_ptr<Subscription>& subscription, OneCallback callback) const;

  static void handleAllResult(const Result<SubscriptionList>& result, ListCallback completion);
  static void handleAllActiveResult(const Result<SubscriptionList>& result, ListCallback completion);
};

}  // namespace lumidor
