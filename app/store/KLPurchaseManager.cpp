/*
 * Answers what the signed-in profile holds, has bought and can buy, from middleware lists kept in
 * the memory cache. Each list goes through cachedFetch, which chooses between cache, request and
 * stale entry. Purchased products are requested only once the subscriptions could be had, and
 * storing them also stores a map from item key to product. The lookup by content reads that map,
 * while the status check walks the products and then asks the store. Pushes empty the cached
 * entries and fetch again, under keys built from region, user and, for purchases, language.
 */
#include "store/KLPurchaseManager.h"
#include "middleware/records/KLRecordLookups.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "store/KOLSdk.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLActiveSubscription.h"
#include "middleware/responses/KLActiveSubscriptionsResponse.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/responses/KLPurchasedProductsResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/responses/KLSubscriptionsResponse.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"
#include "store/KOLStore.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::format;

namespace {

constexpr const char* kServerDifficulties = "Server difficulties! We don't have cached data.";

Any region() { return KLUserManager::sharedInstance().getRegion(); }

// Without a user the id is a null Any and the key builders still give a key. The public queries
// check for a user first, but the reloads and dropLanguageCaches build their keys without that
// check.
Any currentUserId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : Any();
}


// Wraps the whole vector as one shared object, so that cachedFetch can handle lists of different
// records alike. The list has to be read back through listFrom with the same T, which asks for
// exactly this vector type.
template <class T>
Any listAny(std::vector<std::shared_ptr<T>> list) {
  return Any::object(std::make_shared<std::vector<std::shared_ptr<T>>>(std::move(list)));
}
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> listFrom(const Any& value) {
  // Returns a copy of the vector, so a caller may sort or filter it without touching the cached
  // order; the records in it stay shared.
  if (auto list = value.getObject<std::vector<std::shared_ptr<T>>>()) return *list;
  return std::nullopt;
}

// A fetch's list (as an Any) and the status it ended with.
struct Fetched {
  Any list;
  // Stays 0 when no request object came back. No success list here contains 0, so such a result is
  // never stored as an answer.
  long status = 0;
};

// The cached fetch: a fresh entry at once; else the request, stored when
// its status is a success; else a usable stale entry, extended; else
// nothing (the caller logs and reports).
std::optional<Any> cachedFetch(std::string_view key, std::string_view type, const std::function<Fetched()>& fetch,
                               std::initializer_list<long> successStatuses,
                               const std::function<void(const Any& list)>& onStored = {}) {
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  bool isExpired = true;
  const Any cached = cache.objectForKey(key, type, isExpired);
  if (!cached.isNull() && !isExpired) return cached;

  const Fetched fetched = fetch();
  if (std::find(successStatuses.begin(), successStatuses.end(), fetched.status) != successStatuses.end()) {
    cache.setObject(fetched.list, key, type);
    // Runs only after a successful request, not for a fresh or stale cached answer, so data
    // derived from the list is rebuilt when a fetched list replaces the old one.
    if (onStored) onStored(fetched.list);
    return fetched.list;
  }
  // Say the entry has expired and the request ends with 503: the old list is returned and its life
  // extended, so that the next calls need not repeat a request that just failed. With a status
  // that does not allow stale data the old list is withheld.
  if (!cached.isNull() && KLRestAPIManager::useStaleCacheData(fetched.status)) {
    cache.extendCacheForObjectWithKey(key, type);
    return cached;
  }
  return std::nullopt;
}

ErrorPtr userNotFound() {
  ErrorPtr error = KLError::errorWithCode(20011);
  KLLog(3, "%@", error->localizedDescription());
  return error;
}

ErrorPtr serverDifficulties() { return KLError::errorWithDescription(kServerDifficulties, 10000); }

