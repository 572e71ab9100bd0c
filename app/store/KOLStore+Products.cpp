// Product lists of the request layer: pages in a server-side order, top
// rated and most purchased, the products of an ordinary category, and the
// products that sell given content media.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "store/KOLStore.h"
#include "store/KOLStoreProducts.h"
#include "store/KOLStoreSupport.h"

namespace lumidor {

using namespace store_support;
using platform::base::format;

namespace {

// At most this many server pages are read for one page of an order: a
// middleware that never runs out cannot keep the loop going.
constexpr int kMaxServerPages = 1000;

// Matches on the ids of the purchase items, not on the product's own id. Null items and items
// without an id are passed over, and an empty set matches nothing.
bool sellsOneOf(const KLProduct& product, const std::unordered_set<std::string>& mediaIds) {
  for (const auto& item : product.purchaseItems()) {
    if (item && item->id() && mediaIds.count(*item->id())) return true;
  }
  return false;
}

// Cuts one page out of the list, counting pages from 1. With 14 products and a page size of 10,
// page 2 runs from 10 to 14 and holds four products, and page 3 starts at 20 and is empty.
KOLStore::ProductList pageOf(const KOLStore::ProductList& list, std::uint64_t page, std::uint64_t pageSize) {
  // Must come before the subtraction below: the numbers are unsigned, so page 0 would wrap around
  // to a huge offset.
  if (page < 1 || pageSize == 0) return {};
  const std::uint64_t from = (page - 1) * pageSize;
  if (from >= list.size()) return {};
  const std::uint64_t to = std::min<std::uint64_t>(list.size(), from + pageSize);
  return KOLStore::ProductList(list.begin() + static_cast<long>(from), list.begin() + static_cast<long>(to));
}

std::string titlesOf(const KOLStore::ProductList& products) {
  std::string text;
  for (const auto& product : products) text += product->title().value_or("") + "\n";
  return text;
}

}  // namespace

// ---- one page in an order ----

KOLStore::ProductList KOLStore::p_productsInOrder(std::uint64_t orderType, std::uint64_t page, std::uint64_t pageSize,
                                                 ErrorPtr* error) {
  // The work is done on a copy of the cached state, so mutex_ is not held while the middleware is
  // asked.
  PagingState state;
  {
    std::lock_guard lock(mutex_);
    // A state is reused only for the same page size, because nextServerPage counts pages of that
    // size. There is one entry per order, so asking with another size starts again and replaces
    // it.
    if (auto it = pagingCache_.find(orderType); it != pagingCache_.end() && it->second.pageSize == pageSize) {
      state = it->second;
    }
  }
  state.pageSize = pageSize;
  // The number of products that must be gathered before the page can be cut: page 3 of 20 needs
  // 60. Page 0 needs none, so nothing is fetched and the result is empty.
  const std::uint64_t wanted = page * pageSize;
  // Pages are counted over what this store gathered from server page 1 on,
  // so whichever store serves a page, no product is skipped or repeated.
  for (int fetched = 0; state.accumulated.size() < wanted && !state.exhausted; ++fetched) {
    if (fetched == kMaxServerPages) {
      KLLog(3, "Stopped reading products in order %lu after %d pages", static_cast<unsigned long>(orderType), fetched);
      // The state is not marked as exhausted here, so a later call goes on from the next server
      // page with a new count.
      break;
    }
    ErrorPtr fetchError;
    const auto products = p_fetchProductsWithProductType(KLProductTypeOnDemand, orderType, Any(state.nextServerPage),
                                                         Any(static_cast<std::int64_t>(pageSize)), &fetchError);
    // A failure is reported, but what was gathered before is still returned, so error may be set
    // alongside a list that is not empty.
    if (fetchError) platform::base::setError(error, fetchError);
    const ProductList shown = p_filterProductsWithMobileResourcesInHls(products.value_or(ProductList{}));
    consolePrintBuilt([&] { return titlesOf(shown); });
    bool anyUnseen = false;
    // Counts over the unfiltered answer. A page whose products are all removed by the filter still
    // brought new ids, so reading goes on to the next page.
    for (const auto& product : products.value_or(ProductList{})) {
      const auto id = product ? product->purchaseGroupId() : std::nullopt;
      if (id && state.seen.insert(*id).second) anyUnseen = true;
    }
    // No answer, an empty page, or a page of nothing new (a middleware that
    // ignores "page" answers the first again): the end.
    if (!products || products->empty() || !anyUnseen) {
      state.exhausted = true;
      break;
    }
    // Only what is new passes the availability rule, and it is appended:
    // merging the whole list again would move the packages behind every
    // later single, and a page asked before would shift under the next. A
    // new single of a content already listed joins that product's variants.
    std::unordered_set<std::string> held;
    for (const auto& product : state.accumulated) {
      held.insert(product->purchaseGroupId().value_or(""));
      // Variants count as held too; otherwise a product already merged into another one would be
      // listed again on its own.
      for (const auto& variant : product->productVariants()) held.insert(variant->purchaseGroupId().value_or(""));
    }
    ProductList fresh;
    for (const auto& product : shown) {
      if (!held.count(product->purchaseGroupId().value_or(""))) fresh.push_back(product);
    }
    ProductList grown = state.accumulated;
    for (const auto& product : p_availableProducts(fresh)) {
      // The insert also catches an id that comes twice within the same page, since fresh was
      // compared only with what was held before it.
      if (!held.insert(product->purchaseGroupId().value_or("")).second) continue;
      const auto contents = product->contentItems();
      // Stays empty for packages and for products without content. Those never match a listed
      // product and are appended as entries of their own.
      const auto contentInfoId =
          !product->isPackage() && !contents.empty() && contents.front() ? contents.front()->contentInfoId() : std::nullopt;
      const auto same = std::find_if(grown.begin(), grown.end(), [&contentInfoId](const auto& listed) {
        return contentInfoId && !listed->isPackage() && !productsWithContentInfo(contentInfoId, ProductList{listed}).empty();
      });
      if (same == grown.end()) {
        grown.push_back(product);
        continue;
      }
      // The new product and its own variants are put side by side in one flat list, which the scan
      // for held ids relies on, as it looks one level deep. A merge leaves the number of listed
      // products unchanged, so another server page may be needed to reach the wanted count.
      auto variants = (*same)->productVariants();
      variants.push_back(product);
      for (const auto& variant : product->productVariants()) variants.push_back(variant);
      (*same)->setProductVariants(variants);
    }
    state.accumulated = std::move(grown);
    ++state.nextServerPage;
    // The state is saved after each page, so another call can build on it before this one ends.
    // The lock is released at the end of the loop body, before the next request.
    std::lock_guard lock(mutex_);
    pagingCache_[orderType] = state;
  }
  {
    // Needed besides the save in the loop: the end of the list is found by a break that skips that
    // one, and the exhausted flag would be lost.
    std::lock_guard lock(mutex_);
    pagingCache_[orderType] = state;
  }
  const ProductList result = pageOf(state.accumulated, page, pageSize);
  consolePrintBuilt([&] {
    return format("Page %lu of %lu:\n", static_cast<unsigned long>(page), static_cast<unsigned long>(pageSize)) +
           titlesOf(result);
  });
  return result;
}

// Runs the paging on the global queue and calls back on the main queue. The callback gets a list
// even after a failure, possibly together with the error. Without a callback the pages are still
// read and kept in pagingCache_.
void KOLStore::productsInOrder(std::uint64_t orderType, std::uint64_t page, std::uint64_t pageSize,
                               ProductsCompletion callback) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, orderType, page, pageSize, callback = std::move(callback)] {
    ErrorPtr error;
    ProductList result = self->p_productsInOrder(orderType, page, pageSize, &error);
    if (!callback) return;
    platform::dispatch::main()->async([callback, result = std::move(result), error] { callback(result, error); });
  });
}

