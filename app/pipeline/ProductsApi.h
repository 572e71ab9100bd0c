#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipeline/ContentInfoStore.h"
#include "pipeline/KolvaneSdk.h"
#include "model/KLStoreTypes.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor {

class Content;
class KLProductProtocol;
class ProductPurchasableItemViewModelProtocol;

// The product questions of the store, film and product screens, the
// subscriptions module and the guide: the visible products (grouped, with
// contents, playable here), those of given purchase groups, the
// recommended, favourite and purchased ones among them, ranked products,
// products of one type in the user's subscriptions and the products of one
// subscription; and the purchase of a product. Built per request from the
// facade's controller and copies of its fields; nothing outlives it but the
// memory-cache entry "visible-products".
//
// Answers come as (products or nothing, error or nothing) on the main
// queue, asynchronously, except where an operation says it answers at once.
class ProductsApi : public std::enable_shared_from_this<ProductsApi> {
 public:
  using Products = KLList<KLProductProtocol>;
  using Callback = std::function<void(std::optional<Products>, platform::ErrorPtr)>;
  using ProductsCallback = std::function<void(std::optional<ProductList>, platform::ErrorPtr)>;
  using Contents = std::vector<std::shared_ptr<Content>>;

  ProductsApi(std::shared_ptr<NetworkControllerProtocol> networkController, std::optional<KolvaneSdk::UserData> userData,
              std::optional<SubscriptionList> activeSubscriptions)
      : networkController(std::move(networkController)),
        userData(std::move(userData)),
        activeSubscriptions(std::move(activeSubscriptions)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;
  const std::optional<KolvaneSdk::UserData> userData;
  const std::optional<SubscriptionList> activeSubscriptions;

  // The memory-cache key (plain form) of the query the cached visible
  // products answered.
  static constexpr const char* kVisibleProductsQueryCacheKey = "visible-products-query";

  // The visible products: from the cache when it holds the answer to this
  // very query (at once, on the caller's thread), else through the network.
  // Without user data the error comes at once, on the caller's thread.
  void visibleWithOrderType(const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                            std::optional<std::int64_t> pageSize, Callback callback) const;
  // The visible products of those purchase groups (or of a variant's).
  void withIds(const std::vector<std::string>& ids, Callback callback) const;
  void recommendedWithCallback(Callback callback) const;
  void favouriteWithCallback(Callback callback) const;
  void purchasedWithCallback(Callback callback) const;
  void allFromStatistics(ProductStatistics statistics, const std::optional<std::vector<std::string>>& subscriptionIds,
                         std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize, Callback callback) const;
  // The products of that type held by active or public subscriptions.
  void allOf(int productType, ProductsCallback callback) const;
  void productsForSubscription(const std::shared_ptr<Subscription>& subscription, ProductsCallback callback) const;
  void productsWithContentForSubscription(std::optional<ProductList> products, platform::ErrorPtr error,
                                          ProductsCallback callback) const;

  // Buys the row's price item for this device; the purchased product.
  void purchaseProductWithProductItem(const ProductPurchasableItemViewModelProtocol& productItem,
                                      std::function<void(std::shared_ptr<Product>, platform::ErrorPtr)> callback) const;

  // The products whose items have contents (each linked to its content),
  // in the input's order and each once; on the main queue.
  void fetchProductsWithContent(const ProductList& products, const std::optional<std::vector<std::string>>& subscriptionIds,
                                ProductsCallback callback) const;
  static std::shared_ptr<Product> attachContent(const std::shared_ptr<Product>& product, const Contents& contents);
  static const ProductList& logPurchasedPackageItems(const ProductList& products, const ProductList& purchased);

  // ---- the list operations ----
  static bool matchesPurchaseGroups(const KLProductProtocol& product, const std::set<std::string>& groups);
  static std::optional<Products> visibleInPurchaseGroupsOf(const Products& list, const std::optional<Products>& visible);
  static std::optional<Products> visibleInPurchaseGroups(const std::optional<Products>& visible,
                                                         const std::vector<std::string>& ids);
  // The first product of each film carries the film's later products as its
  // variants; films keep the order of their first products, then packages.
  static ProductList groupVariants(const ProductList& products);
  static Products keepMobilePlayable(const Products& products);
  static SubscriptionList availableSubscriptions(const SubscriptionList& subscriptions);
  static ProductList productsInSubscriptions(const ProductList& products, const SubscriptionList& subscriptions);
  std::shared_ptr<Subscription> activeBasicSubscription() const;
  static std::vector<std::string> contentMediaIds(const Contents& contents);

  // The media ids of a content request, at most 140 a request.
  static constexpr std::size_t kMediaIdsPerRequest = 140;

 private:
  // Where the visible products come from, and how its outcome is delivered.
  void loadVisibleProducts(const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                           std::optional<std::int64_t> pageSize, Callback delivered) const;
  void matchVisible(std::function<std::optional<Products>(const std::optional<Products>&)> match, Callback callback) const;
};

}  // namespace lumidor