std::optional<std::vector<std::shared_ptr<KLActiveSubscription>>> activeSubscriptions() {
  auto result = cachedFetch(
      KLPurchaseManager::activeSubscriptionsKey(), KLCacheType::PURCHASE_SUBSCRIPTION,
      [] {
        auto request = KLRestAPIManager::sharedInstance().requestActiveSubscriptions();
        if (!request) return Fetched{};
        return Fetched{listAny(request->subscriptions()), request->httpStatusCode()};
      },
      {200, 304});
  if (!result) {
    KLLog(3, "Could not get any cache data for active-subscriptions.");
    return std::nullopt;
  }
  return listFrom<KLActiveSubscription>(*result);
}

std::optional<std::vector<std::shared_ptr<KLSubscription>>> allSubscriptions(ErrorPtr* error) {
  auto result = cachedFetch(
      KLPurchaseManager::subscriptionsKey(), KLCacheType::PURCHASE_SUBSCRIPTION,
      [] {
        auto request = KLRestAPIManager::sharedInstance().requestSubscriptions();
        if (!request) return Fetched{};
        return Fetched{listAny(request->subsbscriptions()), request->httpStatusCode()};
      },
      {200, 304});
  if (!result) {
    KLLog(3, "Could not get any cache data for subscription or server issues.");
    platform::base::setError(error, serverDifficulties());
    return std::nullopt;
  }
  return listFrom<KLSubscription>(*result);
}

// Item key "<id>-<type>" to the product holding it; a later product wins.
Any purchasedItemMap(const std::vector<std::shared_ptr<KLPurchasedProduct>>& products) {
  Dictionary map;
  for (const auto& product : products) {
    if (!product) continue;
    for (const auto& item : product->purchaseItems()) {
      if (!item) continue;
      // The format has to match the key built in getProductForContentId. A product with item 57 of
      // type 1 and item 9 of type 2 is entered twice, under "57-1" and "9-2", so a lookup needs no
      // walk through the products.
      map.set(format("%@-%li", item->id() ? Any(*item->id()) : Any(), static_cast<long>(item->type())),
              Any::object(product));
    }
  }
  return Any(std::move(map));
}

}  // namespace

std::string KLPurchaseManager::activeSubscriptionsKey() {
  return format("%@-%@-active-subscriptions", region(), currentUserId());
}
std::string KLPurchaseManager::subscriptionsKey() { return format("%@-%@-subscriptions", region(), currentUserId()); }
std::string KLPurchaseManager::purchasedProductsKey() {
  return format("%@-%@-%@", region(), currentUserId(), KLUserRequestsSupport::currentLanguage());
}

// The key names the language in force at the moment of the call, so calling this before or after
// the switch drops different entries. The subscription lists have no language in their keys and
// are left alone.
void KLPurchaseManager::dropLanguageCaches() {
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  cache.removeObjectForKey(purchasedProductsKey(), KLCacheType::PURCHASED_PRODUCTS);
  cache.removeObjectForKey(purchasedProductsKey(), KLCacheType::PURCHASED_PRODUCT_ITEMS);
  KOLStore::p_purgeStoreProducts();
}

KLPurchaseManager& KLPurchaseManager::sharedInstance() {
  // Allocated once and never deleted, because the event listener captures this object and may use
  // it until the process ends. The constructor registers that listener, so pushes are handled only
  // after the first call here.
  static KLPurchaseManager* instance = new KLPurchaseManager();
  return *instance;
}

KLPurchaseManager::KLPurchaseManager() {
  registerForEvents();
  KLLogger::logInfo("Loaded PurchaseManager.");
}

void KLPurchaseManager::registerForEvents() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this, [this](const auto& notification) {
    if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
    auto message = KLEventManager::getObjectForEvent(notification).template getObject<KLBSMessage>();
    // Messages of other types, or without the expected body, are ignored. Each reload below blocks
    // for the requests it makes.
    if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
    auto body = message->template bodyAs<KLResourceChangedBody>();
    if (!body) return;
    if (body->resource() == KLResourceTypeSubscription) {
      reloadMySubscriptionCache();
    } else if (body->resource() == KLResourceTypePurchasedProducts) {
      reloadPurchasedProducts();
    }
  });
}

