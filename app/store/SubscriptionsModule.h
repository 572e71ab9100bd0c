#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Subscription.h"
#include "platform/base/Error.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor {

// One page of the subscriptions screen: its name, which subscriptions
// belong to it, and (when a caller fills them) those subscriptions.
class SubscriptionCategory {
 public:
  std::optional<SubscriptionList> items;
  std::optional<std::string> name;
  std::optional<SubscriptionType> type;
};

using SubscriptionCategoryPtr = std::shared_ptr<SubscriptionCategory>;

// The presenter behind the subscriptions screen and the subscription
// details: the two categories (basic and extra), the subscriptions of a
// category fetched through the pipeline and kept for the presenter's life,
// and the products of a subscription, kept per subscription. Each owner has
// its own; nothing is shared between instances. Main thread only: answers
// come on the main queue, cached ones at once.
class SubscriptionsModule {
 public:
  using SubscriptionsCallback =
      std::function<void(bool success, std::optional<long> index, std::optional<SubscriptionList>, platform::ErrorPtr)>;
  using ProductsCallback = std::function<void(std::optional<ProductList>, platform::ErrorPtr)>;

  // The pager that asked; held weakly, as it owns this presenter. Never called.
  std::weak_ptr<void> delegate;

  // Two new records on every read: basic, then extra.
  std::vector<SubscriptionCategoryPtr> categories() const;
  void setCategories(const std::vector<SubscriptionCategoryPtr>&) {}

  // The cached subscriptions of the category at `index`; nothing before the
  // first answer or for an index that names no category.
  std::optional<SubscriptionList> subscriptionsFor(long categoryAt) const;
  void fetchSubscriptionsFor(long categoryAt, SubscriptionsCallback callback);
  void fetchSubscriptionsFor(const SubscriptionCategory& category, SubscriptionsCallback callback, long index);

  // The products of a subscription that hold at least one on-demand item.
  void productsFor(const SubscriptionPtr& subscription, ProductsCallback callback);

  const std::map<SubscriptionType, SubscriptionList>& subscriptionsCache() const { return subscriptionsCache_; }
  const std::map<std::string, ProductList>& subscriptionsProductsCache() const { return subscriptionsProductsCache_; }

  // What a category shows of the store's list: its own type, active or public.
  static SubscriptionList visibleIn(const SubscriptionList& all, SubscriptionType type);
  // The products with an on-demand item, in their order.
  static ProductList withOnDemandItems(const ProductList& products);

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::map<SubscriptionType, SubscriptionList> subscriptionsCache_;
  std::map<std::string, ProductList> subscriptionsProductsCache_;
};

using SubscriptionsModulePtr = std::shared_ptr<SubscriptionsModule>;

}  // namespace lumidor
