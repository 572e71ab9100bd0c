// The product lists the older store answers through the newer road's
// products API: a store category's products, the recommendations and the
// visible products of one content media.
#include <algorithm>
#include <set>

#include "core/KLError.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KOLContent.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/responses/KLSystemProductRecommendationsResponse.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KLPurchaseManager.h"
#include "model/KLProductProtocol.h"
#include "store/KOLStore.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using namespace store_support;
using platform::base::format;

namespace {

// Builds the error handed out when a category has nothing to look up. A category without a title
// still gets a text, with the title left blank: "Category  is empty.", the same wording
// productsForCategory uses for a missing category.
ErrorPtr categoryIsEmpty(const KLStoreCategory& category) {
  return platform::base::Error::make("kol", -1, format("Category %@ is empty.", category.title().value_or("")));
}

// Reads the purchase groups from an untyped value: anything but an array gives an empty list, and
// elements that are not strings are dropped. Callers therefore treat an empty result as "no usable
// groups" and need no separate type check. Order and duplicates are kept.
std::vector<std::string> purchaseGroupIdsOf(const KLStoreCategory& category) {
  std::vector<std::string> ids;
  if (const auto* list = category.purchaseGroupIds().getArray()) {
    for (const auto& id : *list) {
      if (id.isString()) ids.push_back(*id.getString());
    }
  }
  return ids;
}

// The product type code of a record of either road.
std::int64_t productTypeOf(const KLProductProtocol& product) {
  // The two roads hold the type differently, so the concrete record decides: a newer one has an
  // enum that is mapped to the older codes, an older one already carries the code. A null result
  // of either cast just moves on, and a record of neither kind counts as unknown.
  if (const auto* newer = dynamic_cast<const Product*>(&product)) {
    return newer->type == ProductType::onDemand ? KLProductTypeOnDemand
           : newer->type == ProductType::live   ? KLProductTypeLive
                                                 : KLProductTypeUnknown;
  }
  if (const auto* older = dynamic_cast<const KLProduct*>(&product)) return older->type();
  return KLProductTypeUnknown;
}

// The whole-number value of a page or page size ("intValue"); 0 without one.
std::int64_t wholeNumber(const Any& value) {
  // The cast cuts the fraction, so 2.9 becomes 2. Text is read up to its first non-digit, so "12
  // items" gives 12 and "abc" gives 0.
  if (value.isNumber()) return static_cast<std::int64_t>(value.doubleValue());
  if (value.isString()) return std::atoll(value.getString()->c_str());
  return 0;
}

std::shared_ptr<ProductsApi> productsApi() { return KolvaneSdk::sharedInstance().productsAPI(); }

}  // namespace

// Picks the road in a fixed order: missing category, system category, known category tag, purchase
// groups, and last the empty error. The order matters because a system category is found by its id
// and must not be judged by its tag or groups. Page and page size reach only the system road; the
// other roads ask for all the groups at once.
void KOLStore::productsForCategory(const std::shared_ptr<KLStoreCategory>& category, const Any& page,
                                  const Any& pageSize, AnyProductsCompletion completion) {
  // Calling an empty std::function throws, so a do-nothing completion stands in and the paths
  // below can call it without a check.
  if (!completion) completion = [](std::optional<AnyProductList>, ErrorPtr) {};
  if (!category) return completion(std::nullopt, platform::base::Error::make("kol", -1, "Category  is empty."));
  if (category->isSystem()) return p_fetchContentForSystemCategory(category, page, pageSize, std::move(completion));
  const auto tag = category->tag();
  const auto tags = KLStoreCategory::categoryTags();
  // A tag outside the known category tags is not an error here: the category falls through and is
  // answered by its purchase groups.
  if (tag && !tag->empty() && std::find(tags.begin(), tags.end(), *tag) != tags.end()) {
    return p_fetchContentForCategoryWithTag(category, std::move(completion));
  }
  const auto ids = purchaseGroupIdsOf(*category);
  if (!ids.empty()) return productsApi()->withIds(ids, std::move(completion));
  completion(std::nullopt, categoryIsEmpty(*category));
}

void KOLStore::p_fetchContentForCategoryWithTag(const std::shared_ptr<KLStoreCategory>& category,
                                                AnyProductsCompletion completion) {
  const std::string tag = category->tag().value_or("");
  const auto language = KLStoreCategory::languageBasedCategoryLanguage();
  // This list is checked apart from categoryTags(), so a tag may pass the caller's test and still
  // be refused here. The language tag counts only when a language category exists for the user.
  const bool supported = tag == "all" || tag == "top" || tag == "new" || tag == "last" || (language && tag == *language);
  if (!supported) {
    KLLog(3, "Category Tag not supported: %@", tag);
    return completion(std::nullopt, nullptr);
  }
  const auto ids = purchaseGroupIdsOf(*category);
  if (ids.empty()) return completion(std::nullopt, categoryIsEmpty(*category));
  productsApi()->withIds(ids, std::move(completion));
}