void KLPurchaseManager::reloadMySubscriptionCache() {
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  // cachedFetch takes a null object as nothing cached, so after a push neither the fresh nor the
  // stale path can bring back the old list. Both lists go, since the held subscriptions are worked
  // out from the two together; the call below is made only to refill them.
  cache.setObject(Any(), activeSubscriptionsKey(), KLCacheType::PURCHASE_SUBSCRIPTION);
  cache.setObject(Any(), subscriptionsKey(), KLCacheType::PURCHASE_SUBSCRIPTION);
  userSubscriptionsWithError(nullptr);
}

void KLPurchaseManager::reloadPurchasedProducts() {
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  // The list and the item map are emptied together. With the map left in place,
  // getProductForContentId could still find a product that the new list no longer has.
  cache.setObject(Any(), purchasedProductsKey(), KLCacheType::PURCHASED_PRODUCTS);
  cache.setObject(Any(), purchasedProductsKey(), KLCacheType::PURCHASED_PRODUCT_ITEMS);
  getPurchasedProductsWithError(nullptr);
}

std::optional<KLPurchaseManager::Subscriptions> KLPurchaseManager::userSubscriptionsWithError(ErrorPtr* error) {
  if (!KLUserManager::sharedInstance().getCurrentUser()) {
    platform::base::setError(error, userNotFound());
    return std::nullopt;
  }
  const auto active = activeSubscriptions();
  ErrorPtr allError;
  const auto all = allSubscriptions(&allError);
  if (!active && all) {
    // Not knowing what the profile holds is a failure, not "holds nothing":
    // a caller would otherwise refuse every product as outside the
    // subscriptions instead of reporting the middleware's difficulties.
    platform::base::setError(error, serverDifficulties());
    return std::nullopt;
  }
  // This also covers the case where both lists are missing, so past this point both optionals hold
  // a value and may be dereferenced.
  if (!all) {
    if (error) {
      platform::base::setError(error, allError);
      KLLog(3, "Failed to get all subscriptions. Error: %@", allError ? Any(allError->localizedDescription()) : Any());
    }
    return std::nullopt;
  }
  // Active subscriptions carry only the ids that matter here; the records returned come from the
  // full list, in its order. With active ids A and C and a full list of A, B, C, the result is A,
  // C. An active id absent from the full list adds nothing.
  std::set<std::string> heldIds;
  for (const auto& subscription : *active) {
    if (subscription && subscription->subscriptionId()) heldIds.insert(*subscription->subscriptionId());
  }
  Subscriptions held;
  for (const auto& subscription : *all) {
    if (subscription && subscription->id() && heldIds.count(*subscription->id())) held.push_back(subscription);
  }
  return held;
}

