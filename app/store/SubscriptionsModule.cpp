/*
 * Supplies the subscriptions screen with two fixed categories, the subscriptions in each and the
 * products of a subscription. A fetch asks the pipeline for the whole list, filters it by type and
 * visibility, stores the result under the type and then calls back. Reading that store is a
 * separate, synchronous step that never starts a request. Products work differently: one call
 * looks in its own cache first and goes to the pipeline only on a miss.
 */
#include "store/SubscriptionsModule.h"


#include "core/KLLocalizationManager.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "model/KLProductItemProtocol.h"

namespace lumidor {

namespace {

// Sets a type on each record, which the index lookups rely on when they dereference it unchecked.
// The items stay unset.
SubscriptionCategoryPtr moduleCategory(const char* key, SubscriptionType type) {
  auto c = std::make_shared<SubscriptionCategory>();
  c->name = KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
  c->type = type;
  return c;
}

}  // namespace

std::vector<SubscriptionCategoryPtr> SubscriptionsModule::categories() const {
  return {moduleCategory("RAZIV_SUBSCRIPTION_BASIC", SubscriptionType::basic),
          moduleCategory("RAZIV_SUBSCRIPTION_EXTRA", SubscriptionType::extra)};
}

std::optional<SubscriptionList> SubscriptionsModule::subscriptionsFor(long categoryAt) const {
  const auto all = categories();
  if (categoryAt < 0 || categoryAt >= static_cast<long>(all.size())) return std::nullopt;
  // The cache is keyed by type, not by index, so a fetch made with a category record fills the
  // same entry that an index reads.
  const auto found = subscriptionsCache_.find(*all[static_cast<std::size_t>(categoryAt)]->type);
  if (found == subscriptionsCache_.end()) return std::nullopt;
  return found->second;
}

SubscriptionList SubscriptionsModule::visibleIn(const SubscriptionList& all, SubscriptionType type) {
  SubscriptionList kept;
  for (const auto& s : all) {
    // Being private hides a subscription only while it is inactive: private and active is kept,
    // public and inactive is kept, private and inactive is dropped.
    if (s && s->type() == type && (s->isActive() || !s->isPrivate())) kept.push_back(s);
  }
  return kept;
}

ProductList SubscriptionsModule::withOnDemandItems(const ProductList& products) {
  ProductList kept;
  for (const auto& product : products) {
    if (!product) continue;
    if (!product->items) {
      platform::base::SystemLog::write("Product has no purchase items!");
      continue;
    }
    for (const auto& item : *product->items) {
      if (item && item->type == KLProductItemTypeOnDemand) {
        kept.push_back(product);
        // One match is enough; without the break a product with two on-demand items would be
        // listed twice.
        break;
      }
    }
  }
  return kept;
}

void SubscriptionsModule::fetchSubscriptionsFor(long categoryAt, SubscriptionsCallback callback) {
  const auto all = categories();
  // The negative test comes before the cast to size_t, where -1 would turn into a huge index. A
  // bad index is answered at once, before any request.
  if (categoryAt < 0 || categoryAt >= static_cast<long>(all.size())) {
    return callback(false, std::nullopt, std::nullopt,
                    platform::base::Error::make("kol", 1, "No category at given index (" + std::to_string(categoryAt) + ")"));
  }
  fetchSubscriptionsFor(*all[static_cast<std::size_t>(categoryAt)], std::move(callback), categoryAt);
}

void SubscriptionsModule::fetchSubscriptionsFor(const SubscriptionCategory& category, SubscriptionsCallback callback,
                                                long index) {
  // A console print: the system log, never the terminal's output.
  platform::base::SystemLog::write("fetchSubscriptionsFor(category:callback:)Fetching subscriptions for category:" +
                                   category.name.value_or(""));
  // Copied out now, because the category may be gone when the answer arrives: the index overload
  // passes one owned by its local list. A category without a type is treated as basic.
  const SubscriptionType type = category.type.value_or(SubscriptionType::basic);
  std::weak_ptr<bool> alive = alive_;
  // The cache is not consulted here, so each call asks again and a new answer replaces the stored
  // one.
  KolvaneSdk::sharedInstance().subscriptionsApi()->all(
      [this, alive, type, index, callback = std::move(callback)](std::optional<SubscriptionList> list,
                                                                  platform::ErrorPtr error) {
        if (list) {
          auto kept = visibleIn(*list, type);
          // Kept only while the presenter lives; its owner may have gone.
          if (alive.lock()) subscriptionsCache_[type] = kept;
          // Runs even when the presenter is gone; only the cache write above depends on it.
          return callback(true, index, kept, nullptr);
        }
        // Gives the caller an error to show when the answer holds neither a list nor a reason.
        if (!error) error = platform::base::Error::make("Kolvane", 0, "Unknown error");
        callback(false, std::nullopt, std::nullopt, error);
      });
}

void SubscriptionsModule::productsFor(const SubscriptionPtr& subscription, ProductsCallback callback) {
  const auto id = subscription ? subscription->id() : std::nullopt;
  if (!id) return callback(std::nullopt, platform::base::Error::make("Kol", 0, "No Subscription id present."));
  // A hit calls back before this method returns, so callers must be ready for that. An empty list
  // counts as a hit too.
  if (auto cached = subscriptionsProductsCache_.find(*id); cached != subscriptionsProductsCache_.end()) {
    return callback(cached->second, nullptr);
  }
  std::weak_ptr<bool> alive = alive_;
  KolvaneSdk::sharedInstance().productsAPI()->productsForSubscription(
      subscription, [this, alive, key = *id, callback = std::move(callback)](std::optional<ProductList> products,
                                                                            platform::ErrorPtr error) {
        // Failures are not cached, so the next call asks again. An error wins over products that
        // came with it.
        if (error || !products) return callback(std::nullopt, error);
        auto kept = withOnDemandItems(*products);
        // The filtered list is what gets stored, so a later hit gives the same products as this
        // first answer.
        if (alive.lock()) subscriptionsProductsCache_[key] = kept;
        callback(kept, nullptr);
      });
}

}  // namespace lumidor
