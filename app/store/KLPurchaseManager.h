// The profile's purchased products and subscriptions.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace lumidor {

class KLMovie;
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
  // (error 20011) without a signed-in profile, and nothing with error 10000
  // when either list cannot be had: a profile whose held subscriptions are
  // unknown is not told it holds none.
  std::optional<Subscriptions> userSubscriptionsWithError(ErrorPtr* error);
  // Every subscription of the region; nothing with 20011 without a
  // signed-in profile, with 10000 when the list cannot be had.
  std::optional<Subscriptions> subscriptionsWithError(ErrorPtr* error);
  // The public subscriptions (`visibilityPublic`) or the private ones.
  std::optional<Subscriptions> subscriptionsWithVisibilityPublic(bool visibilityPublic, ErrorPtr* error);
  // The profile's purchased products (fetched after its subscriptions).
  // 200 and 304 (the caching protocol's fresh answer, with the stored body)
  // are answers. Nothing without a signed-in profile (20011) or without
  // subscriptions (their error); an empty list and error 10000 when the
  // request failed and no usable stale list is cached.
  std::optional<PurchasedProducts> getPurchasedProductsWithError(ErrorPtr* error);
  // The films bought: the on-demand items of purchased on-demand or
  // "various" products, latest purchase first, as the film manager
  // gives them (films it cannot give are left out).
  std::vector<std::shared_ptr<KLMovie>> getPurchasedMoviesWithError(ErrorPtr* error);
  // The purchased (else available) product holding the content: its item
  // key is "<id>-<item type>", the item type chosen by the content type
  // (2 live for a channel or mosaic, else 1 on-demand). Error 20008
  // "Product not found!" when neither map holds it.
  std::shared_ptr<KLProduct> getProductForContentId(const std::string& contentId, std::uint64_t contentType,
                                                    ErrorPtr* error);
  // The purchase status of a content id (decimal text), looked up among the
  // purchased products and then among the products of the current
  // subscription (there 2 becomes 3).
  std::uint64_t purchaseStatusForContentId(const std::string& contentId);

  // The status one product list gives a content id: 1 at the first free
  // product holding it, 2 when only non-free ones hold it, 0 otherwise.
  static std::uint64_t purchaseStatusForContentId(const std::string& contentId,
                                                  const std::vector<std::shared_ptr<KLProduct>>& fromPurchasedProducts);

  // The cache keys of the profile active now ("<region>-<user>..."), so
  // that a reload drops exactly what a fetch stored. The purchased products
  // carry names in the app's language: their key names it too
  // ("<region>-<user>-<language>").
  static std::string activeSubscriptionsKey();
  static std::string subscriptionsKey();
  static std::string purchasedProductsKey();

  // Drops what the store keeps in one language (the purchased products and
  // the region's store products): a change of language in Settings.
  static void dropLanguageCaches();
  // Drops the kept purchased products and reads them again (blocking: off
  // the main thread), so a purchase just made is in every list built next.
  void reloadPurchasedProducts();

 private:
  KLPurchaseManager();
  void registerForEvents();
  void reloadMySubscriptionCache();
};

}  // namespace lumidor
