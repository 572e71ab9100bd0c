// The profile's favourite products: the cached list of favourite purchase
// groups, the products it stands for, and marking and unmarking.
#include <algorithm>
#include <set>

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/responses/KLDeleteFavoriteProductResponse.h"
#include "middleware/responses/KLFavoriteProductsResponse.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLUserFavouriteContentResponse.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KOLStore.h"
#include "store/KOLStoreProducts.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using namespace store_support;

// Returns the purchase group ids of the profile's favourites, from the cache while it holds a
// fresh entry and from the middleware otherwise. An empty vector means a profile without
// favourites, while nullopt means the request failed and error was set, so callers must keep the
// two apart.
std::optional<std::vector<std::string>> KOLStore::p_fetchFavouriteProductsWithError(ErrorPtr* error) {
  const std::string key = KLCacheManager::cacheKeyFavouriteProducts();
  auto toIds = [](const Any& list) {
    std::vector<std::string> ids;
    if (const auto* elements = list.getArray()) {
      for (const Any& id : *elements) {
        // Elements that are not strings are dropped on reading. The cache keeps the list as it was
        // answered, so this check runs for cached and new lists alike.
        if (id.isString()) ids.push_back(*id.getString());
      }
    }
    return ids;
  };
  if (Any cached = freshEntry(key); !cached.isNull()) return toIds(cached);
  auto request = restApiManager_->requestUserFavouriteProducts();
  const ErrorPtr failure = !request ? noSession() : request->error();
  if (failure) {
    platform::base::setError(error, failure);
    KLLog(3, "Failed to retrieve favorite categories. Error: %@", describe(failure));
    return std::nullopt;
  }
  // An answer without a list is stored as an empty array, so it counts as an answer with no
  // favourites and not as a failure.
  const Any list(request->purchaseGroupIds().value_or(platform::base::Array{}));
  KLCacheManager::sharedInstance().setObject(list, key, KLCacheType::DEFAULT);
  return toIds(list);
}

// Works in two passes. The first keeps the products of the current subscription whose id is among
// the favourites, the second goes from each of them through its content's media to the products
// that sell it. Only a failure to read the favourites gives nullopt; later failures just shorten
// the list.
std::optional<KOLStore::ProductList> KOLStore::syncFavouriteProductsWithError(ErrorPtr* error) {
  const auto favourites = p_fetchFavouriteProductsWithError(error);
  if (!favourites) return std::nullopt;
  const std::set<std::string> wanted(favourites->begin(), favourites->end());
  ProductList liked;
  // Called with nullptr because a failed read counts as an empty subscription here: the result is
  // then an empty list and error stays unset.
  for (const auto& product : productsFromCurrentSubscriptionWithError(nullptr).value_or(ProductList{})) {
    const auto id = product->purchaseGroupId();
    const auto type = product->type();
    if (id && wanted.count(*id) && (type == KLProductTypeLive || type == KLProductTypeOnDemand)) liked.push_back(product);
  }
  // Every available product selling the content of a favourite, merged per
  // content.
  ProductList selling;
  for (const auto& product : p_availableProducts(liked)) {
    const auto contents = product->contentItems();
    // Only the first content item stands for the product, so its content info must exist before
    // the media can be looked up.
    if (contents.empty() || !contents.front() || !contents.front()->contentInfo()) continue;
    const auto media = p_fetchContentMediaForContentInfoId(contents.front()->contentInfo()->contentInfoId(), nullptr);
    if (!media) continue;
    for (auto& seller : p_productsForContentMediaItems(*media)) selling.push_back(std::move(seller));
  }
  return p_filterProductsWithMobileResourcesInHls(p_availableProducts(selling));
}

// Runs the fetch and the filter on the global queue and the completion on the main queue. The
// captured self keeps the store alive until the work is done.
void KOLStore::favouriteProductsWithFilterFunction(ProductFilter filter, ProductsCompletion completion) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, filter = std::move(filter), completion = std::move(completion)] {
    ErrorPtr error;
    auto products = self->syncFavouriteProductsWithError(&error);
    // The filter also gets the nullopt of a failed fetch and may turn it into a list. That is why
    // the error is cleared afterwards whenever products holds a value.
    if (filter) products = filter(std::move(products));
    if (!completion) return;
    if (products) error = nullptr;
    platform::dispatch::main()->async([completion, products = std::move(products), error] { completion(products, error); });
  });
}

bool KOLStore::p_markProductAsFavourite(const KLProductProtocol& product, ErrorPtr* error) {
  const auto id = product.purchaseGroupId();
  if (!id) {
    // Nothing to name: the middleware would be asked to mark no product.
    platform::base::setError(error, KLError::errorWithDescription(std::string("Product not found!"), 20008));
    return false;
  }
  auto request = restApiManager_->requestSetFavouriteProductWithPurchaseGroupId(*id);
  // Only status 201 counts as marked. With another status and no error on the request, false goes
  // back with a null error, so callers should go by the result and not by the error.
  if (request && request->httpStatusCode() == 201) return true;
  const ErrorPtr failure = !request ? noSession() : request->error();
  platform::base::setError(error, failure);
  KLLog(3, "Failed to set favourite product. Error: %@", describe(failure));
  return false;
}

