// The profile's purchased products and subscriptions.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace lumidor {

class KLProduct;
class KLPurchasedProduct;
class KLSubscription;

// The keeper of what the signed-in profile may watch because of
// subscriptions and purchases. Lists come from the middleware through the
// shared REST manager and live in the memory cache under the profile's
// region and id (types PURCHASE_SUBSCRIPTION, PURCHASED_PRODUCTS and
// PURCHASED_PRODUCT_ITEMS), served stale when the middleware has
// difficulties (408, 500, 503). A resource-changed push for subscriptions
// or purchased products drops the lists and fetches them again.
//
// Every operation blocks on the calling thread (never the main thread) for
// the requests it needs; the manager's only state is the cache, which
// locks, so any thread may call it.
class KLPurchaseManager {
 public:
  using ErrorPtr = platform::base::ErrorPtr;
  using Subscriptions = std::vector<std::shared_ptr<KLSubscription>>;
  using PurchasedProducts = std::vector<std::shared_ptr<KLPurchasedProduct>>;

  // Purchase status of a content.
  enum PurchaseStatus : std::uint64_t {
    PurchaseStatusUnknown = 0,      // no product holds it, or a list could not be had
    PurchaseStatusFree = 1,         // a product holding it is free
    PurchaseStatusPurchased = 2,    // only bought, non-free products hold it
    PurchaseStatusPurchasable = 3,  // only non-free products of the current subscription hold it
  };

  static KLPurchaseManager& sharedInstance();

  // The subscriptions the profile holds: all subscriptions of the region
  // whose id is the subscription id of an active subscription. Nothing
  // (error 20011) without a signed-in profile, and nothing when the list of
  // all subscriptions cannot be had (its error 10000 when `error` is given).
  // When only the active subscriptions fail, the answer is empty.
  std::optional<Subscriptions> userSubscriptionsWithError(ErrorPtr* error);
  // The profile's purchased products (fetched after its subscriptions).
  // Nothing without a signed-in profile (20011) or without subscriptions;
  // an empty list and error 10000 when the request failed and no usable
  // stale list is cached.
  std::optional<PurchasedProducts> getPurchasedProductsWithError(ErrorPtr* error);
  // The purchase status of a content id (decimal text), looked up among the
  // purchased products and then among the products of the current
  // subscription (there 2 becomes 3).
  std::uint64_t purchaseStatusForContentId(const std::string& contentId);

  // The status one product list gives a content id: 1 at the first free
  // product holding it, 2 when only non-free ones hold it, 0 otherwise.
  static std::uint64_t purchaseStatusForContentId(const std::string& contentId,
                                                  const std::vector<std::shared_ptr<KLProduct>>& fromPurchasedProducts);

 private:
  KLPurchaseManager();
  void registerForEvents();
  void reloadMySubscriptionCache();
  void reloadPurchasedProducts();
};

}  // namespace lumidor
