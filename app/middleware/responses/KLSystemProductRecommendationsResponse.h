#pragma once
#include <memory>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLProduct;

// The products the middleware recommends to the current user: GET
// SYSTEM_PRODUCT_RECOMMENDATIONS_URL with the language.
class KLSystemProductRecommendationsResponse : public KLServerResponse {
 public:
  using Products = std::vector<std::shared_ptr<KLProduct>>;

  std::string requestUrl() const override;

  // As the store-products page parse; an invalid answer gives error 10002
  // "Could not create store categories. Invalid Response!" (the
  // middleware's clients know this text).
  bool processResponse(const Any& response, ErrorPtr* error);
  using KLServerResponse::processResponse;

  const Products& products() const { return products_; }

 private:
  Products products_;
};

}  // namespace lumidor