void KOLStore::p_productsOfOrder(std::uint64_t orderType, ProductsCompletion completion) {
  auto self = shared_from_this();
  platform::dispatch::global()->async([self, orderType, completion = std::move(completion)] {
    ErrorPtr error;
    auto products = self->p_fetchProductsWithProductType(KLProductTypeOnDemand, orderType, &error);
    if (!completion) return;
    // Unlike productsInOrder, this passes on a list or an error but not both: an error set along
    // the way is dropped once there is a list.
    if (products) error = nullptr;
    platform::dispatch::main()->async([completion, products = std::move(products), error] { completion(products, error); });
  });
}

void KOLStore::topRatedProductWithCompletionHandler(ProductsCompletion completion) {
  p_productsOfOrder(KLStoreProductsOrderTopRated, std::move(completion));
}

void KOLStore::mostPurchasedProductsWithCompletionHandler(ProductsCompletion completion) {
  p_productsOfOrder(KLStoreProductsOrderMostPurchased, std::move(completion));
}

// ---- an ordinary category ----

std::optional<KOLStore::ProductList> KOLStore::p_fetchCategoryProducts(const std::shared_ptr<KLStoreCategory>& category,
                                                                       const Any& page, const Any& pageSize,
                                                                       ErrorPtr* error) {
  // Gives back the products as the middleware answered them. The availability rule is left to
  // syncContentForCategory.
  auto request = restApiManager_->requestStoreProductsForCategory(category, page, pageSize);
  const ErrorPtr failure = !request ? noSession() : request->error();
  if (failure) {
    platform::base::setError(error, failure);
    KLLog(3, "Failed to retrieve products for category: %@. Error: %@", category ? category->title().value_or("") : "",
          describe(failure));
    return std::nullopt;
  }
  return request->storeProducts();
}

