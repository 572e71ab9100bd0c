/*
 * Builds the address of a user's purchases and turns the answer's list into product records.
 * Parsing first hands the answer to the base class, then reads its verdict back, and replaces the
 * stored products only after the whole list has been walked.
 */
#include "middleware/responses/KLPurchasedProductsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/records/KLUser.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

KLPurchasedProductsResponse::KLPurchasedProductsResponse(std::shared_ptr<KLUser> user) : user_(std::move(user)) {}

std::shared_ptr<KLPurchasedProductsResponse> KLPurchasedProductsResponse::initWithUser(std::shared_ptr<KLUser> user) {
  return std::make_shared<KLPurchasedProductsResponse>(std::move(user));
}

std::string KLPurchasedProductsResponse::requestUrl() const {
  // Without a user the {userId} value is Null; there is no fallback to the active user.
  const std::string url =
      KLRequestURL::fill(KLConfigurationManager::sharedInstance().PURCHASED_PRODUCTS_URL(),
                         {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", user_ ? user_->id() : Any()}});
  return url + "?language=" + KLRequestURL::queryValue(Any(KLUserRequestsSupport::currentLanguage()));
}

bool KLPurchasedProductsResponse::processResponse(const Any& response, ErrorPtr* error) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process purchasedProducts response!");
    return false;
  }
  // Collected apart from products_, so a refused answer leaves earlier products in place, while an
  // empty list replaces them with none.
  Products products;
  for (const Any& element : *list) {
    ErrorPtr elementError;
    if (auto product = KLPurchasedProduct::initWithDictionary(element, &elementError)) {
      products.push_back(std::move(product));
    } else {
      KLUserRequestsSupport::logMappingFailure("KLPurchasedProduct", elementError);
      // True can still come with an error: if the second of three elements fails, two products are
      // stored.
      platform::base::setError(error, elementError);
    }
  }
  products_ = std::move(products);
  return true;
}

}  // namespace lumidor
