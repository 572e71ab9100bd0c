// One fetched store catalogue of a region, with the lookups the
// entitlement questions ask on every zap.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumidor {

class KLProduct;

// The products of the subscriptions a profile holds, picked out of one
// catalogue, with their purchase group ids and a purchase-item index.
struct KOLSubscriptionProducts {
  std::vector<std::shared_ptr<KLProduct>> products;  // in store order
  std::unordered_set<std::string> purchaseGroupIds;
  // Purchase item id to the positions in `products` of the products
  // selling it, in store order.
  std::unordered_map<std::string, std::vector<std::uint32_t>> byItemId;
};

// What KOLStore keeps in the memory cache for "storeProducts-<region>": the
// product records (shared by reference with every list made from them) and
// indexes built once when the list arrives. Immutable apart from the memo
// of subscription selections, which has its own lock; any thread may read.
class KOLStoreProducts {
 public:
  using ProductList = std::vector<std::shared_ptr<KLProduct>>;

  explicit KOLStoreProducts(ProductList products);
  KOLStoreProducts(const KOLStoreProducts&) = delete;
  KOLStoreProducts& operator=(const KOLStoreProducts&) = delete;

  const ProductList& products() const { return products_; }
  // Positions of the products with a purchase item of that id, in store
  // order; nullptr when none.
  const std::vector<std::uint32_t>* holding(const std::string& itemId) const;
  // The products one of whose subscriptions is among `subscriptionIds`.
  // Worked out once per set of ids for the life of this catalogue.
  std::shared_ptr<const KOLSubscriptionProducts> productsOfSubscriptions(
      const std::vector<std::string>& subscriptionIds) const;

 private:
  const ProductList products_;
  std::vector<std::vector<std::string>> subscriptionsOf_;
  std::unordered_map<std::string, std::vector<std::uint32_t>> byItemId_;

  mutable std::mutex memoMutex_;
  mutable std::map<std::vector<std::string>, std::shared_ptr<const KOLSubscriptionProducts>> memo_;
};

}  // namespace lumidor
