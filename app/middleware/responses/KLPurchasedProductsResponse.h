#pragma once
#include <memory>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLPurchasedProduct;
class KLUser;

// A user's purchased products: GET PURCHASED_PRODUCTS_URL for the region
// and the given user, with the language.
class KLPurchasedProductsResponse : public KLServerResponse {
 public:
  using Products = std::vector<std::shared_ptr<KLPurchasedProduct>>;

  explicit KLPurchasedProductsResponse(std::shared_ptr<KLUser> user);
  static std::shared_ptr<KLPurchasedProductsResponse> initWithUser(std::shared_ptr<KLUser> user);

  std::string requestUrl() const override;

  // The common check; a passing answer whose "list" is an array fills
  // `products` with the elements that map (a failing element is logged and
  // its error goes to `error`) and answers true; otherwise "Failed to
  // process purchasedProducts response!" is logged and false answered
  // without an error.
  bool processResponse(const Any& response, ErrorPtr* error);
  using KLServerResponse::processResponse;

  const Products& products() const { return products_; }
  const std::shared_ptr<KLUser>& user() const { return user_; }

 private:
  std::shared_ptr<KLUser> user_;
  Products products_;
};

}  // namespace lumidor
