#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLProduct;

// The order codes of a store-products request; 4 and above send no order.
enum KLStoreProductsOrder : std::uint64_t {
  KLStoreProductsOrderPurchasePeriodStart = 0,
  KLStoreProductsOrderTopRated = 1,
  KLStoreProductsOrderMostWatched = 2,
  KLStoreProductsOrderMostPurchased = 3,
  KLStoreProductsOrderNone = 4,
};

// Store products: GET STORE_PRODUCTS_URL for the region, either for a set of
// purchase groups or by product type and order, one page (or, walked by the
// REST manager, the whole catalogue page by page). Query values are
// percent-encoded.
class KLStoreProductsResponse : public KLServerResponse {
 public:
  using Products = std::vector<std::shared_ptr<KLProduct>>;

  KLStoreProductsResponse() = default;
  static std::shared_ptr<KLStoreProductsResponse> initWithProductType(std::int64_t productType, std::uint64_t orderType,
                                                                      Any page, Any pageSize);
  // No page and no page size.
  static std::shared_ptr<KLStoreProductsResponse> initWithProductType(std::int64_t productType, std::uint64_t orderType);
  static std::shared_ptr<KLStoreProductsResponse> initWithPurchaseGroupIds(std::optional<std::vector<std::string>> ids,
                                                                           std::int64_t productType, Any page,
                                                                           Any pageSize);
  // Product type 0 and order 0 ("purchase-period-start").
  static std::shared_ptr<KLStoreProductsResponse> initWithPage(Any page, Any pageSize);

  // The order word sent for a code; nothing for 4 and above.
  static std::optional<std::string> orderWord(std::uint64_t order);

  std::string requestUrl() const override;

  // One page: the common check; an invalid answer gives error 10002 "Could
  // not create product. Invalid Response!" and false; a missing "list"
  // false without an error; otherwise every element that maps replaces the
  // stored products (a failing element's error goes to `error`) and true.
  bool processResponse(const Any& response, ErrorPtr* error);
  // As above, but the page's products are added to the stored ones and
  // `fetchNext` is set from the answer's next-page link (also when "list"
  // is missing).
  bool processResponse(const Any& response, bool* fetchNext, ErrorPtr* error);
  using KLServerResponse::processResponse;

  std::optional<std::vector<std::string>> purchaseGroupIds() const { return purchaseGroupIds_; }
  void setPurchaseGroupIds(std::optional<std::vector<std::string>> ids) { purchaseGroupIds_ = std::move(ids); }
  std::int64_t productType() const { return productType_; }
  void setProductType(std::int64_t productType) { productType_ = productType; }
  std::uint64_t order() const { return order_; }
  void setOrder(std::uint64_t order) { order_ = order; }
  // Numbers; Null when not set.
  Any pageSize() const { return pageSize_; }
  void setPageSize(Any pageSize) { pageSize_ = std::move(pageSize); }
  Any page() const { return page_; }
  void setPage(Any page) { page_ = std::move(page); }
  const Products& storeProducts() const { return storeProducts_; }
  void setStoreProducts(Products products) { storeProducts_ = std::move(products); }

 private:
  // The page's products when the answer passed and has a list.
  bool parsePage(const Any& response, Products& page, bool* fetchNext, ErrorPtr* error);

  // Used by one thread at a time, as every request object.
  std::optional<std::vector<std::string>> purchaseGroupIds_;
  std::int64_t productType_ = 0;
  std::uint64_t order_ = 0;
  Any pageSize_;
  Any page_;
  Products storeProducts_;
};

}  // namespace lumidor