// Turns the category's id into one products API call. Only -1 to -6 lead to a call; other numbers,
// and ids that are not numbers, end at the last line with neither products nor an error.
void KOLStore::p_fetchContentForSystemCategory(const std::shared_ptr<KLStoreCategory>& category, const Any& page,
                                               const Any& pageSize, AnyProductsCompletion completion) {
  const std::string id = category->storeCategoryId().value_or("");
  char* end = nullptr;
  const long number = std::strtol(id.c_str(), &end, 10);
  // The whole text must be a number: "-5" leaves end on the terminator, while "-5x" leaves it on
  // the x and is refused. The empty id needs its own test, because there end also points at a
  // terminator although nothing was read.
  const bool isNumber = !id.empty() && end && *end == '\0';
  auto api = productsApi();
  if (isNumber && (number == -4 || number == -5 || number == -6)) {
    ErrorPtr error;
    // The private subscriptions are part of the ranking query, so without the held subscriptions
    // nothing is asked and the manager's error is the answer.
    const auto held = KLPurchaseManager::sharedInstance().userSubscriptionsWithError(&error);
    if (!held) {
      KLLog(3, "Failed to get user's subscriptions. Error: %@", describe(error));
      return completion(std::nullopt, error);
    }
    std::vector<std::string> privateIds;
    for (const auto& subscription : *held) {
      // Public subscriptions are left out of the list, as are private ones without an id, since
      // the query can name only ids.
      if (subscription && subscription->isPrivate() && subscription->id()) privateIds.push_back(*subscription->id());
    }
    const std::int64_t size = wholeNumber(pageSize);
    const std::int64_t pageNumber = wholeNumber(page);
    const ProductStatistics statistics = number == -4   ? ProductStatistics::topRated
                                         : number == -5 ? ProductStatistics::mostWatched
                                                        : ProductStatistics::mostPurchased;
    const bool onGlobal = number == -5;
    // Each page is asked at its own size: the middleware counts pages by the
    // size it is sent, so page 2 of twice the size would start past the
    // ranking's items 21 to 40, and a doubled first page, cut in the
    // products' order, would take items of the second.
    api->allFromStatistics(statistics, privateIds, pageNumber, size,
                           [size, onGlobal, completion = std::move(completion)](std::optional<AnyProductList> products,
                                                                                ErrorPtr error) {
                             // The lambda is mutable because it cuts and then moves out its own
                             // copy of the list, so it may run only once. With size 10, an answer
                             // of 12 products is cut to 10 and one of 7 stays as it is. A size of
                             // 0 gives an empty list, and a negative one switches the cut off.
                             auto finish = [size, completion, products = std::move(products), error]() mutable {
                               if (products && size >= 0 && products->size() >= static_cast<std::size_t>(size)) {
                                 products->resize(static_cast<std::size_t>(size));
                               }
                               completion(std::move(products), error);
                             };
                             // The dashboard does blocking lookups in this answer: off the main queue.
                             if (onGlobal) return platform::dispatch::global()->async(std::move(finish));
                             finish();
                           });
    return;
  }
  if (isNumber && number == -3) {
    return api->purchasedWithCallback([completion = std::move(completion)](std::optional<AnyProductList> products,
                                                                           ErrorPtr error) {
      // This branch answers with a list even when the purchases failed, an empty one in that case,
      // so a caller must look at the error to tell failure from no purchases.
      AnyProductList usable;
      for (const auto& product : products.value_or(AnyProductList{})) {
        if (product && productTypeOf(*product) == KLProductTypeOnDemand && product->isConsumable()) {
          usable.push_back(product);
        }
      }
      completion(std::move(usable), error);
    });
  }
  if (isNumber && number == -1) return api->recommendedWithCallback(std::move(completion));
  if (isNumber && number == -2) return api->favouriteWithCallback(std::move(completion));
  completion(std::nullopt, nullptr);
}