std::optional<KLPurchaseManager::PurchasedProducts> KLPurchaseManager::getPurchasedProductsWithError(ErrorPtr* error) {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user) {
    platform::base::setError(error, userNotFound());
    return std::nullopt;
  }
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  // Read once, so that the list and its item map land under the same key even if the user or
  // language changes during the blocking requests.
  const std::string key = purchasedProductsKey();
  if (const Any fresh = cache.objectForKey(key, KLCacheType::PURCHASED_PRODUCTS); !fresh.isNull()) {
    if (auto list = listFrom<KLPurchasedProduct>(fresh)) return list;
  }
  // Only a missing result stops here. A profile that holds no subscriptions gets an empty list,
  // which counts as an answer, and its purchases are still requested.
  if (!userSubscriptionsWithError(error)) {
    KLLog(3, "No subscription found for user!");
    return std::nullopt;
  }
  auto result = cachedFetch(
      key, KLCacheType::PURCHASED_PRODUCTS,
      [&user] {
        auto request = KLRestAPIManager::sharedInstance().requestPurchasedProductsForUser(user);
        if (!request) return Fetched{};
        long status = request->httpStatusCode();
        // A 304 counts only with the stored body the caching protocol puts
        // behind it; one that passed through bare holds no list.
        if (status == 304 && (!request->isValidResponse() || request->error())) status = 0;
        return Fetched{listAny(request->products()), status};
      },
      {200, 304},
      [&key](const Any& list) {
        auto products = listFrom<KLPurchasedProduct>(list);
        KLCacheManager::sharedInstance().setObject(purchasedItemMap(products.value_or(PurchasedProducts{})), key,
                                                   KLCacheType::PURCHASED_PRODUCT_ITEMS);
      });
  if (!result) {
    KLLog(3, "Could not get purchased products!");
    platform::base::setError(error, serverDifficulties());
    // Empty rather than nothing, so only the error tells this from a profile that bought nothing;
    // purchaseStatusForContentId checks both for that reason.
    return PurchasedProducts{};
  }
  return listFrom<KLPurchasedProduct>(*result).value_or(PurchasedProducts{});
}

std::optional<KLPurchaseManager::Subscriptions> KLPurchaseManager::subscriptionsWithError(ErrorPtr* error) {
  if (!KLUserManager::sharedInstance().getCurrentUser()) {
    platform::base::setError(error, userNotFound());
    return std::nullopt;
  }
  return allSubscriptions(error);
}

std::optional<KLPurchaseManager::Subscriptions> KLPurchaseManager::subscriptionsWithVisibilityPublic(
    bool visibilityPublic, ErrorPtr* error) {
  auto all = subscriptionsWithError(error);
  if (!all) return std::nullopt;
  Subscriptions kept;
  for (const auto& subscription : *all) {
    // Asking for public ones (true) keeps records whose isPrivate is false; asking with false
    // keeps the private ones.
    if (subscription && subscription->isPrivate() == !visibilityPublic) kept.push_back(subscription);
  }
  return kept;
}

std::vector<std::shared_ptr<KLMovie>> KLPurchaseManager::getPurchasedMoviesWithError(ErrorPtr* error) {
  auto products = getPurchasedProductsWithError(error);
  std::vector<std::shared_ptr<KLMovie>> movies;
  if (!products) return movies;
  // The latest purchase first: what was just bought leads the list. A
  // product without a time goes last; equal times keep the list's order.
  std::stable_sort(products->begin(), products->end(), [](const auto& a, const auto& b) {
    const auto ta = a ? a->purchaseTimestamp() : std::nullopt;
    const auto tb = b ? b->purchaseTimestamp() : std::nullopt;
    // Two products without a time compare as equal, which the sort needs for a consistent order.
    // Times 30, none, 50 come out as 50, 30, none.
    if (!ta || !tb) return ta.has_value() && !tb.has_value();
    return *tb < *ta;
  });
  for (const auto& product : *products) {
    // Films are sold by on-demand (and "various") products; the item
    // numbering's 1 and 8 name those kinds, not live and device-quota ones.
    if (!product || (product->type() != KLProductTypeOnDemand && product->type() != KLProductTypeVarious)) continue;
    for (const auto& item : product->purchaseItems()) {
      if (!item || item->type() != KLPurchaseItemTypeOnDemand || !item->id()) continue;
      if (auto movie = KLMovieManager::getMovieById(*item->id(), nullptr)) movies.push_back(std::move(movie));
    }
  }
  return movies;
}