bool KOLStore::p_unmarkProductAsFavourite(const KLProductProtocol& product, ErrorPtr* error,
                                          const std::set<std::string>& listed) {
  // A catalogue record never carries its favourite mark: the profile's
  // favourites list names what is liked as well.
  auto liked = [&listed](const KLProductProtocol& p) {
    const auto id = p.purchaseGroupId();
    return id && (p.isFavourited() || listed.count(*id));
  };
  // The ids of the product and its variants are gathered first, since the favourite may be on a
  // variant and not on the product shown. When none is liked, nothing is sent and the result is
  // false with error untouched.
  std::vector<std::string> ids;
  // Dereferencing the id needs no further check, because liked is true only for a product that has
  // one.
  if (liked(product)) ids.push_back(*product.purchaseGroupId());
  for (const auto& variant : product.productVariants()) {
    if (variant && liked(*variant)) ids.push_back(*variant->purchaseGroupId());
  }
  // One successful delete is enough for true, and a failure does not stop the loop. With three ids
  // answered 204, 500 and 204, all three requests are sent and the result is true, although error
  // was set by the second.
  bool removed = false;
  for (const auto& id : ids) {
    auto request = restApiManager_->requestDeleteFavouriteProductWithPurchaseGroupId(id);
    if (request && request->httpStatusCode() == 204) {
      removed = true;
      continue;
    }
    const ErrorPtr failure = !request ? noSession() : request->error();
    platform::base::setError(error, failure);
    KLLog(3, "Failed to remove favourite product. Error: %@", describe(failure));
  }
  return removed;
}

// Finds the product of the held subscriptions that sells one of the content's media and stands
// earliest in the selection. If one media item leads to index 7 and another to index 3,
// products[3] is returned. UINT32_MAX means that no media matched.
std::shared_ptr<KLProduct> KOLStore::p_productForContent(const KOLContent& content) {
  const auto selection = p_subscriptionProductsWithError(nullptr);
  if (!selection) return nullptr;
  std::uint32_t first = UINT32_MAX;
  for (const auto& media : content.contentMediaItems()) {
    const auto id = media ? media->contentMediaId() : std::nullopt;
    if (!id) continue;
    // Takes the front index without a check, so byItemId must not hold an empty list for an id.
    if (auto it = selection->byItemId.find(*id); it != selection->byItemId.end()) first = std::min(first, it->second.front());
  }
  return first == UINT32_MAX ? nullptr : selection->products[first];
}

// Shared path of the four public mark and unmark calls: the action runs on the global queue, the
// completion on the main queue. The action runs even without a completion, and its error is passed
// on only when it returned false.
void KOLStore::p_favouriteAction(std::function<bool(KOLStore&, ErrorPtr*)> action, FavouriteCompletion completion) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, action = std::move(action), completion = std::move(completion)] {
    ErrorPtr error;
    const bool done = action(*self, &error);
    if (!completion) return;
    platform::dispatch::main()->async([completion, done, error] { completion(done, done ? nullptr : error); });
  });
}

void KOLStore::markProductAsFavourite(std::shared_ptr<KLProductProtocol> product, FavouriteCompletion completion) {
  // A null product ends as false with a null error, and no request is made.
  p_favouriteAction([product](KOLStore& store, ErrorPtr* error) { return product && store.p_markProductAsFavourite(*product, error); },
                    std::move(completion));
}

void KOLStore::unmarkProductAsFavourite(std::shared_ptr<KLProductProtocol> product, FavouriteCompletion completion) {
  p_favouriteAction(
      [product](KOLStore& store, ErrorPtr* error) { return product && store.p_unmarkProductAsFavourite(*product, error); },
      std::move(completion));
}

void KOLStore::markContentAsFavourite(std::shared_ptr<KOLContent> content, FavouriteCompletion completion) {
  p_favouriteAction(
      [content](KOLStore& store, ErrorPtr* error) {
        // The lookup happens inside the action, so it runs on the global queue and not on the
        // caller's thread.
        auto product = content ? store.p_productForContent(*content) : nullptr;
        if (!product) {
          // No product of the held subscriptions sells it: nothing is sent.
          platform::base::setError(error, KLError::errorWithDescription(std::string("Product not found!"), 20008));
          return false;
        }
        return store.p_markProductAsFavourite(*product, error);
      },
      std::move(completion));
}

void KOLStore::unmarkContentAsFavourite(std::shared_ptr<KOLContent> content, FavouriteCompletion completion) {
  p_favouriteAction(
      [content](KOLStore& store, ErrorPtr* error) {
        auto product = content ? store.p_productForContent(*content) : nullptr;
        if (!product) return false;
        // If the favourites cannot be read, an empty set is used and only products that carry the
        // mark themselves are removed.
        const auto listed = store.p_fetchFavouriteProductsWithError(nullptr).value_or(std::vector<std::string>{});
        return store.p_unmarkProductAsFavourite(*product, error, std::set<std::string>(listed.begin(), listed.end()));
      },
      std::move(completion));
}

}  // namespace lumidor
