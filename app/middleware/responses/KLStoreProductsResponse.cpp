/*
 * Builds the store-products request in one of two query shapes and turns each answer into product
 * records. The factories funnel into one that fills the fields, and requestUrl() takes the
 * purchase-group query when ids are set, otherwise the type-and-order query. Both
 * processResponse() overloads go through parsePage(), which collects into a local list, so the
 * stored products change only once a page has parsed. One overload then replaces them, the other
 * appends, which lets a caller gather several pages in one object.
 */
#include "middleware/responses/KLStoreProductsResponse.h"

#include <algorithm>

#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "middleware/records/KLProduct.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::shared_ptr<KLStoreProductsResponse> KLStoreProductsResponse::initWithProductType(std::int64_t productType,
                                                                                      std::uint64_t orderType, Any page,
                                                                                      Any pageSize) {
  auto request = std::make_shared<KLStoreProductsResponse>();
  request->productType_ = productType;
  request->order_ = orderType;
  request->page_ = std::move(page);
  request->pageSize_ = std::move(pageSize);
  return request;
}

std::shared_ptr<KLStoreProductsResponse> KLStoreProductsResponse::initWithProductType(std::int64_t productType,
                                                                                      std::uint64_t orderType) {
  return initWithProductType(productType, orderType, Any(), Any());
}

std::shared_ptr<KLStoreProductsResponse> KLStoreProductsResponse::initWithPurchaseGroupIds(
    std::optional<std::vector<std::string>> ids, std::int64_t productType, Any page, Any pageSize) {
  // Order 0 stays out of the URL while ids are set, since the purchase-group query sends neither
  // type nor order. With nullopt ids the type query is built instead, and 0 is sent as
  // "purchase-period-start".
  auto request = initWithProductType(productType, 0, std::move(page), std::move(pageSize));
  request->purchaseGroupIds_ = std::move(ids);
  return request;
}

std::shared_ptr<KLStoreProductsResponse> KLStoreProductsResponse::initWithPage(Any page, Any pageSize) {
  return initWithProductType(0, KLStoreProductsOrderPurchasePeriodStart, std::move(page), std::move(pageSize));
}

std::optional<std::string> KLStoreProductsResponse::orderWord(std::uint64_t order) {
  switch (order) {
    case KLStoreProductsOrderPurchasePeriodStart: return "purchase-period-start";
    case KLStoreProductsOrderTopRated: return "top-rated";
    case KLStoreProductsOrderMostWatched: return "most-watched";
    case KLStoreProductsOrderMostPurchased: return "most-purchased";
    default: return std::nullopt;
  }
}

std::string KLStoreProductsResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().STORE_PRODUCTS_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}});
  const std::string language = KLRequestURL::queryValue(Any(KLUserRequestsSupport::currentLanguage()));
  // Presence decides, not content: an empty but set vector still takes this branch and sends an
  // empty id list.
  if (purchaseGroupIds_) {
    // A copy is sorted because the method is const; the same ids then give the same URL in
    // whatever order they were set, so {"b", "a"} is sent as "a,b".
    std::vector<std::string> ids = *purchaseGroupIds_;
    std::sort(ids.begin(), ids.end());
    std::string list;
    for (const auto& id : ids) {
      if (!list.empty()) list += ",";
      list += KLRequestURL::queryValue(Any(id));
    }
    url += "?purchase_group_id_list=" + list + "&include_details=true";
    if (!page_.isNull()) url += "&page=" + KLRequestURL::queryValue(page_);
    if (!pageSize_.isNull()) url += "&page_size=" + KLRequestURL::queryValue(pageSize_);
    return url + "&language=" + language;
  }
  std::vector<std::pair<std::string, std::string>> query;
  // Type 2 is the one type that reaches the URL. With type 2, order 1 and no paging the query is
  // "?purchase_item_type=on-demand&order_type=top-rated&language=...".
  if (productType_ == 2) query.emplace_back("purchase_item_type", "on-demand");
  if (const auto word = orderWord(order_)) query.emplace_back("order_type", *word);
  if (!pageSize_.isNull()) query.emplace_back("page_size", KLRequestURL::queryValue(pageSize_));
  if (!page_.isNull()) query.emplace_back("page", KLRequestURL::queryValue(page_));
  query.emplace_back("language", language);
  bool first = true;
  for (const auto& [name, value] : query) {
    url += (first ? "?" : "&") + name + "=" + value;
    first = false;
  }
  return url;
}

bool KLStoreProductsResponse::parsePage(const Any& response, Products& page, bool* fetchNext, ErrorPtr* error) {
  didReceiveResponse(response);
  if (!lastResponsePassed()) {
    platform::base::setError(error, KLError::errorWithDescription("Could not create product. Invalid Response!", 10002));
    return false;
  }
  // Set before the list check, so the caller gets the flag even when a missing "list" makes this
  // return false; an invalid answer leaves it untouched.
  if (fetchNext) *fetchNext = nextPageFlag(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!list) return false;
  for (const Any& element : *list) {
    ErrorPtr elementError;
    if (auto product = KLProduct::initWithDictionary(element, &elementError)) {
      page.push_back(std::move(product));
    } else {
      // A failing element does not end the loop, so true can come back together with an error; the
      // return value tells whether the page was read.
      platform::base::setError(error, elementError);
    }
  }
  return true;
}

bool KLStoreProductsResponse::processResponse(const Any& response, ErrorPtr* error) {
  Products page;
  if (!parsePage(response, page, nullptr, error)) return false;
  storeProducts_ = std::move(page);
  return true;
}

bool KLStoreProductsResponse::processResponse(const Any& response, bool* fetchNext, ErrorPtr* error) {
  Products page;
  if (!parsePage(response, page, fetchNext, error)) return false;
  // Nothing filters duplicates: processing the same page twice stores its products twice. A failed
  // page leaves the earlier ones in place.
  storeProducts_.insert(storeProducts_.end(), page.begin(), page.end());
  return true;
}

}  // namespace lumidor