// A null category, or one without purchase group ids, is refused with error 10000 before any
// request is made. After that, nullopt means a failed request, while an empty list means that no
// product passed the availability rule.
std::optional<KOLStore::ProductList> KOLStore::syncContentForCategory(const std::shared_ptr<KLStoreCategory>& category,
                                                                      const Any& page, const Any& pageSize,
                                                                      ErrorPtr* error) {
  const auto* ids = category ? category->purchaseGroupIds().getArray() : nullptr;
  if (!ids || ids->empty()) {
    platform::base::setError(error, KLError::errorWithDescription(std::string("Cateogry has no purchaseGroup"), 10000));
    return std::nullopt;
  }
  const auto products = p_fetchCategoryProducts(category, page, pageSize, error);
  if (!products) return std::nullopt;
  return p_availableProducts(*products);
}

// ---- products selling content media ----

std::optional<KOLStore::ProductList> KOLStore::productsForContentMediaIds(const std::vector<std::string>& contentMediaIds,
                                                                          std::int64_t ofType, ErrorPtr* error) {
  // Purchases belong to a user, so without a current one the call ends with error 20011 before
  // anything is fetched.
  if (!KLUserManager::sharedInstance().getCurrentUser()) {
    platform::base::setError(error, KLError::errorWithCode(20011));
    return std::nullopt;
  }
  const std::unordered_set<std::string> ids(contentMediaIds.begin(), contentMediaIds.end());
  ProductList taken;
  std::set<std::string> takenIds;
  // A failed read counts as no purchases and the search goes on in the catalogue. Error may
  // therefore be set although a list is returned.
  for (const auto& product : p_fetchPurchasedProductsForUser(error).value_or(ProductList{})) {
    if (!sellsOneOf(*product, ids)) continue;
    taken.push_back(product);
    takenIds.insert(product->purchaseGroupId().value_or(""));
  }
  if (!taken.empty()) {
    KLLogger::logInfo("Found product for bookmark in purchased products. Product: (%@)",
                      taken.front()->title().value_or(""));
  }
  ProductList matching;
  if (const auto catalogue = p_fetchStoreProductsWithError(error)) {
    for (const auto& product : catalogue->products()) {
      if (product && sellsOneOf(*product, ids)) matching.push_back(product);
    }
  }
  ProductList available;
  // The type is checked on what the availability rule returns, and only for catalogue products.
  // Purchased products stay in the result whatever their type.
  for (const auto& product : p_availableProducts(matching)) {
    if (product->type() == ofType) available.push_back(product);
  }
  if (!available.empty()) {
    KLLogger::logInfo("Found product for bookmark in available products. Product: (%@)",
                      available.front()->title().value_or(""));
  }
  // Purchased products come first and a catalogue product is added only if its id is new:
  // purchased a and b with available b and c give a, b, c. Products without an id share the empty
  // string, so at most one of them is added here.
  for (const auto& product : available) {
    if (takenIds.insert(product->purchaseGroupId().value_or("")).second) taken.push_back(product);
  }
  return p_filterProductsWithMobileResourcesInHls(taken);
}

// Tries three sources in turn and returns the first that has a match: purchased products,
// available catalogue products, then the whole catalogue. The sources are not combined, unlike in
// productsForContentMediaIds.
std::optional<KOLStore::ProductList> KOLStore::productsForContentMediaId(const std::string& contentMediaId,
                                                                         ErrorPtr* error) {
  if (!KLUserManager::sharedInstance().getCurrentUser()) {
    platform::base::setError(error, KLError::errorWithCode(20011));
    return std::nullopt;
  }
  const std::unordered_set<std::string> ids{contentMediaId};
  auto matchingOf = [&ids](const ProductList& products) {
    ProductList matching;
    for (const auto& product : products) {
      if (product && sellsOneOf(*product, ids)) matching.push_back(product);
    }
    return matching;
  };
  // A purchased match returns at once, so the catalogue is not asked for.
  if (auto purchased = matchingOf(p_fetchPurchasedProductsForUser(error).value_or(ProductList{})); !purchased.empty()) {
    KLLogger::logInfo("Found product for bookmark in purchased products. Product: (%@)",
                      purchased.front()->title().value_or(""));
    return purchased;
  }
  const auto catalogue = p_fetchStoreProductsWithError(error);
  const ProductList all = matchingOf(catalogue ? catalogue->products() : ProductList{});
  if (auto available = p_availableProducts(all); !available.empty()) {
    KLLogger::logInfo("Found product for bookmark in available products. Product: (%@)",
                      available.front()->title().value_or(""));
    return available;
  }
  // The last resort returns matches that the availability rule turned away, so a caller must not
  // take the result as proof that a product is available.
  if (!all.empty()) {
    KLLogger::logInfo("Found product for bookmark in all products. Product: (%@)", all.front()->title().value_or(""));
    return all;
  }
  KLLogger::logInfo("Could not find product for bookmark (%@)!", contentMediaId);
  // Finding nothing gives nullopt, not an empty list, and error stays unset when both reads went
  // well.
  return std::nullopt;
}

}  // namespace lumidor