void KOLStore::mostWatchedProductsWithSize(const Any& size, AnyProductsCompletion callback) {
  auto self = shared_from_this();
  // The system road reads the held subscriptions before it asks for products, and that may block,
  // so even the first step leaves the caller's thread. The captured self keeps the store alive
  // until the answer.
  platform::dispatch::global()->async([self, size, callback = std::move(callback)] {
    auto mostWatched = KLStoreCategory::initWithCategoryId(format("%ld", -5L), "");
    // Without this flag productsForCategory would not take the system road and would look for a
    // tag or purchase groups, which this made-up category was not given.
    mostWatched->setIsSystem(true);
    // The system road answers -5 off the main queue (or at once, here), so
    // the blocking lookups below never hold the main queue.
    self->productsForCategory(mostWatched, Any(1), Any(10), [self, size, callback](std::optional<AnyProductList> answered,
                                                                                   ErrorPtr error) {
      ErrorPtr favouritesError;
      const auto favourites = self->p_fetchFavouriteProductsWithError(&favouritesError);
      // A favourites error replaces the products' own error. Either one makes the final answer
      // (nothing, error), though the steps between still run on whatever products came.
      if (favouritesError) error = favouritesError;
      const std::set<std::string> liked = favourites ? std::set<std::string>(favourites->begin(), favourites->end())
                                                     : std::set<std::string>{};
      const AnyProductList products = answered.value_or(AnyProductList{});
      for (const auto& product : products) {
        const auto id = product ? product->purchaseGroupId() : std::nullopt;
        // The mark is only ever set here, never cleared, so a product that is no longer a
        // favourite keeps an earlier mark on its shared record.
        if (id && liked.count(*id)) product->setIsFavourited(true);
      }
      AnyProductList kept = p_filterProductsWithMobileResourcesInHls(self->p_availableProducts(products));
      const std::int64_t wanted = wholeNumber(size);
      // The cut comes before products without contents are dropped, so the answer can be shorter
      // than asked: with size 4 and 7 kept products, 4 remain, and if one of them has no contents
      // the caller gets 3.
      if (wanted >= 0 && kept.size() >= static_cast<std::size_t>(wanted)) kept.resize(static_cast<std::size_t>(wanted));
      for (const auto& product : kept) {
        // A newer-road record's contents are those the products API joined
        // to its items; an older one is given its contents here.
        auto* older = dynamic_cast<KLProduct*>(product.get());
        if (!older) continue;
        const auto contents = self->contentItemsInProduct(*older);
        if (contents && !contents->empty()) older->setContentItems(klListOf<KLContentProtocol>(*contents));
      }
      AnyProductList withContents;
      for (const auto& product : kept) {
        if (!product->contentItems().empty()) withContents.push_back(product);
      }
      if (!callback) return;
      platform::dispatch::main()->async([callback, withContents = std::move(withContents), error] {
        if (error) return callback(std::nullopt, error);
        callback(withContents, nullptr);
      });
    });
  });
}

std::vector<std::string> KOLStore::p_fetcSystemProductRecommendationsWithError(ErrorPtr* error) {
  auto request = restApiManager_->requestSystemProductRecommendations();
  if (!request) {
    platform::base::setError(error, noSession());
    return {};
  }
  // An error does not end the method: purchase groups that came with it are still collected and
  // returned, so a caller has to check both.
  if (request->error()) platform::base::setError(error, request->error());
  std::vector<std::string> ids;
  for (const auto& product : request->products()) {
    if (product && product->purchaseGroupId()) ids.push_back(*product->purchaseGroupId());
  }
  return ids;
}

void KOLStore::recommendationsWithCompletionHandler(AnyProductsCompletion completion) {
  {
    std::unique_lock lock(mutex_);
    // Only a call with a completion is served from the held list. A call without one goes on to
    // fetch, which makes it a way to refresh the list.
    if (!productRecommendations_.empty() && completion) {
      const AnyProductList held = productRecommendations_;
      // The lock is released before the completion runs, because the completion may call back into
      // the store, for example productRecommendations(), which takes the same non-recursive mutex.
      lock.unlock();
      return completion(held, nullptr);
    }
  }
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, completion = std::move(completion)] {
    const auto ids = self->p_fetcSystemProductRecommendationsWithError(nullptr);
    productsApi()->withIds(ids, [self, completion](std::optional<AnyProductList> products, ErrorPtr error) {
      {
        std::lock_guard lock(self->mutex_);
        // A failed answer empties the held list too, so the next call fetches again instead of
        // serving the earlier products.
        self->productRecommendations_ = products.value_or(AnyProductList{});
      }
      if (!completion) return;
      if (products) return completion(std::move(products), nullptr);
      completion(std::nullopt, error);
    });
  });
}

void KOLStore::productsForContentMediaId(const std::string& contentMediaId,
                                         std::function<void(AnyProductList, ErrorPtr)> completion) {
  Util::showLoader();
  // Order type 0 of the older road is no order at all.
  productsApi()->visibleWithOrderType(
      std::nullopt, std::nullopt, std::nullopt,
      [contentMediaId, completion = std::move(completion)](std::optional<AnyProductList> products, ErrorPtr) {
        AnyProductList holding;
        for (const auto& product : products.value_or(AnyProductList{})) {
          const auto* newer = dynamic_cast<const Product*>(product.get());
          // Only newer-road records carry items that can be matched by id; older records and those
          // without items are passed over.
          if (!newer || !newer->items) continue;
          for (const auto& item : *newer->items) {
            if (item && item->id == contentMediaId) {
              holding.push_back(product);
              // Stops at the first match, so a product with two items of the same media is listed
              // once.
              break;
            }
          }
        }
        if (completion) completion(std::move(holding), nullptr);
        // Balances the showLoader at the start. It runs whether or not products were found or a
        // completion was given, so an early return added above it would leave the indicator
        // showing.
        Util::hideLoader();
      });
}

}  // namespace lumidor