std::shared_ptr<KLProduct> KLPurchaseManager::getProductForContentId(const std::string& contentId,
                                                                     std::uint64_t contentType, ErrorPtr* error) {
  if (!KLUserManager::sharedInstance().getCurrentUser()) {
    platform::base::setError(error, userNotFound());
    return nullptr;
  }
  if (!userSubscriptionsWithError(error)) return nullptr;
  // Channels and mosaics are sold as live items, everything else as
  // on-demand ones.
  const std::uint64_t itemType = (contentType == 1 || contentType == 2) ? KLPurchaseItemTypeLive
                                                                          : KLPurchaseItemTypeOnDemand;
  // Content 57 of type 2 gives "57-2", the live item, and the same id with type 3 gives "57-1".
  // The id alone would not do, since a channel and a film may share a number.
  const std::string itemKey = format("%@-%li", contentId, static_cast<long>(itemType));
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  // Purchased products come first, so a bought product wins over an available one with the same
  // item. Only cached maps are read: this method does not fetch purchased products itself.
  for (std::string_view type : {KLCacheType::PURCHASED_PRODUCT_ITEMS, KLCacheType::AVAILABLE_PRODUCT_ITEMS}) {
    const Any map = cache.objectForKey(purchasedProductsKey(), type);
    const Any& entry = map[itemKey];
    if (auto product = entry.getObject<KLPurchasedProduct>()) return product;
    if (auto product = entry.getObject<KLProduct>()) return product;
  }
  ErrorPtr notFound = KLError::errorWithDescription(std::string("Product not found!"), 20008);
  KLLog(3, "%@", notFound->localizedDescription());
  platform::base::setError(error, notFound);
  return nullptr;
}

std::uint64_t KLPurchaseManager::purchaseStatusForContentId(const std::string& contentId,
                                                            const std::vector<std::shared_ptr<KLProduct>>& products) {
  std::uint64_t status = PurchaseStatusUnknown;
  for (const auto& product : products) {
    if (!product) continue;
    // A product without items holds nothing; the products after it are
    // still looked at.
    bool holds = false;
    for (const auto& item : product->purchaseItems()) {
      if (item && item->id() && *item->id() == contentId) {
        holds = true;
        break;
      }
    }
    if (!holds) continue;
    // A free product settles the answer whatever came before it. For a paid product followed by a
    // free one, both holding the content, status becomes 2 and the result is 1; with the paid one
    // alone it is 2.
    if (product->isFree()) return PurchaseStatusFree;
    status = PurchaseStatusPurchased;
  }
  return status;
}

std::uint64_t KLPurchaseManager::purchaseStatusForContentId(const std::string& contentId) {
  ErrorPtr error;
  const auto purchased = getPurchasedProductsWithError(&error);
  // Purchases that could not be read (an empty list with an error) leave
  // the status unknown: a bought content must not read as purchasable.
  if (!purchased || error) {
    KLLog(3, "%@", error ? Any(error->localizedDescription()) : Any());
    return PurchaseStatusUnknown;
  }
  const std::vector<std::shared_ptr<KLProduct>> bought(purchased->begin(), purchased->end());
  // An answer from the bought products is final. Only content that none of them holds goes on to
  // the store, whose answer is about products on offer.
  if (const auto status = purchaseStatusForContentId(contentId, bought); status != PurchaseStatusUnknown) {
    return status;
  }
  // The products of the current subscription, asked of a store of the
  // older facade; the store answers from its index of that list.
  ErrorPtr storeError;
  const auto status = KOLSdk::sharedInstance().store()->purchaseStatusInCurrentSubscription(contentId, &storeError);
  if (!status) {
    KLLog(3, "%@", storeError ? Any(storeError->localizedDescription()) : Any());
    return PurchaseStatusUnknown;
  }
  return *status;
}

namespace {
// A programme asks whether its channel is bought through this answer.
const bool kPurchaseManagerAnswersRecords = [] {
  // Installed while static objects are initialised. The lambda only names the manager, so
  // installing it does not create one; sharedInstance runs when a record asks.
  KLRecordLookups::installed().purchaseStatusForContentId = [](const std::string& contentId) {
    return KLPurchaseManager::sharedInstance().purchaseStatusForContentId(contentId);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
