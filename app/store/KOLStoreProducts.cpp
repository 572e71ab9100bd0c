/*
 * Prepares a product list for repeated lookups. The constructor copies out each product's
 * subscriptions and indexes purchase items by id; after that, the lookups read these tables
 * without changing them. Selections by subscription are computed on first request and kept in a
 * memo guarded by a mutex.
 */
#include "store/KOLStoreProducts.h"

#include <algorithm>

#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"

namespace lumidor {

namespace {

void indexItems(const std::vector<std::shared_ptr<KLProduct>>& products,
                std::unordered_map<std::string, std::vector<std::uint32_t>>& index) {
  // Rising positions keep each index entry in list order, and let the check of the last position
  // alone catch repeats. If products 0 and 2 sell item "a", its entry is [0, 2].
  for (std::uint32_t i = 0; i < products.size(); ++i) {
    if (!products[i]) continue;
    for (const auto& item : products[i]->purchaseItems()) {
      if (!item) continue;
      const auto id = item->id();
      if (!id) continue;
      auto& positions = index[*id];
      // A product listing one item twice is still one product.
      if (positions.empty() || positions.back() != i) positions.push_back(i);
    }
  }
}

}  // namespace

// Null products get an empty subscription list, so that subscriptionsOf_[i] always belongs to
// products_[i].
KOLStoreProducts::KOLStoreProducts(ProductList products) : products_(std::move(products)) {
  subscriptionsOf_.reserve(products_.size());
  for (const auto& product : products_) {
    subscriptionsOf_.push_back(product ? product->subscriptions() : std::vector<std::string>{});
  }
  indexItems(products_, byItemId_);
}

// The pointer leads into the index, so it must not outlive this object.
const std::vector<std::uint32_t>* KOLStoreProducts::holding(const std::string& itemId) const {
  const auto it = byItemId_.find(itemId);
  return it == byItemId_.end() ? nullptr : &it->second;
}

std::shared_ptr<const KOLSubscriptionProducts> KOLStoreProducts::productsOfSubscriptions(
    const std::vector<std::string>& subscriptionIds) const {
  // Sorting and removing repeats makes {"b", "a", "b"} and {"a", "b"} share one memo entry; the
  // binary search below also needs the sorted order.
  std::vector<std::string> key = subscriptionIds;
  std::sort(key.begin(), key.end());
  key.erase(std::unique(key.begin(), key.end()), key.end());
  {
    // Held for the lookup alone, so other threads are not blocked during the scan.
    std::lock_guard lock(memoMutex_);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  }
  auto selection = std::make_shared<KOLSubscriptionProducts>();
  for (std::size_t i = 0; i < products_.size(); ++i) {
    if (!products_[i]) continue;
    const auto& held = subscriptionsOf_[i];
    const bool inOne = std::any_of(held.begin(), held.end(), [&key](const std::string& id) {
      return std::binary_search(key.begin(), key.end(), id);
    });
    if (!inOne) continue;
    selection->products.push_back(products_[i]);
    if (auto id = products_[i]->purchaseGroupId()) selection->purchaseGroupIds.insert(*id);
  }
  // Positions here count within the selection: a product at 5 in the catalogue may be at 0.
  indexItems(selection->products, selection->byItemId);
  std::lock_guard lock(memoMutex_);
  // Two threads that both missed made equal selections; the first one kept wins.
  return memo_.emplace(std::move(key), std::move(selection)).first->second;
}

}  // namespace lumidor
